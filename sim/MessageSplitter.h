#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kestrova::sim {

// Finds where a program message ends in a byte stream without message boundaries (the raw
// SCPI socket): at the first LF that is neither inside a quoted string nor inside the data of
// a definite-length block argument. The data of a block is skipped, not scanned, so a
// megabyte block costs no per-byte work here. The splitter remembers how far it scanned, so
// feeding a growing buffer repeatedly is linear.
class MessageSplitter {
  public:
    // buffer holds the current message from its first byte. Returns the message length with
    // its LF once it is complete; nothing while more bytes are needed.
    std::optional<std::size_t> find(std::string_view buffer, std::size_t maxBlock);
    // Forget the scan state; call after taking a message out of the buffer.
    void reset();
    // True when the pending message declared a block larger than maxBlock.
    bool overlong() const { return overlong_; }

  private:
    std::size_t scanned_ = 0;
    char quote_ = 0;
    bool overlong_ = false;
};

}  // namespace kestrova::sim
