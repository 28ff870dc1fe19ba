// One VXI-11 core channel connection: ONC RPC records carrying create_link, device_write,
// device_read and the other core procedures, for any number of links.
#include <algorithm>
#include <map>
#include <string>

#include "proto/OncRpc.h"
#include "proto/RpcRecord.h"
#include "proto/Vxi11.h"
#include "proto/Vxi11Interrupt.h"
#include "sim/MessageSplitter.h"
#include "sim/Server.h"

namespace kestrova::sim {
namespace {

namespace rpc = proto::rpc;
namespace vxi11 = proto::vxi11;
namespace xdr = proto::xdr;
using proto::DecodeStatus;
using vxi11::Error;
using vxi11::Procedure;

// The largest device_write data announced in create_link. Records and decode bounds allow 4096
// extra bytes for the RPC header and the other arguments.
constexpr uint32_t maxRecvSize = 1 << 20;
// The same cap limits lock waits in deviceLock and lockError, so a large lock_timeout cannot hold
// the thread longer than this.
constexpr uint32_t longestWait = 120000;  // ms; a device_read never blocks longer

// The state of one link. The link is owned by the connection that created it and is used only on
// that connection's thread.
struct Link {
    std::string input;   // program message text not yet executed
    std::string output;  // replies not yet read
    MessageSplitter splitter;
    bool overflow = false;  // input is being thrown away until the next END
};

// One object per core connection, run on that connection's thread. closing_ stops the loop after
// the record being handled, and links_ holds only the links created on this connection.
class Vxi11Connection {
  public:
    Vxi11Connection(Server& server, SocketHandle fd) : server_(server), fd_(fd) {}
    ~Vxi11Connection() {
        // Links end with their connection, and their locks with them.
        for (const auto& entry : links_) {
            // Each remaining link gives up its locks, which wakes any clients waiting on them, and
            // the server is told that the link has closed.
            server_.locks().releaseAll(UnitLocks::vxi11Link(entry.first));
            server_.linkClosed(entry.first);
        }
    }

    void run() {
        // The same bound that deviceWrite decodes with, so a full-size device_write fits in one
        // record.
        rpc::RecordAssembler assembler(maxRecvSize + 4096);
        // A heap buffer, because a buffer of more than 1 MiB is too large for the stack.
        std::vector<uint8_t> chunk(maxRecvSize + 4096);
        while (!closing_) {
            const long got = receiveSome(fd_, chunk.data(), chunk.size());
            if (got <= 0) return;
            std::span<const uint8_t> input(chunk.data(), static_cast<std::size_t>(got));
            // Once a command asks to drop the connection, records that are already received are
            // not handled.
            while (!input.empty() && !closing_) {
                const auto result = assembler.feed(input);
                input = input.subspan(result.consumed);
                // An oversized record ends the connection without a reply.
                if (result.status == DecodeStatus::tooLarge) return;
                if (result.status != DecodeStatus::complete) break;
                handleRecord(assembler.record());
                assembler.clear();
            }
        }
    }

  private:
    void handleRecord(std::span<const uint8_t> record) {
        xdr::Reader reader(record);
        rpc::CallHeader call;
        if (rpc::decodeCallHeader(reader, call) != DecodeStatus::complete) {
            closing_ = true;  // not an RPC call: the stream cannot be trusted any more
            return;
        }
        xdr::Writer reply;
        if (call.rpcVersion != rpc::rpcVersion) {
            rpc::encodeRpcMismatchReply(reply, call.xid);
        } else if (call.program != vxi11::coreProgram) {
            rpc::encodeAcceptedReplyHeader(reply, call.xid, rpc::AcceptStat::programUnavailable);
        } else if (call.version != vxi11::programVersion) {
            rpc::encodeAcceptedReplyHeader(reply, call.xid, rpc::AcceptStat::programMismatch);
            reply.putUint32(vxi11::programVersion);
            reply.putUint32(vxi11::programVersion);
        } else {
            xdr::Writer results;
            const auto stat = dispatch(static_cast<Procedure>(call.procedure), reader, results);
            // A dropped connection gets no reply. A reboot gets its reply first, and only then are
            // all connections dropped.
            if (closing_ && !rebootAfterReply_) return;  // dropped without an answer
            rpc::encodeAcceptedReplyHeader(reply, call.xid, stat);
            send(reply, results);
            // Dropping after the send lets the client see the answer to its command before the
            // connection goes.
            if (rebootAfterReply_) server_.dropAllConnections();
            return;
        }
        // Replies that reject the call carry no results.
        send(reply, xdr::Writer{});
    }

