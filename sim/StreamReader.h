#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "sim/Net.h"

namespace kestrova::sim {

// Buffered reading from a blocking socket in large pieces. The buffer grows to hold what the
// caller asks for, never beyond the bound given at construction.
class StreamReader {
  public:
    StreamReader(SocketHandle fd, std::size_t maxBuffered) : fd_(fd), max_(maxBuffered) {}

    std::span<const uint8_t> available() const { return {data_.get() + begin_, end_ - begin_}; }
    // Reads until at least count bytes are available; false at end of stream, on an error, or
    // when count exceeds the bound.
    bool fill(std::size_t count);
    void consume(std::size_t count) { begin_ += count; }
    // Consumes count bytes, buffered or still to come, without keeping them.
    bool discard(uint64_t count);

  private:
    SocketHandle fd_;
    std::size_t max_;
    std::unique_ptr<uint8_t[]> data_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace kestrova::sim
