#pragma once

#include <memory>
#include <span>
#include <string>

namespace kestrova::bench {

// One instrument connection as the baseline uses it: whole messages out, one reply in.
class Link {
  public:
    virtual ~Link() = default;
    // Opens the connection, closing one that is open first.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool write(std::span<const unsigned char> bytes) = 0;
    // One whole reply message, its line ending left on.
    virtual bool read(std::string& reply) = 0;
};

// The VISA library at visaLibrary, loaded with dlopen, on the resource named.
std::unique_ptr<Link> visaLink(const std::string& visaLibrary, const std::string& resource);
// Plain loopback sockets speaking the transport ("socket" or "hislip") on the port, without
// any of our libraries.
std::unique_ptr<Link> rawLink(const std::string& transport, unsigned short port);

// A minimal client without the engine: the firmware file streamed through a buffer of one
// block (each block's command built in place around the bytes read), and the same command
// sequence the update procedures send for an update image. The yardstick the engine and the
// command line are measured against.
struct BaselineResult {
    bool ok = false;
    std::string failure;
    long long bytesSent = 0;
};

BaselineResult baselineTarvikUpdate(Link& link, const std::string& filePath);
BaselineResult baselineDurnelUpdate(Link& link, const std::string& filePath);

}  // namespace kestrova::bench
