#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "Transport.h"
#include "lan/RpcClient.h"
#include "lan/Vxi11InterruptServer.h"

namespace vantrelvisa {

// TCPIP INSTR resources over VXI-11: the portmapper on port 111 gives the core channel's
// port, create_link opens the device link, device_write and device_read move the data.
class Vxi11Transport final : public Transport {
  public:
    static ViStatus open(const ResourceName& name, const OpenSettings& settings,
                         const Deadline& deadline, std::unique_ptr<Transport>& transport);

    // Opens through the portmapper at `portmapperPort` instead of the standard port 111.
    static ViStatus openVia(const ResourceName& name, uint16_t portmapperPort,
                            const Deadline& deadline, std::unique_ptr<Transport>& transport);

    Vxi11Transport();
    // The device is told the time left and reports its own timeout by then; the client
    // waits for that report at most this long past the call's deadline. The point is fixed
    // by the deadline, so no call sent later moves it, and no call is sent once the
    // deadline has passed.
    static constexpr std::chrono::milliseconds kReplyGrace{1000};

    // A transport on a link that is already established over `stream` (tests, fuzzing).
    Vxi11Transport(TcpStream stream, uint32_t firstXid, int32_t lid, uint32_t maxRecvSize,
                   std::chrono::milliseconds replyGrace = kReplyGrace);

    ViStatus write(const uint8_t* data, size_t size, bool end, const Deadline& deadline,
                   size_t& written) override;
    ViStatus read(uint8_t* buffer, size_t capacity, const ReadSettings& settings,
                  const Deadline& deadline, size_t& count, ReadEnd& why) override;
    ViStatus clear(const Deadline& deadline) override;
    ViStatus readStatusByte(uint16_t& status, const Deadline& deadline) override;
    ViStatus trigger(const Deadline& deadline) override;
    // device_remote for the modes that assert REN (the device's local controls disabled),
    // device_local for those that release it or send go-to-local.
    ViStatus gpibControlRen(uint16_t mode, const Deadline& deadline) override;
    // An interrupt channel to a server of this library (create_intr_chan), then
    // device_enable_srq with its handle; the device's device_intr_srq calls reach `notify`.
    ViStatus startServiceRequests(std::function<void()> notify, const Deadline& deadline) override;
    // device_lock and device_unlock: VXI-11 locks are exclusive only, so a shared lock holds
    // within this process alone.
    ViStatus lock(ViAccessMode type, const std::string& key, const Deadline& deadline) override;
    ViStatus unlock(ViAccessMode type, const Deadline& deadline) override;
    ViStatus close(const Deadline& deadline) override;
    // device_abort on the abort channel the device named at create_link, if it named one,
    // so that a device_read or device_write it is still working on ends at once.
    void interruptDevice() override;
    size_t maxPieceSize() const override { return maxRecvSize_; }
    std::string peerAddress() const override { return core_.peerAddress(); }

    // Largest device_read request, and the bound on a reply's data even when the device
    // sends more than it was asked for.
    static constexpr uint32_t kMaxReadRequest = 1024 * 1024;

  private:
    ViStatus link(const ResourceName& name, uint16_t corePort, const Deadline& deadline);
    ViStatus genericCall(uint32_t procedure, const Deadline& deadline,
                         std::span<const uint8_t>& results);
    // A call whose result is a Device_Error alone: `error` as the device answered it, or, in
    // the overload without it, turned into a status.
    ViStatus errorCall(uint32_t procedure, std::span<const uint8_t> arguments,
                       const Deadline& deadline, int32_t& error);
    ViStatus errorCall(uint32_t procedure, std::span<const uint8_t> arguments,
                       const Deadline& deadline);

    Deadline replyDeadline(const Deadline& deadline) const {
        return deadline.extendedBy(replyGrace_);
    }

    // Hands out what is left of a reply the device made longer than the read asked for.
    // True when the read is complete (`why` set); false when it goes on with the device.
    bool takeSurplus(uint8_t* buffer, size_t capacity, size_t& count, ReadEnd& why,
                     bool termCharEnabled);
    void dropSurplus();

    RpcClient core_;
    // The part of a device_read reply beyond what the read asked for, kept for the next read
    // of the same message, and the reason bits that reply carried. A write or a clear drops it.
    std::vector<uint8_t> surplus_;
    size_t surplusAt_ = 0;
    int32_t surplusReason_ = 0;
    std::chrono::milliseconds replyGrace_ = kReplyGrace;
    int32_t lid_ = 0;
    bool linked_ = false;
    uint32_t maxRecvSize_ = 0;
    std::unique_ptr<Vxi11InterruptServer> interrupts_;
    std::string host_;        // for the abort channel
    uint16_t abortPort_ = 0;  // 0: the device offers none
};

// VISA status for a VXI-11 Device_Error code.
ViStatus vxi11ErrorStatus(int32_t error);

// Asks the portmapper on `host` for the TCP port of the VXI-11 core channel.
ViStatus lookUpCorePort(const std::string& host, uint16_t portmapperPort, const Deadline& deadline,
                        uint16_t& port);

}  // namespace vantrelvisa