    void send(const xdr::Writer& header, const xdr::Writer& results) {
        const auto& head = header.bytes();
        const auto& body = results.bytes();
        // The record mark and the body go into one buffer, so a single sendAll writes the whole
        // record.
        std::vector<uint8_t> framed(4 + head.size() + body.size());
        const auto mark = rpc::encodeRecordMark(static_cast<uint32_t>(head.size() + body.size()));
        std::copy(mark.begin(), mark.end(), framed.begin());
        std::copy(head.begin(), head.end(), framed.begin() + 4);
        std::copy(body.begin(), body.end(), framed.begin() + 4 + static_cast<long>(head.size()));
        // A failed send ends the read loop.
        if (!sendAll(fd_, framed)) closing_ = true;
    }

    rpc::AcceptStat dispatch(Procedure procedure, xdr::Reader& args, xdr::Writer& out) {
        switch (procedure) {
            case Procedure::createLink:
                return createLink(args, out);
            case Procedure::deviceWrite:
                return deviceWrite(args, out);
            case Procedure::deviceRead:
                return deviceRead(args, out);
            case Procedure::deviceReadStb:
                return readStatusByte(args, out);
            case Procedure::deviceTrigger:
            case Procedure::deviceClear:
            case Procedure::deviceRemote:
            case Procedure::deviceLocal:
                return generic(procedure, args, out);
            case Procedure::deviceLock:
                return deviceLock(args, out);
            case Procedure::deviceUnlock:
            case Procedure::destroyLink: {
                int32_t lid = 0;
                if (!vxi11::decodeLink(args, lid)) return rpc::AcceptStat::garbageArguments;
                Error error = linkError(lid);
                // Unlocking a valid link that holds no lock is reported as noLockHeld.
                if (error == Error::none && procedure == Procedure::deviceUnlock &&
                    server_.locks().release(UnitLocks::vxi11Link(lid)) == UnitLocks::Released::none)
                    error = Error::noLockHeld;
                if (error == Error::none && procedure == Procedure::destroyLink) {
                    // Destroying a link releases all of its locks, forgets it in the server and
                    // here, and stops its service requests.
                    server_.locks().releaseAll(UnitLocks::vxi11Link(lid));
                    server_.linkClosed(lid);
                    links_.erase(lid);
                    if (interrupts_) interrupts_->disable(lid);
                }
                vxi11::encodeError(out, error);
                return rpc::AcceptStat::success;
            }
            case Procedure::deviceEnableSrq:
                return enableServiceRequests(args, out);
            case Procedure::deviceDocmd:
                vxi11::encodeError(out, Error::operationNotSupported);
                // device_docmd is refused, but its reply must still carry the data_out field, here
                // empty.
                out.putUint32(0);  // empty data_out
                return rpc::AcceptStat::success;
            case Procedure::createInterruptChannel:
                return createInterruptChannel(args, out);
            case Procedure::destroyInterruptChannel:
                vxi11::encodeError(out, interrupts_ ? Error::none : Error::channelNotEstablished);
                // The channel is always dropped; the error only tells whether there was one.
                interrupts_.reset();
                return rpc::AcceptStat::success;
        }
        // Procedure numbers outside the enum fall out of the switch and are reported as
        // unavailable.
        return rpc::AcceptStat::procedureUnavailable;
    }

    // The client's interrupt channel server: connected now, called when the unit requests
    // service for the links that enabled it.
    rpc::AcceptStat createInterruptChannel(xdr::Reader& args, xdr::Writer& out) {
        vxi11::CreateInterruptChannelParms parms;
        if (!vxi11::decode(args, parms)) return rpc::AcceptStat::garbageArguments;
        Error error = Error::none;
        // A connection has at most one interrupt channel, shared by all of its links.
        if (interrupts_) {
            error = Error::channelAlreadyEstablished;
        } else if (parms.family != vxi11::familyTcp) {
            error = Error::operationNotSupported;
        } else {
            // Connects back to the address the client gave; if that fails, the error is
            // channelNotEstablished and nothing is registered with the server.
            interrupts_ = InterruptChannel::connect(parms.hostAddress, parms.hostPort,
                                                    parms.program, parms.version);
            if (interrupts_)
                server_.addInterruptChannel(interrupts_);
            else
                error = Error::channelNotEstablished;
        }
        vxi11::encodeError(out, error);
        return rpc::AcceptStat::success;
    }

