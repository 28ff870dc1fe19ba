#pragma once

// A device that keeps answering in ways a script of bytes chooses, for the VXI-11, HiSLIP
// and SOCKET transports: empty replies without END, stale transaction or message ids,
// lengths larger than what follows, garbage, silence. The script repeats for as long as the
// client keeps asking, so a read loop that does not watch its deadline never ends. The
// client writes a query, reads, writes again and reads again; every call must return by its
// deadline (plus the VXI-11 grace for the device's own timeout report).
//
// Script: byte 0 picks the transport, byte 1 the read size; the rest are the device's moves.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PeerSockets.h"
#include "Session.h"
#include "formatted/SessionIo.h"
#include "lan/HislipTransport.h"
#include "lan/SocketTransport.h"
#include "lan/Vxi11Transport.h"
#include "proto/Hislip.h"
#include "proto/OncRpc.h"
#include "proto/RpcRecord.h"
#include "proto/Vxi11.h"

namespace vantrelvisa::hostile {

enum Protocol : uint8_t { overVxi11 = 0, overHislip = 1, overSocket = 2 };

// Each call's own deadline, the grace VXI-11 is given, and what a loaded machine may add.
inline constexpr std::chrono::milliseconds kCallTimeout{10};
inline constexpr std::chrono::milliseconds kVxi11Grace{10};
inline constexpr std::chrono::milliseconds kLateness{1500};
// The device gives up after this long, so that a client that never returns shows as a late
// call instead of a hang.
inline constexpr std::chrono::seconds kDeviceLifetime{5};

class Moves {
  public:
    Moves(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t next() {
        if (size_ == 0) return 0;
        uint8_t byte = data_[at_];
        at_ = (at_ + 1) % size_;
        return byte;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// What the client has sent so far: the last RPC transaction id or HiSLIP message id.
class ClientTracker {
  public:
    explicit ClientTracker(Protocol protocol) : protocol_(protocol), records_(1 << 16) {}
    void take(const uint8_t* bytes, size_t size) {
        namespace rpc = kestrova::proto::rpc;
        namespace hislip = kestrova::proto::hislip;
        if (protocol_ == overVxi11) {
            std::span<const uint8_t> input(bytes, size);
            while (!input.empty()) {
                auto fed = records_.feed(input);
                input = input.subspan(fed.consumed);
                if (fed.status != kestrova::proto::DecodeStatus::complete) break;
                kestrova::proto::xdr::Reader reader(records_.record());
                rpc::CallHeader call;
                if (rpc::decodeCallHeader(reader, call) == kestrova::proto::DecodeStatus::complete)
                    lastId = call.xid;
                records_.clear();
            }
        } else if (protocol_ == overHislip) {
            pending_.insert(pending_.end(), bytes, bytes + size);
            while (pending_.size() >= hislip::headerSize) {
                auto head = hislip::decodeHeader(pending_, 1 << 16);
                if (head.status != kestrova::proto::DecodeStatus::complete) {
                    pending_.clear();
                    break;
                }
                size_t total = hislip::headerSize + head.header.payloadLength;
                if (pending_.size() < total) break;
                lastId = head.header.parameter;
                pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(total));
            }
        }
    }
    uint32_t lastId = 0;

  private:
    Protocol protocol_;
    kestrova::proto::rpc::RecordAssembler records_;
    std::vector<uint8_t> pending_;
};

// The bytes of the device's next move; empty for a moment of silence.
inline std::vector<uint8_t> nextMove(Protocol protocol, Moves& moves, uint32_t lastId) {
    namespace rpc = kestrova::proto::rpc;
    namespace vxi = kestrova::proto::vxi11;
    namespace hislip = kestrova::proto::hislip;
    uint8_t move = moves.next();
    uint8_t argument = moves.next();
    std::vector<uint8_t> out;
    if (protocol == overVxi11) {
        kestrova::proto::xdr::Writer body;
        uint32_t xid = lastId;
        if (move % 8 == 3) xid -= 1 + argument % 4;  // a late reply to an older call
        rpc::encodeAcceptedReplyHeader(body, xid, rpc::AcceptStat::success);
        std::string data(argument % 8, 'x');
        switch (move % 8) {
            case 0:
                return out;
            case 1:  // nothing read, no reason: "more follows"
            case 2:  // a few bytes with any reason bits
            case 3: {
                vxi::DeviceReadResp response;
                response.reason = move % 8 == 1 ? 0 : (argument >> 4) & 7;
                if (move % 8 != 1)
                    response.data =
                        std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size());
                vxi::encode(body, response);
                break;
            }
            case 4:  // an error code
                body.putInt32(argument % 32);
                body.putInt32(0);
                body.putUint32(0);
                break;
            case 5:  // data longer than the record holds
                body.putInt32(0);
                body.putInt32(4);
                body.putUint32(0xFFFFFF00u);
                break;
            case 6: {  // a fragment longer than any reply may be
                auto mark = rpc::encodeRecordMark(0x7FFFFFF0u, argument & 1);
                return {mark.begin(), mark.end()};
            }
            default:
                return std::vector<uint8_t>(argument % 16 + 1, argument);
        }
        return rpc::frameRecord(body.bytes());
    }
    if (protocol == overHislip) {
        auto message = [](hislip::MessageType type, uint32_t id, const std::string& payload) {
            return hislip::encodeMessage(type, 0, id, std::string_view(payload));
        };
        switch (move % 8) {
            case 0:
                return out;
            case 1:  // an empty or short piece of the answer, no end
                return message(hislip::MessageType::data, lastId, std::string(argument % 4, 'd'));
            case 2:
                return message(hislip::MessageType::dataEnd, lastId,
                               std::string(argument % 8, 'e'));
            case 3:  // the answer to an older message, up to 64 KiB
                return message(
                    argument & 1 ? hislip::MessageType::dataEnd : hislip::MessageType::data,
                    lastId - 2, std::string(size_t{argument} * 256, 's'));
            case 4:
                return message(hislip::MessageType::data, 0xFFFFFFFFu, "u");
            case 5: {  // a header that promises far more than follows
                hislip::Header header;
                header.type = static_cast<uint8_t>(argument & 1 ? hislip::MessageType::data
                                                                : hislip::MessageType::dataEnd);
                header.parameter = argument & 2 ? lastId : lastId - 2;
                header.payloadLength = uint64_t{1} << (20 + argument % 24);
                auto head = hislip::encodeHeader(header);
                out.assign(head.begin(), head.end());
                out.resize(out.size() + 512, 'p');
                return out;
            }
            case 6:  // Interrupted or any other type, no payload
                return message(static_cast<hislip::MessageType>(argument), lastId, "");
            default:
                return std::vector<uint8_t>(argument % 16 + 1, argument);
        }
    }
    switch (move % 4) {
        case 0:
            return out;
        case 1:
            return std::vector<uint8_t>(argument % 16 + 1, 'n');  // no line feed
        case 2:
            return {'o', 'k', '\n'};
        default:
            return std::vector<uint8_t>(4096, 'b');
    }
}

// Plays the device on one end of a socket pair until stopped.
class Device {
  public:
    Device(Protocol protocol, const uint8_t* moves, size_t size, test::PeerSocket fd)
        : protocol_(protocol), moves_(moves, size), fd_(fd) {
        thread_ = std::thread([this] { run(); });
    }
    ~Device() {
        stop_ = true;
        thread_.join();
        test::closeSocket(fd_);
    }

