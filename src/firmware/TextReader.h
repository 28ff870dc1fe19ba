#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace kestrova {

// Reads a file as text the same way on every platform: a CR LF pair reads as one LF, a
// Ctrl-Z (0x1A) ends the file. Buffered and streaming; the file is never loaded whole.
class TextReader {
  public:
    static constexpr int kEnd = -1;

    TextReader() = default;
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    bool open(const std::string& path);
    // Reads from memory instead of a file (fuzzing, tests). The bytes must outlive the reader.
    bool openMemory(const void* data, std::size_t size);
    void close();
    bool isOpen() const { return file_ != nullptr; }

    // The next character (0..255), or kEnd at the end of the file.
    int get();

    // Reads up to maxChars characters into out by the rules of get(); fewer only at the end
    // of the file. For callers that stream large amounts.
    std::size_t read(char* out, std::size_t maxChars);

    // Reads at most maxChars - 1 characters, stopping after a LF, the way a line read into
    // a buffer of maxChars does. False when the file had nothing left to read.
    bool readLine(std::string& line, int maxChars);

  private:
    std::FILE* file_ = nullptr;
    bool ended_ = false;
};

}  // namespace kestrova
