// One raw SCPI socket connection: program messages end with LF, replies are sent with LF.
// Replies wait in an output queue until the client takes them off the connection; a new
// command that arrives while part of a reply is still queued drops that part, as an
// IEEE 488.2 instrument drops an unread reply (query interrupted).
#include <string>

#include "sim/MessageSplitter.h"
#include "sim/Server.h"

namespace kestrova::sim {
namespace {

class OutputQueue {
  public:
    bool empty() const { return sent_ == bytes_.size(); }
    void add(const std::string& reply) { bytes_ += reply + "\n"; }
    void drop() {
        bytes_.clear();
        sent_ = 0;
    }
    // Sends what the connection takes without waiting; false when the client is gone.
    bool sendSome(SocketHandle fd) {
        while (!empty()) {
            const long n = sendSocketNow(fd, bytes_.data() + sent_, bytes_.size() - sent_);
            if (n < 0) {
                if (socketInterrupted()) continue;
                return socketWouldBlock();
            }
            sent_ += static_cast<std::size_t>(n);
        }
        drop();
        return true;
    }
    // Sends everything, waiting as long as it takes (before the unit reboots).
    bool sendAll(SocketHandle fd) {
        const bool ok = kestrova::sim::sendAll(fd, std::string_view(bytes_).substr(sent_));
        drop();
        return ok;
    }

  private:
    std::string bytes_;
    std::size_t sent_ = 0;
};

}  // namespace

void serveSocketConnection(Server& server, SocketHandle fd) {
    Instrument& instrument = server.instrument();
    const std::size_t maxBlock = instrument.config().blockSize;
    std::string buffer;
    std::size_t start = 0;  // first byte of the pending message in buffer
    MessageSplitter splitter;
    OutputQueue output;
    std::vector<uint8_t> chunk(1 << 20);
    while (true) {
        pollfd watch{fd, static_cast<short>(POLLIN | (output.empty() ? 0 : POLLOUT)), 0};
        if (pollSockets(&watch, 1, -1) < 0) {
            if (socketInterrupted()) continue;
            return;
        }
        if ((watch.revents & POLLOUT) && !output.sendSome(fd)) return;
        if (!(watch.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const long got = receiveSome(fd, chunk.data(), chunk.size());
        if (got <= 0) return;
        if (!output.empty()) {
            output.drop();
            instrument.queryInterrupted(Transport::socket);
        }
        if (start > 0 && start >= buffer.size() / 2) {
            buffer.erase(0, start);
            start = 0;
        }
        buffer.append(reinterpret_cast<const char*>(chunk.data()), static_cast<size_t>(got));
        while (true) {
            const std::string_view pending = std::string_view(buffer).substr(start);
            const auto length = splitter.find(pending, maxBlock);
            if (!length) {
                if (splitter.overlong() || pending.size() > instrument.maxMessageLength()) {
                    // Without the message's end there is no way back into step.
                    instrument.refuseMessage("Too much data", Transport::socket);
                    return;
                }
                break;
            }
            const Outcome outcome =
                instrument.execute(pending.substr(0, *length), Transport::socket);
            start += *length;
            splitter.reset();
            if (outcome.after == Outcome::After::dropConnection) return;
            if (outcome.reply) output.add(*outcome.reply);
            if (outcome.after == Outcome::After::reboot) {
                output.sendAll(fd);
                server.dropAllConnections();
                return;
            }
            if (!output.sendSome(fd)) return;
        }
    }
}

}  // namespace kestrova::sim
