#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/AddressRanges.h"
#include "firmware/FirmwareHeader.h"
#include "proto/Srecord.h"

namespace kestrova {

// The first thing wrong with an image. line is the line of the file; 0 when the fault is
// not on one line (the image as a whole disagrees with the header).
struct ImageFault {
    std::int64_t line = 0;
    std::string text;
};

// What the check of an image found.
struct ImageReport {
    std::array<std::uint64_t, 10> records{};  // well-formed records of each type, S0 to S9
    std::uint64_t dataBytes = 0;              // data bytes of the S1, S2 and S3 records
    std::vector<AddressRange> ranges;         // the addresses written, ascending, joined
    std::optional<std::string> s0Text;        // the data of the first S0 record
    std::int64_t firstLine = 1;               // the line of the file on which the image starts
    std::optional<ImageFault> fault;
    std::vector<std::string> warnings;

    bool passed() const { return !fault; }
};

// The most separate address ranges an image may write. Firmware images write a handful;
// the limit keeps the memory of the check small for any file.
inline constexpr std::size_t kMaxImageRanges = 65536;

// Checks the image part of a firmware file as Motorola S-records, fed as text (LF line ends)
// in pieces that may split a line anywhere; memory does not grow with the image. Every line
// is a well-formed record (type S0-S3 or S5-S9, hexadecimal digits in pairs, the byte count
// matching the line, the checksum) or blank, blanks and tabs at its end allowed; exactly one
// termination record (S7, S8, S9) comes last, no record after it (other text or NUL bytes
// after it are a warning); a count record (S5, S6) matches the data records before it; no
// two data records write the same address. The check goes on after the first fault, so
// that the counts cover the whole image, but only the first fault is kept.
class ImageCheck {
  public:
    explicit ImageCheck(std::int64_t firstLine = 1);

    void feed(std::string_view text);
    // Ends the image (a last line without LF counts) and compares it with the header: the
    // S0 text with imagerev, and for tarvik the data bytes with imagesize; a difference is a
    // warning either way (imagesize goes into the start command unchanged, and what a unit
    // counts in it is the unit's affair).
    void finish(const FirmwareHeader& header);

    // The characters fed so far, and the longest line among them (LF included; a last line
    // without LF counts as well).
    std::int64_t chars() const { return chars_; }
    std::int64_t longestLine() const { return std::max(longestLine_, lineChars_); }
    // The line of the file that the next character fed belongs to.
    std::int64_t currentLine() const { return line_; }
    void warn(std::string text) { report_.warnings.push_back(std::move(text)); }
    const ImageReport& report() const { return report_; }

  private:
    void checkLine(std::string_view line);
    void checkRecordLine(std::string_view line);
    void fault(std::int64_t line, std::string text);

    ImageReport report_;
    AddressRanges ranges_{kMaxImageRanges};
    proto::Srecord record_;  // one record's bytes, kept so that no line clears a new one
    std::int64_t chars_ = 0;
    std::int64_t lineChars_ = 0;  // of the current line so far
    std::int64_t longestLine_ = 0;
    std::string partial_;    // the start of a line split between pieces
    bool overlong_ = false;  // the current line is too long; the rest of it is skipped
    std::int64_t line_;
    std::uint64_t dataRecords_ = 0;
    bool terminated_ = false;
    bool trailerNoted_ = false;
};

// An address as at least 8 upper-case hexadecimal digits, the way imageaddress is written.
std::string hexAddress(std::uint64_t address);

// "line 17: record checksum is wrong", or the text alone for a fault on no line.
std::string describeImageFault(const ImageFault& fault);

}  // namespace kestrova
