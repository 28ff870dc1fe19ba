/*
 * Checks the S-record part of a firmware file as it streams in. feed() cuts pieces of any size
 * into lines. It holds a split line in partial_ and skips a line longer than one record, then
 * passes each complete line to checkLine. checkLine trims the line end and sorts text after the
 * termination record from records. checkRecordLine decodes each record into the reused record_ and
 * counts it. It also tracks the written addresses in ranges_ and the data-record count for S5/S6.
 * finish() must follow the last feed(): it checks an unended last line, requires a terminator,
 * copies the joined ranges and compares S0 and data bytes with the header as warnings.
 */
#include "firmware/ImageCheck.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/TextCompare.h"

namespace kestrova {
namespace {

// The text as it can be shown: bytes outside printable ASCII as \xNN.
std::string printable(std::string_view text) {
    std::string shown;
    for (const unsigned char c : text) {
        // The test is on an unsigned char, so DEL (0x7F) and every byte from 0x80 up are escaped
        // as well. For example, the byte 0x0A shows as the four characters \x0A.
        if (c >= 0x20 && c < 0x7f) {
            shown.push_back(static_cast<char>(c));
        } else {
            // Eight chars hold the five of \xNN and its NUL, and %02X of a value up to 255 never
            // needs more.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            shown += escape;
        }
    }
    return shown;
}

// The S0 text without the NULs and blanks that tools pad it with.
std::string_view trimmedRevision(std::string_view text) {
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.remove_suffix(1);
    // The result is a view into the text it trims, so the S0 string must outlive it.
    return text;
}

// imagesize as a number of bytes, when it is a decimal number.
std::optional<std::uint64_t> decimalSize(const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // For example, "4096" gives 4096. "4096 " and "12K" fail because at stops before the end, "+5"
    // fails because from_chars takes no plus sign, and a value beyond 2^64-1 fails with
    // result_out_of_range.
    if (text.empty() || error != std::errc() || at != end) return std::nullopt;
    return value;
}

}  // namespace

// line_ starts at firstLine so that faults name lines of the whole file, not of the image alone.
ImageCheck::ImageCheck(std::int64_t firstLine) : line_(firstLine) {
    report_.firstLine = firstLine;
}

void ImageCheck::fault(std::int64_t line, std::string text) {
    // Any later fault is dropped, so the order of the checks decides which one the report names.
    if (!report_.fault) report_.fault = ImageFault{line, std::move(text)};
}

void ImageCheck::feed(std::string_view text) {
    // A line may hold a record and a CR left over from a lone CR before its LF.
    constexpr std::size_t kMaxLine = proto::kSrecordMaxChars + 1;
    // chars_ counts every character fed, including those of overlong lines that are skipped.
    chars_ += static_cast<std::int64_t>(text.size());
    while (!text.empty()) {
        // Each pass of the loop takes one LF-ended line, or else the tail without an LF, which
        // waits for the next piece.
        const void* lf = std::memchr(text.data(), '\n', text.size());
        const std::size_t length =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
        if (lf) {
            // The length includes the LF and the parts of the line from earlier pieces: 40
            // characters in one piece, then 30 and an LF in the next, make 71.
            longestLine_ =
                std::max(longestLine_, lineChars_ + static_cast<std::int64_t>(length) + 1);
            lineChars_ = 0;
        } else {
            lineChars_ += static_cast<std::int64_t>(length);
        }
        // This fires at most once per line, because once overlong_ is set the test is skipped. The
        // fault names the line where it began, and the rest of the line up to its LF is skipped
        // rather than decoded.
        if (!overlong_ && partial_.size() + length > kMaxLine) {
            fault(line_,
                  "line longer than " + std::to_string(proto::kSrecordMaxChars) + " characters");
            overlong_ = true;
            partial_.clear();
        }
        if (!lf) {
            // The unended tail waits in partial_ for the next piece or for finish().
            if (!overlong_) partial_.append(text);
            return;
        }
        if (!overlong_) {
            // A line lying wholly inside this piece is checked in place, without a copy.
            if (partial_.empty()) {
                checkLine(text.substr(0, length));
            } else {
                partial_.append(text.substr(0, length));
                checkLine(partial_);
                partial_.clear();
            }
        }
        // The LF ends any skipping, so the next line is checked normally.
        overlong_ = false;
        ++line_;
        // This drops the line and its LF; a piece ending right after an LF leaves text empty and
        // ends the loop.
        text.remove_prefix(length + 1);
    }
}

void ImageCheck::checkLine(std::string_view line) {
    // A CR left over from a lone CR before the LF, and blanks or tabs that editors leave at
    // the end of a line, do not make a record unreadable.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
    }
    if (line.empty()) return;  // blank lines may stand anywhere
    if (terminated_) {
        // A record after the end is a damaged image; other text (a build tool's trailer,
        // NUL padding) is not part of any record and only noted.
        if (proto::decodeSrecord(line, record_) == proto::SrecordFault::none) {
            fault(line_, "record after the termination record");
        } else if (!trailerNoted_) {
            // Only one warning is given, however many such lines follow.
            trailerNoted_ = true;
            warn("line " + std::to_string(line_) +
                 " and what follows it after the termination record are not S-records; they "
                 "are sent with the image all the same");
        }
        return;
    }
    checkRecordLine(line);
}

