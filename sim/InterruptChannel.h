#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "sim/Socket.h"

namespace kestrova::sim {

// The device's end of one VXI-11 interrupt channel: a TCP connection to the RPC server that
// the client named in create_intr_chan, and the links that enabled service requests with
// device_enable_srq, each with the handle the client gave. Thread-safe: service requests
// are sent from whichever connection ran the command that raised them.
class InterruptChannel {
  public:
    // Connects to address:port (IPv4 as a number); null when the client's server cannot
    // be reached within a few seconds.
    static std::shared_ptr<InterruptChannel> connect(uint32_t address, uint32_t port,
                                                     uint32_t program, uint32_t version);

    void enable(int32_t lid, std::span<const uint8_t> handle);
    void disable(int32_t lid);
    // Calls device_intr_srq once for every link that enabled service requests.
    void serviceRequest();

  private:
    InterruptChannel(FileDescriptor fd, uint32_t program, uint32_t version);

    std::mutex mutex_;
    FileDescriptor fd_;
    uint32_t program_;
    uint32_t version_;
    uint32_t nextXid_ = 1;
    std::map<int32_t, std::vector<uint8_t>> handles_;
};

}  // namespace kestrova::sim