    rpc::AcceptStat enableServiceRequests(xdr::Reader& args, xdr::Writer& out) {
        vxi11::DeviceEnableSrqParms parms;
        if (!vxi11::decode(args, parms)) return rpc::AcceptStat::garbageArguments;
        Error error = linkError(parms.lid);
        // Enabling needs the channel, but disabling without one succeeds and does nothing.
        if (error == Error::none && parms.enable && !interrupts_)
            error = Error::channelNotEstablished;
        if (error == Error::none && interrupts_) {
            if (parms.enable)
                interrupts_->enable(parms.lid, parms.handle);
            else
                interrupts_->disable(parms.lid);
        }
        vxi11::encodeError(out, error);
        return rpc::AcceptStat::success;
    }

    Error linkError(int32_t lid) const {
        // A lid created on another connection is invalid here, even if it is valid on that
        // connection.
        return links_.count(lid) ? Error::none : Error::invalidLink;
    }

    // Whether the link may operate while another link holds the lock: with the waitlock flag
    // it waits for the lock up to lock_timeout, else it is refused at once (error 11).
    Error lockError(int32_t lid, int32_t flags, uint32_t lockTimeout) {
        UnitLocks& locks = server_.locks();
        const auto client = UnitLocks::vxi11Link(lid);
        // The lock state is checked once without waiting before any timeout is worked out.
        if (locks.mayOperate(client)) return Error::none;
        const uint32_t wait =
            (flags & vxi11::flagWaitLock) ? std::min(lockTimeout, longestWait) : 0;
        return locks.awaitTurn(client, std::chrono::milliseconds(wait), fd_) ? Error::none
                                                                             : Error::deviceLocked;
    }

    rpc::AcceptStat deviceLock(xdr::Reader& args, xdr::Writer& out) {
        vxi11::DeviceLockParms parms;
        if (!vxi11::decode(args, parms)) return rpc::AcceptStat::garbageArguments;
        Error error = linkError(parms.lid);
        if (error == Error::none) {
            const uint32_t wait =
                (parms.flags & vxi11::flagWaitLock) ? std::min(parms.lockTimeout, longestWait) : 0;
            // A link that holds the lock already keeps it.
            if (server_.locks().lock(UnitLocks::vxi11Link(parms.lid), {},
                                     std::chrono::milliseconds(wait),
                                     fd_) == UnitLocks::Outcome::refused)
                error = Error::deviceLocked;
        }
        vxi11::encodeError(out, error);
        return rpc::AcceptStat::success;
    }

    rpc::AcceptStat createLink(xdr::Reader& args, xdr::Writer& out) {
        vxi11::CreateLinkParms parms;
        if (!vxi11::decode(args, parms)) return rpc::AcceptStat::garbageArguments;
        vxi11::CreateLinkResp resp;
        std::string device = parms.device;
        // The device name is matched without case, so "inst0" and "INST1" both open a link; any
        // other name is refused.
        std::transform(device.begin(), device.end(), device.begin(), ::tolower);
        if (device.rfind("inst", 0) != 0) {
            resp.error = static_cast<int32_t>(Error::deviceNotAccessible);
        } else {
            resp.lid = server_.nextLinkId();
            resp.maxRecvSize = maxRecvSize;
            resp.abortPort = server_.abortPort();
            // operator[] creates a default Link for the new lid.
            links_[resp.lid];
            server_.linkOpened(resp.lid);
        }
        vxi11::encode(out, resp);
        return rpc::AcceptStat::success;
    }

