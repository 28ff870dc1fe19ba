// How the unit's service requests reach the clients of every LAN protocol that has a way to
// carry them (a raw socket has none).
#include <algorithm>

#include "proto/Hislip.h"
#include "sim/Server.h"

namespace kestrova::sim {

void Server::raiseServiceRequest() {
    std::vector<std::shared_ptr<HislipSession>> sessions;
    {
        std::lock_guard lock(sessionsMutex_);
        for (const auto& [id, session] : sessions_) sessions.push_back(session);
    }
    for (const auto& session : sessions) {
        std::lock_guard lock(session->asyncSendMutex);
        const SocketHandle fd = session->asyncFd;
        if (fd != kNoSocket)
            sendAll(fd, proto::hislip::encodeMessage(
                            proto::hislip::MessageType::asyncServiceRequest, 0, 0));
    }
    std::vector<std::shared_ptr<InterruptChannel>> channels;
    {
        std::lock_guard lock(interruptsMutex_);
        std::erase_if(interrupts_, [](const auto& channel) { return channel.expired(); });
        for (const auto& channel : interrupts_)
            if (auto alive = channel.lock()) channels.push_back(std::move(alive));
    }
    for (const auto& channel : channels) channel->serviceRequest();
}

void Server::addInterruptChannel(const std::shared_ptr<InterruptChannel>& channel) {
    std::lock_guard lock(interruptsMutex_);
    interrupts_.push_back(channel);
}

}  // namespace kestrova::sim
