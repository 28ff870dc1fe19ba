/*
 * Runs one simulated unit on the network. listen binds a TCP listener for each enabled protocol,
 * plus the abort channel and the UDP portmapper, and the owner's poll loop drives them through
 * addPollEntries and handlePollEntries. Each accepted connection runs on its own thread, and serve
 * dispatches it by listener kind. The connection list, the HiSLIP session table and the link and
 * abort sets are shared by those threads, each guarded by its own mutex. reapFinished joins
 * threads that have ended, and stopAll closes everything and joins the rest.
 */
#include "sim/Server.h"

#include "sim/PortmapperDatagrams.h"

namespace kestrova::sim {

Server::Server(Instrument& instrument, EventLog& log, ListenerOptions options)
    : instrument_(instrument), log_(log), options_(std::move(options)) {
    // The instrument raises service requests through this callback, so the destructor clears it
    // before the server goes away.
    instrument_.setServiceRequestSink([this] { raiseServiceRequest(); });
}

Server::~Server() {
    stopAll();
    instrument_.setServiceRequestSink({});
}

bool Server::listen(std::string& error) {
    auto add = [&](Kind kind, std::optional<uint16_t> port) {
        if (!port) return true;
        FileDescriptor fd = listenTcp(options_.address, *port, error);
        if (!fd.valid()) return false;
        const uint16_t bound = localPort(fd.get());
        listeners_.push_back({kind, std::move(fd), bound});
        // vxi11Port_ records the bound port, which differs from the option when the option is 0.
        if (kind == Kind::vxi11) vxi11Port_ = bound;
        return true;
    };
    // The portmapper only makes sense with a core channel to point at.
    if (options_.portmapperPort && !options_.vxi11Port) options_.vxi11Port = 0;
    // With no protocol enabled, HiSLIP is served on a free port.
    if (!options_.hislipPort && !options_.vxi11Port && !options_.socketPort) {
        options_.hislipPort = 0;
    }
    if (!add(Kind::hislip, options_.hislipPort) || !add(Kind::vxi11, options_.vxi11Port) ||
        !add(Kind::socket, options_.socketPort)) {
        return false;
    }
    // A VXI-11 device offers an abort channel beside its core channel, at a port of its own.
    if (options_.vxi11Port) {
        // Port 0 picks a free port, and the bound one is read back from the new listener at the
        // end of listeners_.
        if (!add(Kind::abort, uint16_t{0})) return false;
        abortPort_ = listeners_.back().port;
    }
    if (options_.portmapperPort) {
        if (!add(Kind::portmapper, options_.portmapperPort)) return false;
        portmapperPort_ = listeners_.back().port;
        // A port of 0 picked a free one: the options name it from here on, so that the
        // broadcast socket and the units that share the port serve that one.
        options_.portmapperPort = portmapperPort_;
        // A unit whose UDP portmapper is shared is served by PortmapperDatagrams, so no UDP socket
        // is bound for it here.
        if (!sharesUdpPortmapper(options_) && !bindUdpPortmapper(error)) return false;
    }
    return true;
}

bool Server::bindUdpPortmapper(std::string& error) {
    udpPortmapper_ = bindUdp(options_.address, portmapperPort_, error);
    return udpPortmapper_.valid();
}

std::vector<std::string> Server::resources() const {
    // Clients reach a wildcard listener on the loopback; IPv6 literals go in brackets.
    std::string host = options_.address == "0.0.0.0" ? "127.0.0.1"
                       : options_.address == "::"    ? "::1"
                                                     : options_.address;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    const bool standardPortmapper = options_.portmapperPort && *options_.portmapperPort == 111;
    std::vector<std::string> out;
    for (const Listener& listener : listeners_) {
        const std::string port = std::to_string(listener.port);
        switch (listener.kind) {
            case Kind::hislip:
                out.push_back("TCPIP0::" + host + "::hislip0," + port + "::INSTR");
                break;
            case Kind::vxi11:
                // Without the portmapper on port 111, the port goes with the host.
                out.push_back(standardPortmapper
                                  ? "TCPIP0::" + host + "::inst0::INSTR"
                                  : "TCPIP0::" + host + "," + port + "::inst0::INSTR");
                break;
            case Kind::socket:
                out.push_back("TCPIP0::" + host + "::" + port + "::SOCKET");
                break;
            // The portmapper and abort channels get no resource name of their own.
            case Kind::portmapper:
            case Kind::abort:
                break;
        }
    }
    return out;
}

void Server::accept(Listener& listener) {
    FileDescriptor fd(acceptSocket(listener.fd.get()));
    if (!fd.valid()) return;
    // The accepted socket is closed when fd goes out of scope, so a refused client sees its
    // connection drop.
    if (!instrument_.acceptsConnections()) {
        if (log_.enabled()) log_.write({{"event", "refused"}, {"port", listener.port}});
        return;  // a unit that is rebooting (or gone) drops every connection at once
    }
    setNoDelay(fd.get());
    auto connection = std::make_unique<Connection>();
    connection->fd = std::move(fd);
    Connection* raw = connection.get();
    const Kind kind = listener.kind;
    // Holding the lock until the connection is in the list keeps reapFinished from seeing it
    // before raw->thread is assigned, even if the thread finishes at once.
    std::lock_guard lock(connectionsMutex_);
    raw->thread = std::thread([this, raw, kind] {
        serve(kind, raw->fd.get());
        // reapFinished reads finished and then joins the thread.
        raw->finished = true;
    });
    connections_.push_back(std::move(connection));
}

void Server::serve(Kind kind, SocketHandle fd) {
    switch (kind) {
        case Kind::hislip:
            serveHislipConnection(*this, fd);
            break;
        case Kind::vxi11:
            serveVxi11Connection(*this, fd);
            break;
        case Kind::socket:
            serveSocketConnection(*this, fd);
            break;
        case Kind::portmapper:
            servePortmapperConnection(*this, fd);
            break;
        case Kind::abort:
            serveVxi11AbortConnection(*this, fd);
            break;
    }
    ::shutdown(fd, kShutdownBoth);
}

void Server::answerUdpPortmapper() {
    uint8_t datagram[1500];
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const long got = receiveFrom(udpPortmapper_.get(), datagram, sizeof datagram,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got <= 0) return;
    const auto reply =
        portmapperReply(std::span<const uint8_t>(datagram, static_cast<size_t>(got)));
    if (!reply.empty()) {
        sendTo(udpPortmapper_.get(), reply.data(), reply.size(), reinterpret_cast<sockaddr*>(&from),
               fromLength);
    }
}

void Server::answerBroadcast(std::span<const uint8_t> call, const sockaddr_in& from,
                             uint16_t port) {
    // Only a unit with its own UDP socket on the same portmapper port answers. Sending from that
    // socket makes the reply come from the unit's address.
    if (!udpPortmapper_.valid() || options_.portmapperPort != port) return;
    const auto reply = portmapperReply(call);
    if (!reply.empty()) {
        sendTo(udpPortmapper_.get(), reply.data(), reply.size(),
               reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }
}

std::vector<uint8_t> Server::portmapperReply(std::span<const uint8_t> call) {
    if (!instrument_.acceptsConnections()) return {};  // a rebooting unit is silent
    return answerPortmapperCall(*this, call);
}

void Server::dropAllConnections() {
    std::lock_guard lock(connectionsMutex_);
    // shutdown makes each connection thread's pending receive return, so the thread ends. The
    // threads are joined later by reapFinished or stopAll.
    for (auto& connection : connections_) ::shutdown(connection->fd.get(), kShutdownBoth);
}

void Server::reapFinished() {
    std::list<std::unique_ptr<Connection>> done;
    {
        std::lock_guard lock(connectionsMutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->finished) {
                // Finished connections are moved out under the lock and joined after it, so a join
                // never holds the lock.
                done.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& connection : done) connection->thread.join();
}

void Server::stopAll() {
    // Listeners and the UDP socket close first, so no new connection is accepted while the
    // existing ones are shut down and joined.
    listeners_.clear();
    udpPortmapper_.reset();
    dropAllConnections();
    std::list<std::unique_ptr<Connection>> all;
    {
        std::lock_guard lock(connectionsMutex_);
        // Swapping the list out lets the joins run without holding the lock.
        all.swap(connections_);
    }
    for (auto& connection : all) {
        if (connection->thread.joinable()) connection->thread.join();
    }
}

std::shared_ptr<HislipSession> Server::openHislipSession(SocketHandle syncFd) {
    std::lock_guard lock(sessionsMutex_);
    auto session = std::make_shared<HislipSession>();
    do {
        // The loop skips 0 and any id still in use, so after the counter wraps, a new session
        // never takes a live id.
        session->id = ++nextSessionId_;
    } while (session->id == 0 || sessions_.count(session->id));
    session->syncFd = syncFd;
    sessions_[session->id] = session;
    return session;
}

std::shared_ptr<HislipSession> Server::findHislipSession(uint16_t id) {
    std::lock_guard lock(sessionsMutex_);
    const auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second;
}

void Server::closeHislipSession(uint16_t id) {
    std::shared_ptr<HislipSession> session;
    {
        std::lock_guard lock(sessionsMutex_);
        const auto it = sessions_.find(id);
        if (it == sessions_.end()) return;
        session = it->second;
        sessions_.erase(it);
    }
    // The asynchronous channel ends with its session. Its descriptor stays open until its
    // own thread is reaped, so the number cannot have been reused yet.
    const SocketHandle asyncFd = session->asyncFd.load();
    if (asyncFd != kNoSocket) ::shutdown(asyncFd, kShutdownBoth);
}

nlohmann::json Server::state() {
    nlohmann::json state = instrument_.state();
    nlohmann::json ports = nlohmann::json::object();
    for (const Listener& listener : listeners_) {
        const char* name = listener.kind == Kind::hislip   ? "hislip"
                           : listener.kind == Kind::vxi11  ? "vxi11"
                           : listener.kind == Kind::socket ? "socket"
                           : listener.kind == Kind::abort  ? "abort"
                                                           : "portmapper";
        // listen adds each kind at most once, so one key per kind holds its port.
        ports[name] = listener.port;
    }
    state["listeners"] = ports;
    std::lock_guard lock(linksMutex_);
    state["abortedCalls"] = abortedCalls_;
    return state;
}

void Server::linkOpened(int32_t lid) {
    std::lock_guard lock(linksMutex_);
    openLinks_.insert(lid);
}

void Server::linkClosed(int32_t lid) {
    std::lock_guard lock(linksMutex_);
    openLinks_.erase(lid);
    // Closing a link also drops any pending abort for it, so a reused lid starts clean.
    abortedLinks_.erase(lid);
}

bool Server::abortLink(int32_t lid) {
    std::lock_guard lock(linksMutex_);
    // An abort for a link that is not open is refused and leaves nothing pending.
    if (!openLinks_.contains(lid)) return false;
    abortedLinks_.insert(lid);
    return true;
}

bool Server::takeAbort(int32_t lid) {
    std::lock_guard lock(linksMutex_);
    // Reports and consumes a pending abort at once, so each abort is seen by one call only.
    return abortedLinks_.erase(lid) > 0;
}

void Server::countAbortedCall() {
    std::lock_guard lock(linksMutex_);
    ++abortedCalls_;
}

void Server::powerCycle() {
    instrument_.powerCycle();
    // Dropping the connections after the instrument's power cycle ends every session that spanned
    // it.
    dropAllConnections();
}

void Server::addPollEntries(std::vector<pollfd>& fds) const {
    // The UDP socket's entry always comes first, bound or not, so handlePollEntries finds listener
    // i at index 1 + i.
    fds.push_back({udpPortmapper_.get(), POLLIN, 0});
    for (const Listener& listener : listeners_) fds.push_back({listener.fd.get(), POLLIN, 0});
}

void Server::handlePollEntries(const pollfd* entries) {
    if (entries[0].revents & POLLIN) answerUdpPortmapper();
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        if (entries[1 + i].revents & POLLIN) accept(listeners_[i]);
    }
}

}  // namespace kestrova::sim
