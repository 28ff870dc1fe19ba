#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Transport.h"
#include "usb/UniqueFd.h"
#include "usb/UsbtmcSrqWaiter.h"

namespace vantrelvisa {

// Where the USBTMC transport looks for devices: the sysfs tree and the folder of the
// /dev/usbtmcN nodes.
struct UsbtmcPaths {
    std::filesystem::path sysfsRoot = "/sys";
    std::filesystem::path devRoot = "/dev";
};

// The status and user sentence for a failed open(2) of a usbtmc node.
ViStatus usbtmcOpenFailure(int error, const std::string& path, std::string& detail);

// The status for a failed read, write or ioctl on an open node.
ViStatus usbtmcIoFailure(int error);

// USB INSTR resources through the Linux usbtmc driver: each write(2) sends one device
// message, each read(2) asks the device for one response, ioctls set the driver's timeout,
// the end-of-message flag of writes and clear the device. Nodes whose driver lacks the
// timeout ioctl are waited on with poll(); nodes that cannot report the end-of-message
// bit of a response count a short read as its end.
class UsbtmcTransport final : public Transport {
  public:
    using IoctlCall = int (*)(int fd, unsigned long request, void* argument);

    // Opens the node of the device `name` designates on this machine.
    static ViStatus open(const ResourceName& name, const OpenSettings& settings,
                         const Deadline& deadline, std::unique_ptr<Transport>& transport);
    // The same, below `paths`; on failure `detail` says what is missing.
    static ViStatus openAt(const UsbtmcPaths& paths, const ResourceName& name,
                           std::unique_ptr<Transport>& transport, std::string& detail);
    // Opens the node at `path`; `ioctlCall` stands in for ioctl(2).
    static ViStatus openNode(const std::string& path, IoctlCall ioctlCall,
                             std::unique_ptr<Transport>& transport, std::string& detail);
    // Adds the USBTMC instruments of this machine to `names`, for viFindRsrc.
    static void discover(std::vector<std::string>& names);

    UsbtmcTransport(UniqueFd fd, IoctlCall ioctlCall);

    ViStatus write(const uint8_t* data, size_t size, bool end, const Deadline& deadline,
                   size_t& written) override;
    ViStatus read(uint8_t* buffer, size_t capacity, const ReadSettings& settings,
                  const Deadline& deadline, size_t& count, ReadEnd& why) override;
    ViStatus clear(const Deadline& deadline) override;
    ViStatus readStatusByte(uint16_t& status, const Deadline& deadline) override;
    ViStatus trigger(const Deadline& deadline) override;
    // The driver's SRQ wait, on a thread of the transport.
    ViStatus startServiceRequests(std::function<void()> notify, const Deadline& deadline) override;
    ViStatus usbControl(const UsbSetup& setup, uint8_t* data, size_t& transferred,
                        const Deadline& deadline) override;
    ViStatus close(const Deadline& deadline) override;

  private:
    // Arms the driver's timeout, or waits with poll() for `events` when it has none.
    ViStatus prepareWait(const Deadline& deadline, short events, bool firstAttempt);
    bool responseEnded(size_t received, size_t requested);
    bool takePending(uint8_t* buffer, size_t capacity, const ReadSettings& settings, size_t& count,
                     ReadEnd& why);

    UniqueFd fd_;
    IoctlCall ioctl_;
    bool timeoutIoctl_ = true;      // cleared when the driver rejects the timeout ioctl
    bool eomIoctl_ = true;          // cleared when the driver rejects the EOM ioctl
    bool messageAttributes_;        // the driver reports the EOM bit of the last response
    uint32_t timeoutSet_ = 0;       // the driver's timeout as last set, 0 = not set yet
    int eomSet_ = -1;               // the EOM flag as last set, -1 = not set yet
    std::vector<uint8_t> pending_;  // received after a termination character
    bool pendingEnds_ = false;      // the pending bytes end the device's message
    // Last, so that it stops before the node closes.
    std::unique_ptr<UsbtmcSrqWaiter> srqWaiter_;
};

}  // namespace vantrelvisa
