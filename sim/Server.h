#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/Instrument.h"
#include "sim/InterruptChannel.h"
#include "sim/Net.h"
#include "sim/Socket.h"
#include "sim/UnitLocks.h"

namespace kestrova::sim {

struct ListenerOptions {
    std::string address = "127.0.0.1";
    std::optional<uint16_t> hislipPort;
    std::optional<uint16_t> vxi11Port;
    std::optional<uint16_t> socketPort;
    std::optional<uint16_t> portmapperPort;  // 111 for real clients
};

// One HiSLIP session: its synchronous and asynchronous connections meet here.
struct HislipSession {
    uint16_t id = 0;
    SocketHandle syncFd = kNoSocket;
    std::atomic<SocketHandle> asyncFd{kNoSocket};
    std::atomic<bool> clearing{false};
    std::atomic<uint64_t> clientMaxMessage{1 << 20};
    // A reply went out and the client has not yet confirmed with RMT-delivered that it read
    // the reply to its end.
    std::atomic<bool> replyUnread{false};
    // Held while a message goes out on the asynchronous channel: answers and service
    // requests come from different threads.
    std::mutex asyncSendMutex;
};

// One simulated unit on the network: accepts connections on every listener and serves each
// on its own thread; all of them talk to the unit's Instrument. The main thread polls every
// unit's listeners in runServers (ServerLoop.h), which also reads test commands on standard
// input and the signals (see --help of kestrova-sim).
class Server {
  public:
    Server(Instrument& instrument, EventLog& log, ListenerOptions options);
    ~Server();

    // Binds every listener; false with a message when one cannot be bound. Where units
    // share one UDP portmapper socket per port (PortmapperDatagrams.h), the unit binds none.
    bool listen(std::string& error);
    // Binds the unit's own UDP portmapper socket on its address and portmapperPort().
    bool bindUdpPortmapper(std::string& error);
    // The VISA resource strings served, one per listener.
    std::vector<std::string> resources() const;

    // The descriptors to poll for this unit; handlePollEntries takes poll()'s answers for
    // them, in the order addPollEntries added them.
    void addPollEntries(std::vector<pollfd>& fds) const;
    void handlePollEntries(const pollfd* entries);
    // A portmapper call that reached the host by broadcast on `port`: answered from this
    // unit's own address when its portmapper serves that port.
    void answerBroadcast(std::span<const uint8_t> call, const sockaddr_in& from, uint16_t port);
    // The unit's answer to a portmapper datagram; empty when it gives none (an undecodable
    // call, or the unit is rebooting).
    std::vector<uint8_t> portmapperReply(std::span<const uint8_t> call);
    // The state line's object: the instrument's state and the listener ports.
    nlohmann::json state();
    // Power off and on: the unit reboots into normal mode and every connection drops.
    void powerCycle();
    // Joins the threads of connections that have ended.
    void reapFinished();
    // Closes every listener and connection and joins their threads.
    void stopAll();

    // Closes every connection (the unit went away); safe to call from a connection thread.
    void dropAllConnections();

    Instrument& instrument() { return instrument_; }
    // The unit's locks, shared by all of its connections.
    UnitLocks& locks() { return locks_; }
    const ListenerOptions& options() const { return options_; }
    uint16_t vxi11Port() const { return vxi11Port_; }
    // The VXI-11 abort channel's port (0 without a VXI-11 listener), named in create_link.
    uint16_t abortPort() const { return abortPort_; }
    // The portmapper's port once listening (TCP, and UDP on the same number).
    uint16_t portmapperPort() const { return portmapperPort_; }
    int32_t nextLinkId() { return ++linkIds_; }

    // VXI-11 links and device_abort: the abort channel marks a link, and the call the link's
    // core connection is working on ends with error 23 when it sees the mark.
    void linkOpened(int32_t lid);
    void linkClosed(int32_t lid);
    bool abortLink(int32_t lid);  // false when no such link is open
    bool takeAbort(int32_t lid);  // true once after abortLink
    void countAbortedCall();      // "abortedCalls" of the state

    // The unit requests service: AsyncServiceRequest on every HiSLIP session's asynchronous
    // channel, device_intr_srq on every VXI-11 interrupt channel for the links that enabled it.
    void raiseServiceRequest();
    void addInterruptChannel(const std::shared_ptr<InterruptChannel>& channel);

    std::shared_ptr<HislipSession> openHislipSession(SocketHandle syncFd);
    std::shared_ptr<HislipSession> findHislipSession(uint16_t id);
    void closeHislipSession(uint16_t id);

  private:
    enum class Kind { hislip, vxi11, socket, portmapper, abort };
    struct Listener {
        Kind kind;
        FileDescriptor fd;
        uint16_t port = 0;
    };
    struct Connection {
        FileDescriptor fd;
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void accept(Listener& listener);
    void serve(Kind kind, SocketHandle fd);
    void answerUdpPortmapper();

    Instrument& instrument_;
    EventLog& log_;
    ListenerOptions options_;
    std::vector<Listener> listeners_;
    FileDescriptor udpPortmapper_;
    uint16_t vxi11Port_ = 0;
    uint16_t abortPort_ = 0;
    uint16_t portmapperPort_ = 0;
    std::atomic<int32_t> linkIds_{0};

    std::mutex connectionsMutex_;
    std::list<std::unique_ptr<Connection>> connections_;

    std::mutex sessionsMutex_;
    std::map<uint16_t, std::shared_ptr<HislipSession>> sessions_;
    uint16_t nextSessionId_ = 0;

    std::mutex interruptsMutex_;
    std::vector<std::weak_ptr<InterruptChannel>> interrupts_;
    UnitLocks locks_;

    std::mutex linksMutex_;
    std::set<int32_t> openLinks_;
    std::set<int32_t> abortedLinks_;
    int abortedCalls_ = 0;  // calls that device_abort ended
};

// Connection handlers, one file each; they return when the connection should be closed.
void serveHislipConnection(Server& server, SocketHandle fd);
void serveVxi11Connection(Server& server, SocketHandle fd);
void serveSocketConnection(Server& server, SocketHandle fd);
void servePortmapperConnection(Server& server, SocketHandle fd);
void serveVxi11AbortConnection(Server& server, SocketHandle fd);
// Answers one portmapper call (TCP record body or UDP datagram); empty when not answerable.
std::vector<uint8_t> answerPortmapperCall(Server& server, std::span<const uint8_t> call);

}  // namespace kestrova::sim
