#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace kestrova {

class ContentSeal;
class Sha256;

// Reads a file as text the same way on every platform: a CR LF pair reads as one LF, a
// Ctrl-Z (0x1A) ends the file. Buffered and streaming; the file is never loaded whole. The
// raw bytes pass through one buffer of the reader's own, so that a hash can see every byte
// as it was read, whatever the text rules make of it.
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
    // Reads a stream that stays its owner's, from its start; false when it cannot be rewound.
    bool attach(std::FILE* file);
    void close();
    bool isOpen() const { return file_ != nullptr || memory_ != nullptr; }

    // From now on every raw byte read also goes into hash and seal (nullptr: none). They
    // must outlive the reading.
    void hashInto(Sha256* hash, ContentSeal* seal = nullptr) {
        hash_ = hash;
        seal_ = seal;
    }
    // Reads the raw bytes the text did not take (those after a Ctrl-Z, or after the point
    // where the caller stopped), so that the hash covers the whole file. False when reading
    // failed.
    bool readRest();
    // A read of the file failed (not merely ended).
    bool failed() const { return failed_; }

    // The next character (0..255), or kEnd at the end of the file.
    int get();

    // Reads up to maxChars characters into out by the rules of get(); fewer only at the end
    // of the file. For callers that stream large amounts.
    std::size_t read(char* out, std::size_t maxChars);

    // Reads at most maxChars - 1 characters, stopping after a LF, the way a line read into
    // a buffer of maxChars does. False when the file had nothing left to read.
    bool readLine(std::string& line, int maxChars);

  private:
    // Makes raw bytes available at pos_; false when the source has no more.
    bool refill();
    // The next raw byte without taking it, or -1 at the source's end.
    int peekRaw();
    void resetState();

    std::FILE* file_ = nullptr;
    bool ownsFile_ = false;
    const unsigned char* memory_ = nullptr;
    std::size_t memorySize_ = 0;
    std::size_t memoryPos_ = 0;

    std::vector<unsigned char> buffer_;
    const unsigned char* data_ = nullptr;  // the raw bytes at hand: buffer_ or memory
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    std::size_t ctrlZ_ = 0;  // where the first Ctrl-Z of the bytes at hand is, or len_
    bool sourceEnded_ = false;
    bool ended_ = false;  // the text ended (source end or Ctrl-Z)
    bool failed_ = false;
    Sha256* hash_ = nullptr;
    ContentSeal* seal_ = nullptr;
};

}  // namespace kestrova
