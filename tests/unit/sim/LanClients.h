#pragma once

// Minimal clients of the simulator's protocols, built on the shared codecs, for tests.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/Hislip.h"
#include "proto/Vxi11.h"
#include "sim/Net.h"

namespace kestrova::sim::testing {

class TcpClient {
  public:
    TcpClient() = default;
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool connect(int port);
    bool send(std::string_view bytes);
    // Exactly count bytes, or nothing on timeout or end of stream.
    std::optional<std::string> receive(std::size_t count, int timeoutMs = 5000);
    std::optional<std::string> receiveLine(int timeoutMs = 5000);
    // True when the peer closes the connection (or resets it) within the time.
    bool closedByPeer(int timeoutMs = 5000);
    void close();
    SocketHandle handle() const { return fd_; }

  private:
    SocketHandle fd_ = kNoSocket;
    std::string pending_;
};

class HislipClient {
  public:
    bool open(int port);
    bool write(const std::string& message);  // Data pieces of at most maxPiece, then DataEnd
    std::optional<std::string> read(int timeoutMs = 5000);
    std::optional<std::string> query(const std::string& message) {
        return write(message) ? read() : std::nullopt;
    }
    std::optional<uint8_t> statusByte();
    bool deviceClear();
    uint64_t serverMaxMessage = 0;
    std::size_t maxPiece = 1 << 20;
    TcpClient sync;
    TcpClient async;

  private:
    std::optional<proto::hislip::Header> next(TcpClient& channel, std::string& payload,
                                              int timeoutMs = 5000);
    uint32_t messageId_ = proto::hislip::firstMessageId;
    uint32_t lastSentId_ = 0;
    bool rmtDelivered_ = false;
};

class Vxi11Client {
  public:
    bool open(int port, const std::string& device = "inst0");
    // device_write in pieces of maxRecvSize with END on the last; the error of the last call.
    int32_t write(const std::string& message);
    proto::vxi11::DeviceReadResp read(uint32_t requestSize, std::string& data,
                                      uint32_t ioTimeout = 2000, int32_t flags = 0,
                                      uint8_t termChar = 0);
    std::optional<std::string> query(const std::string& message);
    std::optional<uint8_t> statusByte();
    int32_t destroy();
    // One RPC call; the results (after the accepted-reply header), or nothing.
    std::optional<std::vector<uint8_t>> call(uint32_t program, uint32_t version, uint32_t procedure,
                                             const std::vector<uint8_t>& arguments);
    int32_t lid = 0;
    int32_t linkError = -1;
    uint32_t maxRecvSize = 0;
    TcpClient channel;

  private:
    uint32_t xid_ = 100;
};

// Portmapper GETPORT for the VXI-11 core program over TCP or UDP; nothing on failure.
std::optional<uint32_t> getPortTcp(int portmapperPort, uint32_t program = 0x0607AF);
std::optional<uint32_t> getPortUdp(int portmapperPort, uint32_t program = 0x0607AF);

}  // namespace kestrova::sim::testing
