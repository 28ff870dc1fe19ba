#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fleet/FleetProgressTransport.h"

namespace kestrova::cli {

void ProgressEnd::reset() {
    if (value_ >= 0) ::close(static_cast<int>(value_));
    value_ = -1;
}

bool openProgressChannel(ProgressEnd& fleet, ProgressEnd& child, std::string& failure) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        failure = std::string("no socket pair: ") + std::strerror(errno);
        return false;
    }
    fleet = ProgressEnd(fds[0]);
    child = ProgressEnd(fds[1]);
    return true;
}

bool progressEndUsable(std::intptr_t end) {
    return end >= 0 && end <= kFleetProgressEndMax;
}

bool sendProgressEvent(std::intptr_t end, const std::string& event) {
    // MSG_DONTWAIT: a fleet that is slow to read costs this event, never the update's time.
    const ssize_t n =
        ::send(static_cast<int>(end), event.data(), event.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return n == static_cast<ssize_t>(event.size());
}

ProgressReceive receiveProgressEvent(std::intptr_t end, std::string& event) {
    // A longer message is cut to the buffer's size by the socket, its rest dropped.
    char buffer[kFleetProgressMaxEvent + 1];
    const ssize_t n = ::recv(static_cast<int>(end), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        return ProgressReceive::none;
    }
    if (n <= 0) return ProgressReceive::closed;
    event.assign(buffer, static_cast<std::size_t>(n));
    return ProgressReceive::event;
}

}  // namespace kestrova::cli
