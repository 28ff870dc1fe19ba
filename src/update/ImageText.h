#pragma once

#include <cstdint>
#include <string>

#include "firmware/TextReader.h"

namespace kestrova {

// The image part of a firmware file, read as text one character at a time. The file is
// streamed through a buffer, never loaded whole.
class ImageText {
  public:
    static constexpr int kEnd = TextReader::kEnd;

    bool open(const std::string& path) { return reader_.open(path); }

    // Skips the header: lines reads of at most maxChars - 1 characters each, up to and
    // including a LF, as a line buffer of maxChars characters would take them.
    void skipHeader(int lines, std::int64_t maxChars);

    // The next character, or kEnd at the end of the text. A byte 0xFF ends the image as well,
    // both when counting and when sending, so that the count and the blocks always agree.
    int get();

  private:
    TextReader reader_;
    bool ended_ = false;
};

}  // namespace kestrova
