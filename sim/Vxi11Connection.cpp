// One VXI-11 core channel connection: ONC RPC records carrying create_link, device_write,
// device_read and the other core procedures, for any number of links.
#include <algorithm>
#include <map>
#include <string>

#include "proto/OncRpc.h"
#include "proto/RpcRecord.h"
#include "proto/Vxi11.h"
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

constexpr uint32_t maxRecvSize = 1 << 20;
constexpr uint32_t longestWait = 120000;  // ms; a device_read never blocks longer

struct Link {
    std::string input;   // program message text not yet executed
    std::string output;  // replies not yet read
    MessageSplitter splitter;
    bool overflow = false;  // input is being thrown away until the next END
};

class Vxi11Connection {
  public:
    Vxi11Connection(Server& server, SocketHandle fd) : server_(server), fd_(fd) {}

    void run() {
        rpc::RecordAssembler assembler(maxRecvSize + 4096);
        std::vector<uint8_t> chunk(maxRecvSize + 4096);
        while (!closing_) {
            const long got = receiveSome(fd_, chunk.data(), chunk.size());
            if (got <= 0) return;
            std::span<const uint8_t> input(chunk.data(), static_cast<std::size_t>(got));
            while (!input.empty() && !closing_) {
                const auto result = assembler.feed(input);
                input = input.subspan(result.consumed);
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
            if (closing_ && !rebootAfterReply_) return;  // dropped without an answer
            rpc::encodeAcceptedReplyHeader(reply, call.xid, stat);
            send(reply, results);
            if (rebootAfterReply_) server_.dropAllConnections();
            return;
        }
        send(reply, xdr::Writer{});
    }

    void send(const xdr::Writer& header, const xdr::Writer& results) {
        const auto& head = header.bytes();
        const auto& body = results.bytes();
        std::vector<uint8_t> framed(4 + head.size() + body.size());
        const auto mark = rpc::encodeRecordMark(static_cast<uint32_t>(head.size() + body.size()));
        std::copy(mark.begin(), mark.end(), framed.begin());
        std::copy(head.begin(), head.end(), framed.begin() + 4);
        std::copy(body.begin(), body.end(), framed.begin() + 4 + static_cast<long>(head.size()));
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
            case Procedure::deviceLock: {
                vxi11::DeviceLockParms parms;
                if (!vxi11::decode(args, parms)) return rpc::AcceptStat::garbageArguments;
                vxi11::encodeError(out, linkError(parms.lid));
                return rpc::AcceptStat::success;
            }
            case Procedure::deviceUnlock:
            case Procedure::destroyLink: {
                int32_t lid = 0;
                if (!vxi11::decodeLink(args, lid)) return rpc::AcceptStat::garbageArguments;
                const Error error = linkError(lid);
                if (procedure == Procedure::destroyLink) links_.erase(lid);
                vxi11::encodeError(out, error);
                return rpc::AcceptStat::success;
            }
            case Procedure::deviceEnableSrq: {
                int32_t lid = 0;
                if (!vxi11::decodeLink(args, lid)) return rpc::AcceptStat::garbageArguments;
                vxi11::encodeError(out, linkError(lid));
                return rpc::AcceptStat::success;
            }
            case Procedure::deviceDocmd:
                vxi11::encodeError(out, Error::operationNotSupported);
                out.putUint32(0);  // empty data_out
                return rpc::AcceptStat::success;
            case Procedure::createInterruptChannel:
                vxi11::encodeError(out, Error::channelNotEstablished);
                return rpc::AcceptStat::success;
            case Procedure::destroyInterruptChannel:
                vxi11::encodeError(out, Error::none);
                return rpc::AcceptStat::success;
        }
        return rpc::AcceptStat::procedureUnavailable;
    }

    Error linkError(int32_t lid) const {
        return links_.count(lid) ? Error::none : Error::invalidLink;
    }

    rpc::AcceptStat createLink(xdr::Reader& args, xdr::Writer& out) {
        vxi11::CreateLinkParms parms;
        if (!vxi11::decode(args, parms)) return rpc::AcceptStat::garbageArguments;
        vxi11::CreateLinkResp resp;
        std::string device = parms.device;
        std::transform(device.begin(), device.end(), device.begin(), ::tolower);
        if (device.rfind("inst", 0) != 0) {
            resp.error = static_cast<int32_t>(Error::deviceNotAccessible);
        } else {
            resp.lid = server_.nextLinkId();
            resp.maxRecvSize = maxRecvSize;
            links_[resp.lid];
        }
        vxi11::encode(out, resp);
        return rpc::AcceptStat::success;
    }

