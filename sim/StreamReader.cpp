/*
 * Keeps unread bytes between begin_ and end_ in one heap buffer. fill grows or compacts that
 * buffer and reads from the socket until enough bytes are held. consume and discard advance
 * begin_, and discard refills the buffer whenever it runs empty.
 */
#include "sim/StreamReader.h"

#include <algorithm>
#include <cstring>

#include "sim/Socket.h"

namespace kestrova::sim {
namespace {

constexpr std::size_t minimumRead = 256 * 1024;

}  // namespace

bool StreamReader::fill(std::size_t count) {
    if (count > max_) return false;
    while (end_ - begin_ < count) {
        const std::size_t held = end_ - begin_;
        // Reads at least minimumRead ahead, but never past max_. Example: count 10 with nothing
        // held and max_ 1 MiB gives 256 KiB.
        const std::size_t wanted = std::min(max_, std::max(count, held + minimumRead));
        if (capacity_ < wanted) {
            auto bigger = std::make_unique_for_overwrite<uint8_t[]>(wanted);
            if (held) std::memcpy(bigger.get(), data_.get() + begin_, held);
            data_ = std::move(bigger);
            capacity_ = wanted;
            begin_ = 0;
            end_ = held;
        } else if (begin_ > 0 && (capacity_ - end_ < minimumRead || capacity_ - begin_ < count)) {
            if (held) std::memmove(data_.get(), data_.get() + begin_, held);
            begin_ = 0;
            end_ = held;
        }
        const long got = receiveSome(fd_, data_.get() + end_, capacity_ - end_);
        // 0 is end of stream and a negative value is an error; either way the bytes already held
        // stay in the buffer.
        if (got <= 0) return false;
        end_ += static_cast<std::size_t>(got);
    }
    return true;
}

bool StreamReader::discard(uint64_t count) {
    while (count > 0) {
        // The socket is read only once the buffered bytes are used up, and then asking for a
        // single byte is enough.
        if (end_ == begin_ && !fill(1)) return false;
        const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(count, end_ - begin_));
        begin_ += take;
        count -= take;
    }
    return true;
}

}  // namespace kestrova::sim
