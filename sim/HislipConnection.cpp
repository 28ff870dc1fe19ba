// One HiSLIP connection: the first message decides whether it is the synchronous channel of
// a new session (Initialize) or the asynchronous channel of an existing one (AsyncInitialize).
#include <string>

#include "proto/Hislip.h"
#include "sim/Server.h"
#include "sim/StreamReader.h"

namespace kestrova::sim {
namespace {

namespace hislip = proto::hislip;
using hislip::MessageType;
using proto::DecodeStatus;

// Payload limit on the asynchronous channel, which carries only short control messages.
constexpr uint64_t maxAsyncPayload = 1024;
// Two ASCII characters packed high byte first, sent as the vendor identifier in
// AsyncInitializeResponse.
constexpr uint16_t vendorId = ('V' << 8) | 'T';
// The RMT-delivered flag in a message's control code.
constexpr uint8_t rmtDeliveredBit = 0x01;

// Encodes one message and writes all of it; returns false when sendAll fails.
bool send(SocketHandle fd, MessageType type, uint8_t control, uint32_t parameter,
          std::string_view payload = {}) {
    return sendAll(fd, hislip::encodeMessage(type, control, parameter, payload));
}

bool sendFatal(SocketHandle fd, hislip::FatalCode code, std::string_view text) {
    return send(fd, MessageType::fatalError, static_cast<uint8_t>(code), 0, text);
}

bool sendError(SocketHandle fd, hislip::ErrorCode code, std::string_view text) {
    return send(fd, MessageType::error, static_cast<uint8_t>(code), 0, text);
}

// Reads the next whole message. Oversized payloads are skipped and answered with Error 4;
// false when the connection should end.
bool nextMessage(SocketHandle fd, StreamReader& reader, uint64_t maxPayload, hislip::Header& header,
                 std::string& payload) {
    while (true) {
        if (!reader.fill(hislip::headerSize)) return false;
        const auto head = hislip::decodeHeader(reader.available(), maxPayload);
        // A bad prologue cannot be resynchronised, so the unit sends a fatal error and ends the
        // connection.
        if (head.status == DecodeStatus::invalid) {
            sendFatal(fd, hislip::FatalCode::poorlyFormedHeader, "bad prologue");
            return false;
        }
        // The loop then reads the following message, so one oversized message does not end the
        // connection.
        if (head.status == DecodeStatus::tooLarge) {
            reader.consume(hislip::headerSize);
            if (!reader.discard(head.header.payloadLength)) return false;
            sendError(fd, hislip::ErrorCode::messageTooLarge, "message too large");
            continue;
        }
        const auto length = static_cast<std::size_t>(head.header.payloadLength);
        // Waits until the header and the payload are buffered together; the payload view below
        // points into the reader.
        if (!reader.fill(hislip::headerSize + length)) return false;
        header = head.header;
        const auto bytes = reader.available().subspan(hislip::headerSize, length);
        // One copy of the bytes (a block's text is most of the traffic), not one per element.
        payload.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        reader.consume(hislip::headerSize + length);
        return true;
    }
}

// subAddress is the Initialize payload and is not used.
void serveSync(Server& server, SocketHandle fd, StreamReader& reader, const hislip::Header& init,
               const std::string& subAddress) {
    Instrument& instrument = server.instrument();
    // Registered before the response goes out; every exit path below closes it again.
    const auto session = server.openHislipSession(fd);
    // The client offers its version in the upper half of the parameter; the unit answers with the
    // lower of that and its own.
    const uint16_t version = std::min(hislip::upperHalf(init.parameter), hislip::protocolVersion);
    if (!send(fd, MessageType::initializeResponse, 0,
              hislip::initializeResponseParameter(version, session->id))) {
        server.closeHislipSession(session->id);
        return;
    }
    // The limit applies both to a single payload and to a message gathered from several Data
    // pieces.
    const uint64_t maxPayload = instrument.maxMessageLength();
    std::string message;
    bool overflow = false;
    hislip::Header header;
    std::string payload;
    while (nextMessage(fd, reader, maxPayload, header, payload)) {
        const auto type = header.messageType();
        if (type == MessageType::data || type == MessageType::dataEnd) {
            // After AsyncDeviceClear, data is dropped until DeviceClearComplete arrives on this
            // channel.
            if (session->clearing) continue;
            // The bit confirms that the client read the previous reply in full, so that reply is
            // not counted as interrupted.
            if (header.controlCode & rmtDeliveredBit) {
                session->replyUnread = false;
            } else if (session->replyUnread.exchange(false)) {
                // The last reply was not read to its end before this command came.
                instrument.queryInterrupted(Transport::hislip);
            }
            // With a limit of 1000, pieces of 600 and then 500 set overflow; later pieces are
            // ignored, and the DataEnd pushes -223 "Too much data" instead of executing.
            if (message.size() + payload.size() > maxPayload) {
                overflow = true;
                message.clear();
            } else if (!overflow) {
                message += payload;
            }
            // A Data message only adds to the message; DataEnd executes it.
            if (type == MessageType::data) continue;
            if (overflow) {
                instrument.refuseMessage("Too much data", Transport::hislip);
                overflow = false;
                continue;
            }
            const Outcome outcome = instrument.execute(message, Transport::hislip);
            message.clear();
            // A drop sends no reply and leaves the loop, closing the session.
            if (outcome.after == Outcome::After::dropConnection) break;
            if (outcome.reply) {
                // Set before sending, so the next command finds it set unless the client marks the
                // reply as delivered.
                session->replyUnread = true;
                // The reply carries the command's message id as its parameter and gets a trailing
                // newline.
                if (!send(fd, MessageType::dataEnd, 0, header.parameter, *outcome.reply + "\n"))
                    break;
            }
            // After a reboot every connection goes, this one included.
            if (outcome.after == Outcome::After::reboot) {
                server.dropAllConnections();
                break;
            }
        } else if (type == MessageType::deviceClearComplete) {
            // DeviceClearComplete ends the clear: partial input and the unread reply are forgotten
            // before the acknowledge.
            session->replyUnread = false;
            message.clear();
            overflow = false;
            session->clearing = false;
            if (!send(fd, MessageType::deviceClearAcknowledge, 0, 0)) break;
        } else if (type == MessageType::trigger) {
            // Nothing to trigger; the message may still confirm the last reply's delivery.
            if (header.controlCode & rmtDeliveredBit) session->replyUnread = false;
        } else if (type == MessageType::error) {
            // Errors from the client need no answer.
        } else if (type == MessageType::fatalError) {
            // A fatal error from the client ends the connection.
            break;
        } else {
            // Any other type, asynchronous types included, is answered with an Error but keeps the
            // connection open.
            sendError(fd, hislip::ErrorCode::unrecognizedMessageType,
                      "unexpected message on the synchronous channel");
        }
    }
    (void)subAddress;
    server.closeHislipSession(session->id);
}

void serveAsync(Server& server, SocketHandle fd, StreamReader& reader, const hislip::Header& init) {
    // The lower half of the parameter names the session whose synchronous channel is already open.
    const auto session = server.findHislipSession(hislip::lowerHalf(init.parameter));
    if (!session) {
        sendFatal(fd, hislip::FatalCode::invalidInitialization, "unknown session");
        return;
    }
    // Cleared again when this channel ends.
    session->asyncFd = fd;
    if (!send(fd, MessageType::asyncInitializeResponse, 0, vendorId)) return;
    hislip::Header header;
    std::string payload;
    while (nextMessage(fd, reader, maxAsyncPayload, header, payload)) {
        bool ok = true;
        switch (header.messageType()) {
            case MessageType::asyncMaximumMessageSize: {
                uint64_t size = 0;
                // A payload that does not decode leaves the client's size as it was, and the unit
                // still answers.
                if (hislip::decodeSize(
                        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payload.data()),
                                                 payload.size()),
                        size)) {
                    session->clientMaxMessage = size;
                }
                // The unit's own size is its message length limit plus one header.
                const auto ours =
                    hislip::encodeSize(server.instrument().maxMessageLength() + hislip::headerSize);
                ok = sendAll(fd, hislip::encodeMessage(MessageType::asyncMaximumMessageSizeResponse,
                                                       0, 0, ours));
                break;
            }
            case MessageType::asyncLock:
                // Request (1) and release (0) both succeed: one client holds the unit.
                ok = send(fd, MessageType::asyncLockResponse, 1, 0);
                break;
            case MessageType::asyncLockInfo:
                ok = send(fd, MessageType::asyncLockInfoResponse, 0, 0);
                break;
            case MessageType::asyncRemoteLocalControl:
                ok = send(fd, MessageType::asyncRemoteLocalResponse, 0, 0);
                break;
            case MessageType::asyncStatusQuery:
                // A status query may also confirm that the last reply was delivered, clearing the
                // unread mark before the status byte is read.
                if (header.controlCode & rmtDeliveredBit) session->replyUnread = false;
                ok =
                    send(fd, MessageType::asyncStatusResponse, server.instrument().statusByte(), 0);
                break;
            case MessageType::asyncDeviceClear:
                // Set here and cleared by DeviceClearComplete on the synchronous channel.
                session->clearing = true;
                ok = send(fd, MessageType::asyncDeviceClearAcknowledge, 0, 0);
                break;
            case MessageType::fatalError:
                ok = false;
                break;
            case MessageType::error:
                break;
            default:
                ok = sendError(fd, hislip::ErrorCode::unrecognizedMessageType,
                               "unexpected message on the asynchronous channel");
        }
        // Any failed send, or a fatal error from the client, ends the channel.
        if (!ok) break;
    }
    session->asyncFd = kNoSocket;
}

}  // namespace

void serveHislipConnection(Server& server, SocketHandle fd) {
    // Leaves room in the buffer for the largest allowed message plus two headers.
    StreamReader reader(fd, server.instrument().maxMessageLength() + 2 * hislip::headerSize);
    hislip::Header header;
    std::string payload;
    // The first message may carry at most 256 payload bytes; a larger one gets Error 4 and the
    // next message is read in its place.
    if (!nextMessage(fd, reader, 256, header, payload)) return;
    if (header.messageType() == MessageType::initialize) {
        // The Initialize payload is passed on as the sub-address.
        serveSync(server, fd, reader, header, payload);
    } else if (header.messageType() == MessageType::asyncInitialize) {
        serveAsync(server, fd, reader, header);
    } else {
        // Any other first message is a fatal error, and the connection ends.
        sendFatal(fd, hislip::FatalCode::invalidInitialization, "expected Initialize");
    }
}

}  // namespace kestrova::sim
