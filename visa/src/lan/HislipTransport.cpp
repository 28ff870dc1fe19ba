#include "lan/HislipTransport.h"

#include <algorithm>
#include <cstring>

#include "FailureDetail.h"
#include "lan/HislipAsyncReader.h"

namespace vantrelvisa {

namespace hislip = kestrova::proto::hislip;
using hislip::MessageType;
using kestrova::proto::DecodeStatus;

namespace {

constexpr size_t kInputChunk = 64 * 1024;
constexpr char kVendorId[2] = {'V', 'T'};
constexpr uint8_t kRmtDeliveredBit = 0x01;

}  // namespace

// ---- HislipChannel ----

HislipChannel::HislipChannel(TcpStream stream) : stream_(std::move(stream)), input_(kInputChunk) {}

ViStatus HislipChannel::send(MessageType type, uint8_t controlCode, uint32_t parameter,
                             std::span<const uint8_t> payload, const Deadline& deadline) {
    hislip::Header header;
    header.type = static_cast<uint8_t>(type);
    header.controlCode = controlCode;
    header.parameter = parameter;
    header.payloadLength = payload.size();
    auto head = hislip::encodeHeader(header);
    ViStatus status = stream_.sendParts({head, payload}, deadline);
    // A message cut off half-way leaves the channel out of step for good.
    if (status != VI_SUCCESS) stream_.close();
    return status;
}

ViStatus HislipChannel::fill(const Deadline& deadline) {
    if (begin_ > 0 && begin_ == end_) begin_ = end_ = 0;
    if (end_ == input_.size()) {
        std::memmove(input_.data(), input_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    size_t got = 0;
    ViStatus status =
        stream_.receiveSome(input_.data() + end_, input_.size() - end_, deadline, got);
    if (status == VI_SUCCESS) end_ += got;
    return status;
}

ViStatus HislipChannel::nextHeader(const Deadline& deadline, hislip::Header& header) {
    while (end_ - begin_ < hislip::headerSize) {
        ViStatus status = fill(deadline);
        if (status != VI_SUCCESS) return status;
    }
    // Payloads are streamed to the caller, never held whole, so any length is safe here.
    auto decoded = hislip::decodeHeader(
        std::span<const uint8_t>(input_.data() + begin_, end_ - begin_), UINT64_MAX);
    if (decoded.status != DecodeStatus::complete) {
        // Lost synchronisation: nothing after this can be trusted.
        stream_.close();
        return VI_ERROR_IO;
    }
    begin_ += hislip::headerSize;
    header = decoded.header;
    payloadLeft_ = header.payloadLength;
    return VI_SUCCESS;
}

ViStatus HislipChannel::takePayload(uint8_t* out, size_t capacity, int stopAt,
                                    const Deadline& deadline, size_t& got) {
    got = 0;
    size_t want = static_cast<size_t>(std::min<uint64_t>(payloadLeft_, capacity));
    if (want == 0) return VI_SUCCESS;
    if (begin_ == end_) {
        // Large payloads go straight into the caller's buffer when nothing must be scanned.
        if (stopAt < 0 && want >= input_.size()) {
            ViStatus status = stream_.receiveSome(out, want, deadline, got);
            if (status == VI_SUCCESS) payloadLeft_ -= got;
            return status;
        }
        ViStatus status = fill(deadline);
        if (status != VI_SUCCESS) return status;
    }
    size_t take = std::min(want, end_ - begin_);
    const uint8_t* from = input_.data() + begin_;
    if (stopAt >= 0) {
        const void* hit = std::memchr(from, stopAt, take);
        if (hit) take = static_cast<size_t>(static_cast<const uint8_t*>(hit) - from) + 1;
    }
    std::memcpy(out, from, take);
    begin_ += take;
    payloadLeft_ -= take;
    got = take;
    return VI_SUCCESS;
}

ViStatus HislipChannel::skipPayload(const Deadline& deadline) {
    // Streamed through the channel's own buffer, whatever length the peer declared.
    for (bool first = true; payloadLeft_ > 0; first = false) {
        if (!first && deadline.expired()) return VI_ERROR_TMO;
        if (begin_ == end_) {
            ViStatus status = fill(deadline);
            if (status != VI_SUCCESS) return status;
        }
        size_t take = static_cast<size_t>(std::min<uint64_t>(payloadLeft_, end_ - begin_));
        begin_ += take;
        payloadLeft_ -= take;
    }
    return VI_SUCCESS;
}

void HislipChannel::forget() {
    begin_ = end_ = 0;
    payloadLeft_ = 0;
}

// ---- HislipTransport ----

namespace {

// Reads the next message of `channel` and requires it to be `type`; an Error or FatalError
// from the server, or anything else, fails the exchange.
ViStatus expectMessage(HislipChannel& channel, MessageType type, const Deadline& deadline,
                       hislip::Header& header) {
    ViStatus status = channel.nextHeader(deadline, header);
    if (status != VI_SUCCESS) return status;
    status = channel.skipPayload(deadline);
    if (status != VI_SUCCESS) return status;
    return header.messageType() == type ? VI_SUCCESS : VI_ERROR_IO;
}

}  // namespace

ViStatus HislipTransport::open(const ResourceName& name, const OpenSettings& settings,
                               const Deadline& deadline, std::unique_ptr<Transport>& transport) {
    TcpStream syncStream;
    const std::string step = "HiSLIP (port " + std::to_string(name.port) + ")";
    ViStatus status = syncStream.connect(name.host, name.port, deadline);
    if (status != VI_SUCCESS) {
        recordFailureStep(status, step + " synchronous channel");
        return status;
    }
    HislipChannel sync(std::move(syncStream));
    const std::string& subAddress = name.hislipSubAddress;
    status =
        sync.send(MessageType::initialize, 0,
                  hislip::initializeParameter(hislip::protocolVersion, kVendorId[0], kVendorId[1]),
                  std::span(reinterpret_cast<const uint8_t*>(subAddress.data()), subAddress.size()),
                  deadline);
    if (status != VI_SUCCESS) return status;
    hislip::Header header;
    status = expectMessage(sync, MessageType::initializeResponse, deadline, header);
    // A server that refuses the sub-address answers with an error instead.
    if (status == VI_ERROR_IO) return VI_ERROR_RSRC_NFOUND;
    if (status != VI_SUCCESS) {
        recordFailureStep(status, step, unansweredRequest(status, "Initialize", name.host));
        return status;
    }
    uint16_t sessionId = hislip::lowerHalf(header.parameter);

    TcpStream asyncStream;
    status = asyncStream.connect(name.host, name.port, deadline);
    if (status != VI_SUCCESS) {
        recordFailureStep(status, step + " asynchronous channel");
        return status;
    }
    HislipChannel async(std::move(asyncStream));
    status = async.send(MessageType::asyncInitialize, 0, sessionId, {}, deadline);
    if (status != VI_SUCCESS) return status;
    status = expectMessage(async, MessageType::asyncInitializeResponse, deadline, header);
    if (status != VI_SUCCESS) return status;

    auto offer = hislip::encodeSize(settings.hislipMaxMessageBytes);
    status = async.send(MessageType::asyncMaximumMessageSize, 0, 0, offer, deadline);
    if (status != VI_SUCCESS) return status;
    status = async.nextHeader(deadline, header);
    if (status != VI_SUCCESS) return status;
    if (header.messageType() != MessageType::asyncMaximumMessageSizeResponse ||
        header.payloadLength != 8)
        return VI_ERROR_IO;
    uint8_t sizeBytes[8];
    size_t got = 0;
    for (size_t done = 0; done < 8; done += got) {
        status = async.takePayload(sizeBytes + done, 8 - done, -1, deadline, got);
        if (status != VI_SUCCESS) return status;
    }
    uint64_t serverMax = 0;
    hislip::decodeSize(sizeBytes, serverMax);
    // The size counts the header; a server that names less than a header still gets bytes.
    uint64_t maxPayload = serverMax > hislip::headerSize ? serverMax - hislip::headerSize : 1;
    transport = std::make_unique<HislipTransport>(std::move(sync), std::move(async), maxPayload);
    return VI_SUCCESS;
}

HislipTransport::HislipTransport(HislipChannel sync, HislipChannel async, uint64_t maxPayload)
    : sync_(std::move(sync)), async_(std::move(async)), maxPayload_(maxPayload) {}

HislipTransport::~HislipTransport() {
    // The reader stops before the channel it reads goes away.
    asyncReader_.reset();
}

uint8_t HislipTransport::takeRmtDelivered() {
    uint8_t bit = rmtDelivered_ ? kRmtDeliveredBit : 0;
    rmtDelivered_ = false;
    return bit;
}

ViStatus HislipTransport::write(const uint8_t* data, size_t size, bool end,
                                const Deadline& deadline, size_t& written) {
    written = 0;
    // A new message makes the rest of an answer that is still being read worthless: it
    // answers an older message, and only the answer to what was sent last is kept. Its
    // remaining pieces may come with the unknown id; they are told apart from the new
    // answer until a message with an explicit id shows where the old answer ended.
    if (inMessage_ || replyOpen_) olderReplyOpen_ = true;
    if (inMessage_) messageAccepted_ = false;
    replyOpen_ = false;
    do {
        size_t piece = static_cast<size_t>(std::min<uint64_t>(size - written, maxPayload_));
        bool last = written + piece == size;
        MessageType type = (last && end) ? MessageType::dataEnd : MessageType::data;
        ViStatus status = sync_.send(type, takeRmtDelivered(), messageId_,
                                     std::span(data + written, piece), deadline);
        if (status != VI_SUCCESS) return status;
        lastSentId_ = messageId_;
        messageId_ = hislip::nextMessageId(messageId_);
        written += piece;
    } while (written < size);
    return VI_SUCCESS;
}

ViStatus HislipTransport::read(uint8_t* buffer, size_t capacity, const ReadSettings& settings,
                               const Deadline& deadline, size_t& count, ReadEnd& why) {
    count = 0;
    const int stopAt = settings.termCharEnabled ? settings.termChar : -1;
    // A server that keeps sending (stale or empty messages) never makes a receive wait, so
    // every round checks the deadline too.
    for (bool first = true; count < capacity; first = false) {
        if (!first && deadline.expired()) return VI_ERROR_TMO;
        if (!inMessage_) {
            hislip::Header header;
            ViStatus status = sync_.nextHeader(deadline, header);
            if (status != VI_SUCCESS) return status;
            switch (header.messageType()) {
                case MessageType::data:
                case MessageType::dataEnd:
                    inMessage_ = true;
                    messageEnds_ = header.messageType() == MessageType::dataEnd;
                    // Synchronized mode: only the answer to what was sent last is kept.
                    messageAccepted_ = acceptsDataMessage(header.parameter, messageEnds_);
                    break;
                case MessageType::fatalError:
                    sync_.stream().close();
                    async_.stream().close();
                    return VI_ERROR_CONN_LOST;
                case MessageType::error: {
                    ViStatus skipped = sync_.skipPayload(deadline);
                    return skipped == VI_SUCCESS ? VI_ERROR_IO : skipped;
                }
                default: {
                    // Interrupted and anything unexpected: drop it and go on. After
                    // Interrupted the server sends nothing more of an older answer.
                    if (header.messageType() == MessageType::interrupted) olderReplyOpen_ = false;
                    ViStatus skipped = sync_.skipPayload(deadline);
                    if (skipped != VI_SUCCESS) return skipped;
                    continue;
                }
            }
        }
        if (!messageAccepted_) {
            ViStatus skipped = sync_.skipPayload(deadline);
            if (skipped != VI_SUCCESS) return skipped;
            inMessage_ = false;
            continue;
        }
        size_t got = 0;
        ViStatus status =
            sync_.takePayload(buffer + count, capacity - count, stopAt, deadline, got);
        if (status != VI_SUCCESS) return status;
        count += got;
        bool termCharHit = stopAt >= 0 && got > 0 && buffer[count - 1] == stopAt;
        if (sync_.payloadLeft() == 0) {
            inMessage_ = false;
            replyOpen_ = !messageEnds_;
            if (messageEnds_) {
                rmtDelivered_ = true;
                why = ReadEnd::end;
                return VI_SUCCESS;
            }
        }
        if (termCharHit) {
            why = ReadEnd::termChar;
            return VI_SUCCESS;
        }
    }
    why = ReadEnd::maxCount;
    return VI_SUCCESS;
}

bool HislipTransport::acceptsDataMessage(uint32_t id, bool ends) {
    if (id == lastSentId_) {
        olderReplyOpen_ = false;
        return true;
    }
    if (id == hislip::unknownMessageId) return !ends && !olderReplyOpen_;
    // An older answer; its last message closes it.
    if (ends) olderReplyOpen_ = false;
    return false;
}

void HislipTransport::forgetStaleAsyncReplies() {
    if (asyncReader_) asyncReader_->forgetReplies();
}

ViStatus HislipTransport::awaitAsync(MessageType type, const Deadline& deadline,
                                     hislip::Header& header) {
    // Once service requests are listened for, the reader owns the channel's input.
    if (asyncReader_) return asyncReader_->await(type, deadline, header);
    for (bool first = true;; first = false) {
        if (!first && deadline.expired()) return VI_ERROR_TMO;
        ViStatus status = async_.nextHeader(deadline, header);
        if (status != VI_SUCCESS) return status;
        status = async_.skipPayload(deadline);
        if (status != VI_SUCCESS) return status;
        if (header.messageType() == type) return VI_SUCCESS;
        if (header.messageType() == MessageType::fatalError) return VI_ERROR_CONN_LOST;
        // Service requests nobody listens for and the like carry nothing needed here.
    }
}

ViStatus HislipTransport::startServiceRequests(std::function<void()> notify, const Deadline&) {
    if (!async_.stream().isOpen()) return VI_ERROR_CONN_LOST;
    if (!asyncReader_)
        asyncReader_ = std::make_unique<HislipAsyncReader>(async_, std::move(notify));
    return VI_SUCCESS;
}

ViStatus HislipTransport::clear(const Deadline& deadline) {
    forgetStaleAsyncReplies();
    ViStatus status = async_.send(MessageType::asyncDeviceClear, 0, 0, {}, deadline);
    if (status != VI_SUCCESS) return status;
    hislip::Header header;
    status = awaitAsync(MessageType::asyncDeviceClearAcknowledge, deadline, header);
    if (status != VI_SUCCESS) return status;
    // Ask only for the synchronized mode, whatever the server prefers.
    status = sync_.send(MessageType::deviceClearComplete, 0, 0, {}, deadline);
    if (status != VI_SUCCESS) return status;
    inMessage_ = false;
    for (bool first = true;; first = false) {
        if (!first && deadline.expired()) return VI_ERROR_TMO;
        if (sync_.payloadLeft() > 0) {
            status = sync_.skipPayload(deadline);
            if (status != VI_SUCCESS) return status;
        }
        status = sync_.nextHeader(deadline, header);
        if (status != VI_SUCCESS) return status;
        status = sync_.skipPayload(deadline);
        if (status != VI_SUCCESS) return status;
        if (header.messageType() == MessageType::deviceClearAcknowledge) break;
        if (header.messageType() == MessageType::fatalError) return VI_ERROR_CONN_LOST;
    }
    messageId_ = hislip::firstMessageId;
    lastSentId_ = hislip::statusQueryIdAfterInit;
    rmtDelivered_ = false;
    replyOpen_ = olderReplyOpen_ = false;
    return VI_SUCCESS;
}

ViStatus HislipTransport::readStatusByte(uint16_t& statusByte, const Deadline& deadline) {
    forgetStaleAsyncReplies();
    ViStatus status =
        async_.send(MessageType::asyncStatusQuery, takeRmtDelivered(), lastSentId_, {}, deadline);
    if (status != VI_SUCCESS) return status;
    hislip::Header header;
    status = awaitAsync(MessageType::asyncStatusResponse, deadline, header);
    if (status != VI_SUCCESS) return status;
    statusByte = header.controlCode;
    return VI_SUCCESS;
}

ViStatus HislipTransport::trigger(const Deadline& deadline) {
    ViStatus status =
        sync_.send(MessageType::trigger, takeRmtDelivered(), messageId_, {}, deadline);
    if (status != VI_SUCCESS) return status;
    lastSentId_ = messageId_;
    messageId_ = hislip::nextMessageId(messageId_);
    return VI_SUCCESS;
}

// The server answers a lock request when the lock is granted or the time it was given has
// passed; the answer is awaited a little past that.
constexpr auto kLockReplyGrace = std::chrono::milliseconds(1000);

ViStatus HislipTransport::lock(ViAccessMode type, const std::string& key,
                               const Deadline& deadline) {
    const std::string_view name = type == VI_SHARED_LOCK ? std::string_view(key) : "";
    forgetStaleAsyncReplies();
    ViStatus status = async_.send(
        MessageType::asyncLock, hislip::lockRequest, deadline.remainingMilliseconds(),
        std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()), deadline);
    if (status != VI_SUCCESS) return status;
    hislip::Header header;
    status =
        awaitAsync(MessageType::asyncLockResponse, deadline.extendedBy(kLockReplyGrace), header);
    if (status != VI_SUCCESS) return status;
    switch (header.controlCode) {
        case hislip::lockSuccess:
            return VI_SUCCESS;
        case hislip::lockFailure:
            return VI_ERROR_RSRC_LOCKED;
        default:
            return VI_ERROR_IO;
    }
}

ViStatus HislipTransport::gpibControlRen(uint16_t mode, const Deadline& deadline) {
    forgetStaleAsyncReplies();
    // The parameter names the last message sent, so that the server acts after it.
    ViStatus status = async_.send(MessageType::asyncRemoteLocalControl, static_cast<uint8_t>(mode),
                                  lastSentId_, {}, deadline);
    if (status != VI_SUCCESS) return status;
    hislip::Header header;
    return awaitAsync(MessageType::asyncRemoteLocalResponse, deadline, header);
}

ViStatus HislipTransport::unlock(ViAccessMode, const Deadline& deadline) {
    // The server releases the exclusive lock first, as the caller does; the parameter lets
    // it finish what was sent before.
    forgetStaleAsyncReplies();
    ViStatus status =
        async_.send(MessageType::asyncLock, hislip::lockRelease, lastSentId_, {}, deadline);
    if (status != VI_SUCCESS) return status;
    hislip::Header header;
    status = awaitAsync(MessageType::asyncLockResponse, deadline, header);
    if (status != VI_SUCCESS) return status;
    return header.controlCode == hislip::lockReleasedExclusive ||
                   header.controlCode == hislip::lockReleasedShared
               ? VI_SUCCESS
               : VI_ERROR_SESN_NLOCKED;
}

ViStatus HislipTransport::close(const Deadline&) {
    asyncReader_.reset();
    sync_.stream().close();
    async_.stream().close();
    return VI_SUCCESS;
}

}  // namespace vantrelvisa