  private:
    void run() {
        ClientTracker tracker(protocol_);
        uint8_t buffer[4096];
        const auto end = std::chrono::steady_clock::now() + kDeviceLifetime;
        while (!stop_) {
            if (std::chrono::steady_clock::now() > end) {
                test::shutdownBoth(fd_);
                return;
            }
            if (test::waitReadable(fd_, 0)) {
                long n = test::receiveNow(fd_, buffer, sizeof buffer);
                if (n == 0) return;
                if (n > 0) tracker.take(buffer, static_cast<size_t>(n));
            }
            auto bytes = nextMove(protocol_, moves_, tracker.lastId);
            if (bytes.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // Never blocks for long: a client that stopped reading makes the device wait.
            size_t done = 0;
            while (done < bytes.size() && !stop_) {
                long n = test::sendNow(fd_, bytes.data() + done, bytes.size() - done);
                if (n > 0) {
                    done += static_cast<size_t>(n);
                } else if (n < 0 && test::wouldBlock()) {
                    bool readable = false;
                    test::waitReadableOrWritable(fd_, 1, readable);
                    if (readable) {
                        long got = test::receiveNow(fd_, buffer, sizeof buffer);
                        if (got > 0) tracker.take(buffer, static_cast<size_t>(got));
                    }
                } else {
                    return;
                }
            }
        }
    }

    Protocol protocol_;
    Moves moves_;
    test::PeerSocket fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Overrun {
    bool happened = false;
    std::string call;
    std::chrono::milliseconds took{0};
};

// viScanf's work on a session over the transport, with one deadline for the whole scan.
inline ViStatus scanWithin(Session& session, const Deadline& deadline, const char* format, ...) {
    va_list list;
    va_start(list, format);
    formatted::FormatArgs args(list);
    va_end(list);
    return formatted::sessionScanf(session, format, args, deadline);
}

// Runs the client's four calls and a formatted scan against the scripted device; reports the
// first call that returned later than its deadline allows.
inline Overrun runScript(const uint8_t* data, size_t size) {
    Overrun overrun;
    if (size < 2) return overrun;
    auto protocol = static_cast<Protocol>(data[0] % 3);
    size_t capacity = 1 + data[1] % 200;
    test::PeerSocket pair[2];
    if (!test::connectedPair(pair)) return overrun;
    test::PeerSocket asyncPair[2] = {test::kNoPeerSocket, test::kNoPeerSocket};
    std::unique_ptr<Transport> transport;
    if (protocol == overVxi11) {
        transport =
            std::make_unique<Vxi11Transport>(TcpStream::adopt(pair[0]), 1, 7, 64, kVxi11Grace);
    } else if (protocol == overHislip) {
        if (!test::connectedPair(asyncPair)) {
            test::closeSocket(pair[0]);
            test::closeSocket(pair[1]);
            return overrun;
        }
        transport =
            std::make_unique<HislipTransport>(HislipChannel(TcpStream::adopt(pair[0])),
                                              HislipChannel(TcpStream::adopt(asyncPair[0])), 1024);
    } else {
        transport = std::make_unique<SocketTransport>(TcpStream::adopt(pair[0]));
    }
    Device device(protocol, data + 2, size - 2, pair[1]);
    const auto allowed = kCallTimeout +
                         (protocol == overVxi11 ? kVxi11Grace : std::chrono::milliseconds(0)) +
                         kLateness;
    std::vector<uint8_t> buffer(capacity);
    const uint8_t query[] = {'*', 'I', 'D', 'N', '?', '\n'};
    auto timed = [&](const char* name, auto call) {
        auto start = std::chrono::steady_clock::now();
        call();
        auto took = std::chrono::steady_clock::now() - start;
        if (!overrun.happened && took > allowed) {
            overrun.happened = true;
            overrun.call = name;
            overrun.took = std::chrono::duration_cast<std::chrono::milliseconds>(took);
        }
    };
    for (int round = 0; round < 2; ++round) {
        timed("write", [&] {
            size_t written = 0;
            transport->write(query, sizeof query, true, Deadline::after(kCallTimeout), written);
        });
        timed("read", [&] {
            size_t count = 0;
            ReadEnd why = ReadEnd::maxCount;
            transport->read(buffer.data(), capacity, {}, Deadline::after(kCallTimeout), count, why);
            if (count > capacity) std::abort();
        });
    }
    // A scan reads on through the read buffer as long as the message goes on: its reads
    // together end by the deadline.
    {
        Session session(ResourceName{}, std::move(transport));
        timed("scan", [&] {
            char text[32];
            int room = sizeof text;
            scanWithin(session, Deadline::after(kCallTimeout), "%#t", &room, text);
        });
    }
    test::closeSocket(asyncPair[1]);
    return overrun;
}

}  // namespace vantrelvisa::hostile
