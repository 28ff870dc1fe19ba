// One raw SCPI socket connection: program messages end with LF, replies are sent with LF.
#include <string>

#include "sim/MessageSplitter.h"
#include "sim/Server.h"

namespace kestrova::sim {

void serveSocketConnection(Server& server, int fd) {
    Instrument& instrument = server.instrument();
    const std::size_t maxBlock = instrument.config().blockSize;
    std::string buffer;
    std::size_t start = 0;  // first byte of the pending message in buffer
    MessageSplitter splitter;
    std::vector<uint8_t> chunk(1 << 20);
    while (true) {
        const long got = receiveSome(fd, chunk.data(), chunk.size());
        if (got <= 0) return;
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
            if (outcome.reply && !sendAll(fd, *outcome.reply + "\n")) return;
            if (outcome.after == Outcome::After::reboot) {
                server.dropAllConnections();
                return;
            }
        }
    }
}

}  // namespace kestrova::sim