void ImageCheck::checkRecordLine(std::string_view line) {
    proto::Srecord& record = record_;
    const proto::SrecordFault decoded = proto::decodeSrecord(line, record);
    if (decoded != proto::SrecordFault::none) {
        // An undecodable line is not counted and does not change the termination state.
        fault(line_, proto::srecordFaultText(decoded, line));
        return;
    }
    // A record is counted only after a successful decode, so records holds well-formed records
    // only.
    ++report_.records[static_cast<std::size_t>(record.type)];
    switch (record.type) {
        case 0:
            // Only the first S0 record's data is kept; a later S0 is counted, but its text is
            // ignored.
            if (!report_.s0Text) {
                report_.s0Text =
                    std::string(reinterpret_cast<const char*>(record.data()), record.dataSize);
            }
            break;
        case 1:
        case 2:
        case 3: {
            // This is the number that a later S5 or S6 is compared with.
            ++dataRecords_;
            report_.dataBytes += record.dataSize;
            std::uint64_t twice = 0;
            // twice is set to the first address written again, and it is read only when an overlap
            // is reported.
            switch (ranges_.add(record.address, record.dataSize, twice)) {
                case AddressRanges::Outcome::added:
                    break;
                case AddressRanges::Outcome::overlaps:
                    fault(line_, "address " + hexAddress(twice) +
                                     " is written a second time (a duplicated or overlapping "
                                     "record)");
                    break;
                case AddressRanges::Outcome::tooManyRanges:
                    fault(line_, "the image writes more than " + std::to_string(kMaxImageRanges) +
                                     " separate address ranges");
                    break;
            }
            break;
        }
        case 5:
        case 6:
            // The address field of S5 and S6 holds the count. For example, three data records
            // followed by an S5 saying 3 pass, while an S5 saying 4 faults. A second count record
            // is compared with all data records before it, not only those since the first.
            if (record.address != dataRecords_) {
                fault(line_, "the count record says " + std::to_string(record.address) +
                                 " data records, but " + std::to_string(dataRecords_) +
                                 " come before it");
            }
            break;
        default:  // 7, 8, 9
            // A second terminator after this one is caught by checkLine as a record after the end.
            terminated_ = true;
            break;
    }
}

void ImageCheck::finish(const FirmwareHeader& header) {
    // A last line without an LF is checked as a line, and line_ moves past it.
    if (!partial_.empty()) {
        checkLine(partial_);
        partial_.clear();
        ++line_;
    }
    // This clears any skip state left by an overlong last line.
    overlong_ = false;
    // The fault names the line just past the last line of the image.
    if (!terminated_) fault(line_, "the image has no termination record (S7, S8 or S9)");
    report_.ranges = ranges_.list();

    // An empty imagerev, or an S0 that is all NULs and blanks, skips the comparison.
    if (report_.s0Text && !header.imagerev.empty()) {
        const std::string_view revision = trimmedRevision(*report_.s0Text);
        // printable keeps control bytes in the S0 data readable in the warning.
        if (!revision.empty() && revision != header.imagerev) {
            warn("the S0 record says \"" + printable(revision) + "\", imagerev says \"" +
                 header.imagerev + "\"");
        }
    }
    // Only for the tarvik update method, matched regardless of case, is imagesize compared with
    // the data bytes.
    if (equalsIgnoringCase(header.updatemethod, "tarvik")) {
        if (const auto size = decimalSize(header.imagesize)) {
            if (*size != report_.dataBytes) {
                warn("the image holds " + std::to_string(report_.dataBytes) +
                     " data bytes, imagesize says " + header.imagesize +
                     "; imagesize is sent to the unit as it is written");
            }
        } else {
            // An imagesize that is not a decimal number is itself only a warning, not a fault.
            warn("imagesize \"" + header.imagesize +
                 "\" is not a decimal number; the data bytes were not compared with it");
        }
    }
}

std::string hexAddress(std::uint64_t address) {
    char text[24];
    // %08 pads to at least eight digits, and a wider address prints in full (at most 16 digits),
    // which fits the 24 chars.
    std::snprintf(text, sizeof text, "%08" PRIX64, address);
    return text;
}

std::string describeImageFault(const ImageFault& fault) {
    // A line of 0 or below marks a fault about the image as a whole, so it is shown without a line
    // prefix.
    if (fault.line <= 0) return fault.text;
    return "line " + std::to_string(fault.line) + ": " + fault.text;
}

}  // namespace kestrova
