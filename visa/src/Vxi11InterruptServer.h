#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {

// The client's end of a VXI-11 interrupt channel: a small ONC RPC server on a local TCP port
// that the device calls with device_intr_srq when it requests service. It runs on a thread
// of its own, serves the device's connections with bounded records, and calls `notify` for
// each device_intr_srq that carries this server's handle. Stops when destroyed.
class Vxi11InterruptServer {
  public:
    // Listens on the local address that reaches `deviceAddress` (numeric IPv4).
    static ViStatus start(const std::string& deviceAddress, std::function<void()> notify,
                          std::unique_ptr<Vxi11InterruptServer>& server);
    ~Vxi11InterruptServer();
    Vxi11InterruptServer(const Vxi11InterruptServer&) = delete;
    Vxi11InterruptServer& operator=(const Vxi11InterruptServer&) = delete;

    uint32_t address() const { return address_; }  // IPv4 as a number, for create_intr_chan
    uint16_t port() const { return port_; }
    // What device_enable_srq gives the device to send back.
    const std::vector<uint8_t>& handle() const { return handle_; }

  private:
    Vxi11InterruptServer(int listener, uint32_t address, uint16_t port,
                         std::function<void()> notify);
    void run();

    int listener_;
    int wake_[2] = {-1, -1};
    uint32_t address_;
    uint16_t port_;
    std::vector<uint8_t> handle_;
    std::function<void()> notify_;
    std::thread thread_;
};

}  // namespace vantrelvisa
