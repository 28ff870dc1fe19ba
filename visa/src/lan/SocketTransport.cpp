#include "lan/SocketTransport.h"

#include <algorithm>
#include <cstring>

namespace vantrelvisa {
namespace {
constexpr size_t kReceiveChunk = 64 * 1024;
}

ViStatus SocketTransport::open(const ResourceName& name, const OpenSettings&,
                               const Deadline& deadline, std::unique_ptr<Transport>& transport) {
    TcpStream stream;
    ViStatus status = stream.connect(name.host, name.port, deadline);
    if (status != VI_SUCCESS) return status;
    transport = std::make_unique<SocketTransport>(std::move(stream));
    return VI_SUCCESS;
}

SocketTransport::SocketTransport(TcpStream stream)
    : stream_(std::move(stream)), pending_(kReceiveChunk) {}

ViStatus SocketTransport::write(const uint8_t* data, size_t size, bool, const Deadline& deadline,
                                size_t& written) {
    written = 0;
    ViStatus status = dropRestOfMessage(deadline);
    if (status != VI_SUCCESS) return status;
    return stream_.sendAll(data, size, deadline, written);
}

ViStatus SocketTransport::dropRestOfMessage(const Deadline& deadline) {
    // A reply that was read only in part would otherwise answer the next query. Its rest is
    // dropped up to its terminator; bytes after the terminator are kept. A terminator that
    // does not come in time ends the attempt: the write fails and the next one starts afresh.
    for (bool first = true; midMessage_; first = false) {
        ViStatus status = VI_SUCCESS;
        if (!first && deadline.expired()) status = VI_ERROR_TMO;
        if (status == VI_SUCCESS && begin_ == end_) {
            begin_ = end_ = 0;
            size_t got = 0;
            status = stream_.receiveSome(pending_.data(), pending_.size(), deadline, got);
            end_ = got;
        }
        if (status != VI_SUCCESS) {
            midMessage_ = false;
            return status;
        }
        const uint8_t* from = pending_.data() + begin_;
        const void* hit = std::memchr(from, messageEnd_, end_ - begin_);
        if (hit) {
            begin_ += static_cast<size_t>(static_cast<const uint8_t*>(hit) - from) + 1;
            midMessage_ = false;
        } else {
            begin_ = end_;
        }
    }
    return VI_SUCCESS;
}

ViStatus SocketTransport::read(uint8_t* buffer, size_t capacity, const ReadSettings& settings,
                               const Deadline& deadline, size_t& count, ReadEnd& why) {
    ViStatus status = readUntilEnd(buffer, capacity, settings, deadline, count, why);
    // Only a read that filled the caller's buffer leaves a reply known to go on. One that
    // timed out is taken as the device's whole answer: no later write waits for its end.
    midMessage_ = status == VI_SUCCESS && why == ReadEnd::maxCount;
    return status;
}

ViStatus SocketTransport::readUntilEnd(uint8_t* buffer, size_t capacity,
                                       const ReadSettings& settings, const Deadline& deadline,
                                       size_t& count, ReadEnd& why) {
    count = 0;
    const uint8_t stop = settings.termCharEnabled ? settings.termChar : uint8_t{'\n'};
    messageEnd_ = stop;
    // A peer that streams without a terminator never makes a receive wait: the deadline is
    // checked on every round.
    for (bool first = true; count < capacity; first = false) {
        if (!first && deadline.expired()) return VI_ERROR_TMO;
        if (begin_ == end_) {
            begin_ = end_ = 0;
            size_t got = 0;
            ViStatus status = stream_.receiveSome(pending_.data(), pending_.size(), deadline, got);
            if (status != VI_SUCCESS) return status;
            end_ = got;
        }
        size_t available = std::min(end_ - begin_, capacity - count);
        const uint8_t* from = pending_.data() + begin_;
        const void* hit = std::memchr(from, stop, available);
        size_t take =
            hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - from) + 1 : available;
        std::memcpy(buffer + count, from, take);
        count += take;
        begin_ += take;
        if (hit) {
            why = settings.termCharEnabled ? ReadEnd::termChar : ReadEnd::end;
            return VI_SUCCESS;
        }
    }
    why = ReadEnd::maxCount;
    return VI_SUCCESS;
}

ViStatus SocketTransport::clear(const Deadline&) {
    // A raw socket has no device clear; forget what has arrived and is still arriving.
    begin_ = end_ = 0;
    midMessage_ = false;
    while (stream_.readable()) {
        size_t got = 0;
        if (stream_.receiveSome(pending_.data(), pending_.size(), Deadline::after({}), got) !=
            VI_SUCCESS)
            break;
    }
    begin_ = end_ = 0;
    return VI_SUCCESS;
}

ViStatus SocketTransport::close(const Deadline&) {
    stream_.close();
    return VI_SUCCESS;
}

}  // namespace vantrelvisa
