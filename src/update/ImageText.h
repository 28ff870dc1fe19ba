#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/TextReader.h"

namespace kestrova {

// The image part of a firmware file, read as text (TextReader's rules) through a buffer of
// fixed size: the file is streamed, never loaded whole, and memory does not grow with it.
// A byte 0xFF ends the image as well, both when counting and when sending, so that the
// counts and the blocks always agree.
class ImageText {
  public:
    static constexpr int kEnd = TextReader::kEnd;

    bool open(const std::string& path);
    // Reads from a reader that stays its owner's, from where it stands (the header already
    // skipped). The reader must outlive this object's reading.
    void attach(TextReader& reader);

    // Skips the header: the `lines` line pieces that the header reader counted in its
    // headerlength, whatever block size the transfer uses. Must come before any other read.
    void skipHeader(int lines);

    // Appends up to count characters to out; returns how many (fewer only at the end).
    std::size_t take(std::string& out, std::size_t count);
    // Appends the characters up to and including the next LF; false when the image ended
    // before a LF.
    bool takeLine(std::string& out);
    // Counts the remaining characters and the longest line (LF included). A last line
    // without LF is measured as well: a block carries it whole all the same.
    void countRest(std::int64_t& chars, std::int64_t& longestLine);
    // True when no character is left.
    bool atEnd() { return !fill(); }

  private:
    // Makes characters available; false at the end of the image.
    bool fill();
    void resetBuffer();

    TextReader own_;
    TextReader* reader_ = &own_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool ended_ = false;
};

}  // namespace kestrova
