#include "Vxi11Broadcast.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "proto/OncRpc.h"
#include "proto/Vxi11.h"

namespace vantrelvisa {

namespace rpc = kestrova::proto::rpc;
namespace portmap = kestrova::proto::portmap;
namespace vxi11 = kestrova::proto::vxi11;
namespace xdr = kestrova::proto::xdr;

namespace {

// Owns a socket descriptor.
class Socket {
  public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::string dottedQuad(in_addr address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

void sendToAll(int fd, const std::vector<uint8_t>& call, const std::vector<in_addr>& targets,
               uint16_t port) {
    for (const in_addr& target : targets) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr = target;
        // An interface that refuses the datagram (no route, down meanwhile) is skipped.
        ::sendto(fd, call.data(), call.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
    }
}

}  // namespace

std::vector<in_addr> interfaceBroadcastAddresses() {
    std::vector<in_addr> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        const unsigned flags = entry->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_BROADCAST) || (flags & IFF_LOOPBACK)) continue;
        if (!entry->ifa_broadaddr) continue;
        const in_addr broadcast =
            reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr)->sin_addr;
        const bool seen = std::any_of(
            out.begin(), out.end(), [&](const in_addr& a) { return a.s_addr == broadcast.s_addr; });
        if (!seen) out.push_back(broadcast);
    }
    ::freeifaddrs(list);
    return out;
}

std::vector<uint8_t> vxi11GetPortCall(uint32_t xid) {
    xdr::Writer call;
    rpc::encodeCallHeader(call, {xid, rpc::rpcVersion, portmap::program, portmap::version,
                                 static_cast<uint32_t>(portmap::Procedure::getPort)});
    portmap::encode(
        call, portmap::Mapping{vxi11::coreProgram, vxi11::programVersion, portmap::protocolTcp, 0});
    return call.take();
}

std::string vxi11ResourceFromReply(std::span<const uint8_t> reply, uint32_t xid,
                                   const std::string& address) {
    xdr::Reader reader(reply);
    rpc::ReplyHeader header;
    if (rpc::decodeReplyHeader(reader, header) != kestrova::proto::DecodeStatus::complete)
        return {};
    if (header.xid != xid || header.replyStat != rpc::ReplyStat::accepted ||
        header.acceptStat != rpc::AcceptStat::success)
        return {};
    uint32_t port = 0;
    if (!reader.getUint32(port) || port == 0 || port > 0xFFFF) return {};
    return "TCPIP0::" + address + "::inst0::INSTR";
}

std::vector<std::string> broadcastForVxi11(const Deadline& deadline, uint16_t portmapperPort) {
    std::vector<std::string> found;
    const std::vector<in_addr> targets = interfaceBroadcastAddresses();
    if (targets.empty()) return found;
    Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return found;
    const int one = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one);

    std::random_device seed;
    const uint32_t xid = seed();
    const std::vector<uint8_t> call = vxi11GetPortCall(xid);
    sendToAll(socket.get(), call, targets, portmapperPort);
    // UDP may lose the call: it goes out once more after a fifth of the search.
    const auto span = std::chrono::milliseconds(deadline.remainingMilliseconds());
    Deadline resend = Deadline::after(span / 5);
    bool resent = false;

    while (!deadline.expired()) {
        const Deadline wait = resent ? deadline : deadline.cappedBy(resend);
        pollfd entry{socket.get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, wait.pollMilliseconds());
        if (ready < 0 && errno != EINTR) break;
        if (!resent && resend.expired()) {
            sendToAll(socket.get(), call, targets, portmapperPort);
            resent = true;
        }
        if (ready <= 0) continue;
        uint8_t datagram[1500];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = ::recvfrom(socket.get(), datagram, sizeof datagram, MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got <= 0 || from.sin_family != AF_INET) continue;
        std::string name =
            vxi11ResourceFromReply(std::span<const uint8_t>(datagram, static_cast<size_t>(got)),
                                   xid, dottedQuad(from.sin_addr));
        if (!name.empty() && std::find(found.begin(), found.end(), name) == found.end())
            found.push_back(std::move(name));
    }
    return found;
}

}  // namespace vantrelvisa
