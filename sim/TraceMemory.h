#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova::sim {

// A trace memory that clients fill and read back in binary and in text, for tests of block
// and number transfers:
//   TRACe:DATA <definite-length block>   stores the block's bytes
//   TRACe:DATA?                          the bytes as a definite-length block
//   TRACe:DATA:ASCii?                    the bytes as decimal numbers separated by commas
// It starts with the 256 byte values 0 to 255.
class TraceMemory {
  public:
    TraceMemory();
    // An empty string when the block was stored, else why it was refused.
    std::string store(std::string_view arguments, std::size_t maxLength);
    std::string block() const;
    std::string ascii() const;

  private:
    std::string data_;
};

}  // namespace kestrova::sim
