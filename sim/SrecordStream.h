#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::sim {

// Checks Motorola S-record text as it arrives in pieces that may split a line anywhere.
// Every record must be well formed with a valid checksum; nothing but blank lines may follow
// the end record (S7, S8 or S9).
class SrecordStream {
  public:
    static constexpr std::size_t maxLineLength = 520;  // S-records hold at most 255 bytes

    // False once a bad record was seen; error() tells which and why.
    bool feed(std::string_view text);
    // False unless the stream ended on a line boundary after an end record.
    bool finish();

    const std::string& error() const { return error_; }
    uint64_t dataBytes() const { return dataBytes_; }
    uint64_t records() const { return records_; }
    std::optional<uint32_t> lowestAddress() const { return lowestAddress_; }
    // The data of the first S0 record as text (the image's revision in Vantrel files).
    const std::optional<std::string>& headerText() const { return headerText_; }
    bool ended() const { return ended_; }

  private:
    bool checkLine(std::string_view line);
    bool fail(std::string text);

    std::string partial_;
    std::string error_;
    uint64_t dataBytes_ = 0;
    uint64_t records_ = 0;
    uint64_t lineNumber_ = 0;
    std::optional<uint32_t> lowestAddress_;
    std::optional<std::string> headerText_;
    bool ended_ = false;
    bool failed_ = false;
};

}  // namespace kestrova::sim
