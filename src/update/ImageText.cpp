/*
 * Buffers text from a reader in chunks of 65536 characters, either from a file it opens itself or
 * from an attached reader, and hands it out by count, by line, or as totals. Reading stops for
 * good at a short read or at the first 0xFF byte, which is taken as the end of the text.
 */
#include "update/ImageText.h"

#include <algorithm>
#include <cstring>

#include "firmware/FirmwareHeaderReader.h"

namespace kestrova {
namespace {
constexpr std::size_t kBufferChars = 1 << 16;
}

// Both open and attach call this, so a new source never sees leftover characters or a stale end
// flag.
void ImageText::resetBuffer() {
    pos_ = len_ = 0;
    ended_ = false;
    buffer_.resize(kBufferChars);
}

bool ImageText::open(const std::string& path) {
    resetBuffer();
    reader_ = &own_;
    return own_.open(path);
}

void ImageText::attach(TextReader& reader) {
    resetBuffer();
    // The owned reader is closed so that from now on only the attached one is read.
    own_.close();
    reader_ = &reader;
}

void ImageText::skipHeader(int lines) {
    skipHeaderLines(*reader_, lines);
}

// Refills only when the buffer is used up, and returns false once the source has ended and nothing
// is left.
bool ImageText::fill() {
    if (pos_ < len_) return true;
    if (ended_) return false;
    pos_ = 0;
    len_ = reader_->read(buffer_.data(), buffer_.size());
    // A read shorter than the buffer marks the end, so no further read is made.
    if (len_ < buffer_.size()) ended_ = true;
    // Characters from the first 0xFF byte on are dropped.
    if (const void* ff = std::memchr(buffer_.data(), 0xFF, len_)) {
        len_ = static_cast<std::size_t>(static_cast<const char*>(ff) - buffer_.data());
        ended_ = true;
    }
    return len_ > 0;
}

std::size_t ImageText::take(std::string& out, std::size_t count) {
    std::size_t taken = 0;
    while (taken < count && fill()) {
        const std::size_t n = std::min(count - taken, len_ - pos_);
        out.append(buffer_.data() + pos_, n);
        pos_ += n;
        taken += n;
    }
    return taken;
}

// Appends up to and including the next newline, across refills; false when the text ends first,
// with any unterminated tail still appended.
bool ImageText::takeLine(std::string& out) {
    while (fill()) {
        const char* start = buffer_.data() + pos_;
        const std::size_t available = len_ - pos_;
        const void* lf = std::memchr(start, '\n', available);
        const std::size_t n =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1 : available;
        out.append(start, n);
        pos_ += n;
        if (lf) return true;
    }
    return false;
}

// Consumes the rest of the text; line lengths include their newline, and a final unterminated line
// counts without one, so "ab\nc" gives 4 and 3.
void ImageText::countRest(std::int64_t& chars, std::int64_t& longestLine) {
    chars = 0;
    longestLine = 0;
    std::int64_t lineLength = 0;
    while (fill()) {
        const char* start = buffer_.data() + pos_;
        const char* end = buffer_.data() + len_;
        chars += end - start;
        for (const char* at = start; at < end;) {
            const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
            if (!lf) {
                lineLength += end - at;
                break;
            }
            const char* next = static_cast<const char*>(lf) + 1;
            longestLine = std::max(longestLine, lineLength + (next - at));
            lineLength = 0;
            at = next;
        }
        pos_ = len_;
    }
    longestLine = std::max(longestLine, lineLength);
}

}  // namespace kestrova
