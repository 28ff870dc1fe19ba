#include "firmware/TextReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "firmware/ContentSeal.h"
#include "firmware/Sha256.h"
#include "platform/FileOpen.h"

namespace kestrova {
namespace {
constexpr unsigned char kCtrlZ = 0x1A;
constexpr std::size_t kBufferBytes = 1 << 16;
}  // namespace

TextReader::~TextReader() {
    close();
}

void TextReader::resetState() {
    data_ = nullptr;
    pos_ = len_ = ctrlZ_ = 0;
    memoryPos_ = 0;
    sourceEnded_ = false;
    ended_ = false;
    failed_ = false;
}

bool TextReader::open(const std::string& path) {
    close();
    std::FILE* file = platform::openFile(path, "rb");
    if (!file) return false;
    // A folder opens for reading on Linux but has no text: it is not a file that can be read.
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode)) {
        std::fclose(file);
        return false;
    }
    // The reader has its own buffer: stdio's would only copy the bytes once more.
    std::setvbuf(file, nullptr, _IONBF, 0);
    file_ = file;
    ownsFile_ = true;
    buffer_.resize(kBufferBytes);
    return true;
}

bool TextReader::openMemory(const void* data, std::size_t size) {
    close();
    // Any non-null pointer does for no bytes.
    static const unsigned char kNothing = 0;
    memory_ = size == 0 ? &kNothing : static_cast<const unsigned char*>(data);
    memorySize_ = size;
    return true;
}

bool TextReader::attach(std::FILE* file) {
    close();
    if (!file || std::fseek(file, 0, SEEK_SET) != 0) return false;
    std::clearerr(file);
    file_ = file;
    ownsFile_ = false;
    buffer_.resize(kBufferBytes);
    return true;
}

void TextReader::close() {
    if (file_ && ownsFile_) std::fclose(file_);
    file_ = nullptr;
    ownsFile_ = false;
    memory_ = nullptr;
    memorySize_ = 0;
    hash_ = nullptr;
    seal_ = nullptr;
    resetState();
}

bool TextReader::refill() {
    if (pos_ < len_) return true;
    if (sourceEnded_) return false;
    pos_ = 0;
    len_ = 0;
    if (memory_) {
        // Memory is served in pieces of the file buffer's size, so that it meets the same
        // boundaries a file does.
        len_ = std::min(kBufferBytes, memorySize_ - memoryPos_);
        data_ = memory_ + memoryPos_;
        memoryPos_ += len_;
    } else if (file_) {
        len_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        data_ = buffer_.data();
        if (len_ == 0 && std::ferror(file_)) failed_ = true;
    }
    if (len_ == 0) {
        sourceEnded_ = true;
        return false;
    }
    if (hash_ && !hash_->update(data_, len_)) failed_ = true;
    if (seal_) seal_->update(data_, len_);
    const void* ctrlZ = std::memchr(data_, kCtrlZ, len_);
    ctrlZ_ =
        ctrlZ ? static_cast<std::size_t>(static_cast<const unsigned char*>(ctrlZ) - data_) : len_;
    return true;
}

int TextReader::peekRaw() {
    return refill() ? data_[pos_] : -1;
}

bool TextReader::readRest() {
    pos_ = len_;
    while (refill()) pos_ = len_;
    ended_ = true;
    return !failed_;
}

int TextReader::get() {
    if (ended_) return kEnd;
    if (!refill()) {
        ended_ = true;
        return kEnd;
    }
    const int c = data_[pos_++];
    if (c == kCtrlZ) {
        ended_ = true;
        return kEnd;
    }
    if (c == '\r' && peekRaw() == '\n') {
        ++pos_;
        return '\n';
    }
    return c;
}

std::size_t TextReader::read(char* out, std::size_t maxChars) {
    // The runs between the bytes that need a decision (CR, Ctrl-Z) are copied whole; memchr
    // finds the CRs, the Ctrl-Z of the bytes at hand was found when they came in.
    std::size_t n = 0;
    while (n < maxChars && !ended_) {
        if (!refill()) {
            ended_ = true;
            break;
        }
        if (pos_ == ctrlZ_) {
            ended_ = true;
            break;
        }
        const unsigned char* at = data_ + pos_;
        const std::size_t span = std::min(ctrlZ_ - pos_, maxChars - n);
        const void* cr = std::memchr(at, '\r', span);
        const std::size_t run =
            cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - at) : span;
        std::memcpy(out + n, at, run);
        n += run;
        pos_ += run;
        if (!cr) continue;
        // A CR: the pair CR LF reads as its LF, any other CR stays.
        ++pos_;
        if (peekRaw() == '\n') {
            ++pos_;
            out[n++] = '\n';
        } else {
            out[n++] = '\r';
        }
    }
    return n;
}

bool TextReader::readLine(std::string& line, int maxChars) {
    line.clear();
    while (static_cast<int>(line.size()) < maxChars - 1) {
        const int c = get();
        if (c == kEnd) break;
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !line.empty();
}

}  // namespace kestrova
