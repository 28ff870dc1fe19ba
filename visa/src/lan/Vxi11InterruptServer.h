#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Cancellation.h"
#include "net/Socket.h"
#include "proto/RpcRecord.h"
#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {

// The calls a device makes on one connection of the interrupt channel, decoded from the
// bytes as they come (no I/O): device_intr_srq with the expected handle counts as a
// request; every call gets its reply. Records are bounded in size.
class Vxi11InterruptCalls {
  public:
    explicit Vxi11InterruptCalls(std::vector<uint8_t> handle);
    // Appends the replies to send to `replies` and adds the service requests to `requests`;
    // false when the connection cannot go on (not RPC, or a record too large).
    bool feed(std::span<const uint8_t> input, std::vector<uint8_t>& replies, int& requests);

  private:
    bool answer(std::span<const uint8_t> record, std::vector<uint8_t>& replies, int& requests);

    std::vector<uint8_t> handle_;
    kestrova::proto::rpc::RecordAssembler assembler_;
};

// The client's end of a VXI-11 interrupt channel: a small ONC RPC server on a local TCP port
// that the device calls with device_intr_srq when it requests service. It runs on a thread
// of its own, serves the device's connections with bounded records, and calls `notify` for
// each device_intr_srq that carries this server's handle. Stops when destroyed.
//
// The device may connect when the channel is made and stay silent until it requests
// service, so connections from its address are held. A connection from any other address
// must send a device_intr_srq with the server's handle within `strangerGrace` of being
// taken, or it is closed: strangers cannot hold the few connection slots for long.
class Vxi11InterruptServer {
  public:
    static constexpr std::chrono::milliseconds kStrangerGrace{3000};

    // Listens on the local address that reaches `deviceAddress` (numeric IPv4).
    static ViStatus start(const std::string& deviceAddress, std::function<void()> notify,
                          std::unique_ptr<Vxi11InterruptServer>& server,
                          std::chrono::milliseconds strangerGrace = kStrangerGrace);
    ~Vxi11InterruptServer();
    Vxi11InterruptServer(const Vxi11InterruptServer&) = delete;
    Vxi11InterruptServer& operator=(const Vxi11InterruptServer&) = delete;

    uint32_t address() const { return address_; }  // IPv4 as a number, for create_intr_chan
    uint16_t port() const { return port_; }
    // What device_enable_srq gives the device to send back.
    const std::vector<uint8_t>& handle() const { return handle_; }

  private:
    Vxi11InterruptServer(net::SocketHandle listener, uint32_t address, uint16_t port,
                         std::string deviceAddress, std::chrono::milliseconds strangerGrace,
                         std::function<void()> notify);
    void run();

    net::SocketHandle listener_;
    Cancellation stop_;  // closed by the destructor: ends the thread's wait
    uint32_t address_;
    uint16_t port_;
    std::string deviceAddress_;
    std::chrono::milliseconds strangerGrace_;
    std::vector<uint8_t> handle_;
    std::function<void()> notify_;
    std::thread thread_;
};

}  // namespace vantrelvisa