    rpc::AcceptStat deviceWrite(xdr::Reader& args, xdr::Writer& out) {
        vxi11::DeviceWriteParms parms;
        // The decode allows a little more than maxRecvSize, so that data over the limit is
        // answered with a parameter error rather than with garbage arguments.
        if (!vxi11::decode(args, parms, maxRecvSize + 4096)) {
            return rpc::AcceptStat::garbageArguments;
        }
        vxi11::DeviceWriteResp resp;
        const auto it = links_.find(parms.lid);
        Error locked = Error::none;
        if (it == links_.end()) {
            resp.error = static_cast<int32_t>(Error::invalidLink);
        } else if ((locked = lockError(parms.lid, parms.flags, parms.lockTimeout)) != Error::none) {
            resp.error = static_cast<int32_t>(locked);
        } else if (parms.data.size() > maxRecvSize) {
            resp.error = static_cast<int32_t>(Error::parameter);
        } else {
            // The whole write is reported as taken, even if its data is later thrown away as too
            // much.
            resp.size = static_cast<uint32_t>(parms.data.size());
            if (!it->second.output.empty()) {
                // A new command while a reply is unread: IEEE 488.2 query interrupted.
                it->second.output.clear();
                server_.instrument().queryInterrupted(Transport::vxi11);
            }
            write(it->second, parms);
        }
        vxi11::encode(out, resp);
        return rpc::AcceptStat::success;
    }

    // A program message ends at END or, as IEEE 488.2 terminators go, at a LF outside
    // quotes and block data: clients that never set END on long writes still get answers.
    void write(Link& link, const vxi11::DeviceWriteParms& parms) {
        Instrument& instrument = server_.instrument();
        const bool end = parms.flags & vxi11::flagEnd;
        if (!link.overflow) {
            // Appends the new data, then executes each complete message the splitter finds. The
            // splitter is reset after each one because its scan state belongs to the prefix that
            // was just erased.
            link.input.append(parms.data.begin(), parms.data.end());
            while (!closing_) {
                const auto length = link.splitter.find(link.input, instrument.config().blockSize);
                if (!length) break;
                execute(link, std::string_view(link.input).substr(0, *length));
                link.input.erase(0, *length);
                link.splitter.reset();
            }
            // What remains after the complete messages is only a partial message. When it is too
            // long, it is refused once, and later writes are dropped until END.
            if (link.splitter.overlong() || link.input.size() > instrument.maxMessageLength()) {
                instrument.refuseMessage("Too much data", Transport::vxi11);
                link.overflow = true;
            }
        }
        if (!end) return;
        // At END the rest is executed even without a trailing LF, unless it overflowed or the
        // connection is closing.
        if (!link.overflow && !closing_ && !link.input.empty()) execute(link, link.input);
        link.input.clear();
        link.splitter.reset();
        // END clears all input state, so an overflow lasts only until the message that caused it
        // ends.
        link.overflow = false;
    }

    void execute(Link& link, std::string_view message) {
        const Outcome outcome = server_.instrument().execute(message, Transport::vxi11);
        // Each reply gets its own LF, and replies to several messages pile up until they are read.
        if (outcome.reply) link.output += *outcome.reply + "\n";
        if (outcome.after == Outcome::After::dropConnection) closing_ = true;
        if (outcome.after == Outcome::After::reboot) {
            closing_ = true;
            rebootAfterReply_ = true;
        }
    }

    rpc::AcceptStat deviceRead(xdr::Reader& args, xdr::Writer& out) {
        vxi11::DeviceReadParms parms;
        if (!vxi11::decode(args, parms)) return rpc::AcceptStat::garbageArguments;
        vxi11::DeviceReadResp resp;
        const auto it = links_.find(parms.lid);
        if (it == links_.end()) {
            resp.error = static_cast<int32_t>(Error::invalidLink);
            vxi11::encode(out, resp);
            return rpc::AcceptStat::success;
        }
        if (const Error locked = lockError(parms.lid, parms.flags, parms.lockTimeout);
            locked != Error::none) {
            resp.error = static_cast<int32_t>(locked);
            vxi11::encode(out, resp);
            return rpc::AcceptStat::success;
        }
        std::string& output = it->second.output;
        // A device_abort that came while no call was running is not for this one.
        server_.takeAbort(parms.lid);
        if (output.empty()) {
            // Nothing will come: this connection's thread is the only one that could produce
            // it. Wait out the client's timeout, unless the client goes away first or aborts
            // the call on the abort channel.
            resp.error = static_cast<int32_t>(awaitNothing(parms.lid, parms.ioTimeout));
            vxi11::encode(out, resp);
            return rpc::AcceptStat::success;
        }
        // Example: with output "1.23\n" and requestSize 3, take is 3, so the reply is "1.2" with
        // only the request count reason, and "3\n" stays unread.
        std::size_t take = std::min<std::size_t>(output.size(), parms.requestSize);
        if (parms.flags & vxi11::flagTermCharSet) {
            const auto term = output.find(static_cast<char>(parms.termChar));
            // Example: with term char LF and output "A\nB\n", take becomes 2 and the reason is
            // term char but not END, because "B\n" remains.
            if (term != std::string::npos && term < take) {
                take = term + 1;
                resp.reason |= vxi11::reasonTermChar;
            }
        }
        // END is set only when the read drains the output completely; it can combine with the
        // other reasons.
        if (take == output.size()) resp.reason |= vxi11::reasonEnd;
        if (take == parms.requestSize) resp.reason |= vxi11::reasonRequestCount;
        // The span points into output, so the encoding must happen before the erase below.
        resp.data = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(output.data()), take);
        vxi11::encode(out, resp);
        output.erase(0, take);
        return rpc::AcceptStat::success;
    }