    rpc::AcceptStat deviceWrite(xdr::Reader& args, xdr::Writer& out) {
        vxi11::DeviceWriteParms parms;
        if (!vxi11::decode(args, parms, maxRecvSize + 4096)) {
            return rpc::AcceptStat::garbageArguments;
        }
        vxi11::DeviceWriteResp resp;
        const auto it = links_.find(parms.lid);
        if (it == links_.end()) {
            resp.error = static_cast<int32_t>(Error::invalidLink);
        } else if (parms.data.size() > maxRecvSize) {
            resp.error = static_cast<int32_t>(Error::parameter);
        } else {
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
            link.input.append(parms.data.begin(), parms.data.end());
            while (!closing_) {
                const auto length = link.splitter.find(link.input, instrument.config().blockSize);
                if (!length) break;
                execute(link, std::string_view(link.input).substr(0, *length));
                link.input.erase(0, *length);
                link.splitter.reset();
            }
            if (link.splitter.overlong() || link.input.size() > instrument.maxMessageLength()) {
                instrument.refuseMessage("Too much data", Transport::vxi11);
                link.overflow = true;
            }
        }
        if (!end) return;
        if (!link.overflow && !closing_ && !link.input.empty()) execute(link, link.input);
        link.input.clear();
        link.splitter.reset();
        link.overflow = false;
    }

    void execute(Link& link, std::string_view message) {
        const Outcome outcome = server_.instrument().execute(message, Transport::vxi11);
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
        std::string& output = it->second.output;
        if (output.empty()) {
            // Nothing will come: this connection's thread is the only one that could produce
            // it. Wait out the client's timeout, unless the client goes away first.
            waitReadable(fd_, static_cast<int>(std::min(parms.ioTimeout, longestWait)));
            resp.error = static_cast<int32_t>(Error::ioTimeout);
            vxi11::encode(out, resp);
            return rpc::AcceptStat::success;
        }
        std::size_t take = std::min<std::size_t>(output.size(), parms.requestSize);
        if (parms.flags & vxi11::flagTermCharSet) {
            const auto term = output.find(static_cast<char>(parms.termChar));
            if (term != std::string::npos && term < take) {
                take = term + 1;
                resp.reason |= vxi11::reasonTermChar;
            }
        }
        if (take == output.size()) resp.reason |= vxi11::reasonEnd;
        if (take == parms.requestSize) resp.reason |= vxi11::reasonRequestCount;
        resp.data = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(output.data()), take);
        vxi11::encode(out, resp);
        output.erase(0, take);
        return rpc::AcceptStat::success;
    }

    rpc::AcceptStat readStatusByte(xdr::Reader& args, xdr::Writer& out) {
        vxi11::DeviceGenericParms parms;
        if (!vxi11::decode(args, parms)) return rpc::AcceptStat::garbageArguments;
        vxi11::DeviceReadStbResp resp;
        const auto it = links_.find(parms.lid);
        if (it == links_.end()) {
            resp.error = static_cast<int32_t>(Error::invalidLink);
        } else {
            resp.stb = server_.instrument().statusByte();
            if (!it->second.output.empty()) resp.stb |= 0x10;  // MAV
        }
        vxi11::encode(out, resp);
        return rpc::AcceptStat::success;
    }

    rpc::AcceptStat generic(Procedure procedure, xdr::Reader& args, xdr::Writer& out) {
        vxi11::DeviceGenericParms parms;
        if (!vxi11::decode(args, parms)) return rpc::AcceptStat::garbageArguments;
        const auto it = links_.find(parms.lid);
        if (it != links_.end() && procedure == Procedure::deviceClear) {
            it->second = Link{};
        }
        vxi11::encodeError(out, linkError(parms.lid));
        return rpc::AcceptStat::success;
    }

    Server& server_;
    SocketHandle fd_;
    std::map<int32_t, Link> links_;
    bool closing_ = false;
    bool rebootAfterReply_ = false;
};

}  // namespace

void serveVxi11Connection(Server& server, SocketHandle fd) {
    Vxi11Connection(server, fd).run();
}

}  // namespace kestrova::sim