    // Waits up to `timeoutMs` in slices, looking for a device_abort of the link between them.
    Error awaitNothing(int32_t lid, uint32_t timeoutMs) {
        constexpr uint32_t slice = 20;
        // The bound is inclusive: a 100 ms timeout checks at 0, 20 and so on up to 100, which is
        // six rounds of up to 20 ms each.
        for (uint32_t waited = 0; waited <= std::min(timeoutMs, longestWait); waited += slice) {
            if (server_.takeAbort(lid)) {
                server_.countAbortedCall();
                return Error::abort;
            }
            // When waitReadable reports the socket ready, the client has sent something or closed,
            // and the call ends at once so the thread can handle that.
            if (waitReadable(fd_, static_cast<int>(slice))) return Error::ioTimeout;
        }
        return Error::ioTimeout;
    }

    rpc::AcceptStat readStatusByte(xdr::Reader& args, xdr::Writer& out) {
        vxi11::DeviceGenericParms parms;
        if (!vxi11::decode(args, parms)) return rpc::AcceptStat::garbageArguments;
        vxi11::DeviceReadStbResp resp;
        const auto it = links_.find(parms.lid);
        Error locked = Error::none;
        if (it == links_.end()) {
            resp.error = static_cast<int32_t>(Error::invalidLink);
        } else if ((locked = lockError(parms.lid, parms.flags, parms.lockTimeout)) != Error::none) {
            resp.error = static_cast<int32_t>(locked);
        } else {
            // MAV comes from this link's unread output only, not from the other links.
            resp.stb = server_.instrument().serialPoll(!it->second.output.empty());
        }
        vxi11::encode(out, resp);
        return rpc::AcceptStat::success;
    }

    rpc::AcceptStat generic(Procedure procedure, xdr::Reader& args, xdr::Writer& out) {
        vxi11::DeviceGenericParms parms;
        if (!vxi11::decode(args, parms)) return rpc::AcceptStat::garbageArguments;
        // The iterator is dereferenced only after linkError has confirmed that the link exists.
        const auto it = links_.find(parms.lid);
        Error error = linkError(parms.lid);
        if (error == Error::none) error = lockError(parms.lid, parms.flags, parms.lockTimeout);
        if (error == Error::none && procedure == Procedure::deviceClear) {
            // device_clear drops the link's pending input, unread replies and overflow state.
            // Trigger, remote and local only check the link and the lock.
            it->second = Link{};
        }
        vxi11::encodeError(out, error);
        return rpc::AcceptStat::success;
    }

    Server& server_;
    SocketHandle fd_;
    std::map<int32_t, Link> links_;
    // Shared with the server once registered by addInterruptChannel.
    std::shared_ptr<InterruptChannel> interrupts_;
    bool closing_ = false;
    // Set together with closing_, so the reply is still sent before every connection is dropped.
    bool rebootAfterReply_ = false;
};

}  // namespace

void serveVxi11Connection(Server& server, SocketHandle fd) {
    // The connection lives only for this call, so its destructor releases the links' locks as soon
    // as run returns.
    Vxi11Connection(server, fd).run();
}

}  // namespace kestrova::sim
