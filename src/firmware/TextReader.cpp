#include "firmware/TextReader.h"

#include <sys/stat.h>

#include <cstring>

#include "firmware/MemoryStream.h"
#include "platform/FileOpen.h"

namespace kestrova {
namespace {
constexpr int kCtrlZ = 0x1A;
constexpr std::size_t kBufferBytes = 1 << 16;

// getc without the stream's lock: the reader is used by one thread.
int getcUnlocked(std::FILE* file) {
#ifdef _WIN32
    return _getc_nolock(file);
#else
    return getc_unlocked(file);
#endif
}
}  // namespace

TextReader::~TextReader() {
    close();
}

bool TextReader::open(const std::string& path) {
    close();
    file_ = platform::openFile(path, "rb");
    if (!file_) return false;
    // A folder opens for reading on Linux but has no text: it is not a file that can be read.
    struct stat status;
    if (fstat(fileno(file_), &status) != 0 || S_ISDIR(status.st_mode)) {
        close();
        return false;
    }
    std::setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
    return true;
}

bool TextReader::openMemory(const void* data, std::size_t size) {
    close();
    file_ = openMemoryStream(data, size);
    ended_ = size == 0;
    return file_ != nullptr;
}

void TextReader::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    ended_ = false;
}

int TextReader::get() {
    if (!file_ || ended_) return kEnd;
    int c = getcUnlocked(file_);
    if (c == '\r') {
        const int next = getcUnlocked(file_);
        if (next == '\n') return '\n';
        if (next != EOF) ungetc(next, file_);
        return '\r';
    }
    if (c == EOF || c == kCtrlZ) {
        ended_ = true;
        return kEnd;
    }
    return c;
}

std::size_t TextReader::read(char* out, std::size_t maxChars) {
    // The rules of get(), applied to whole chunks: memchr finds the only bytes that need a
    // decision (CR, Ctrl-Z), and the runs between them are moved down in place over the CRs
    // of CR LF pairs already dropped. Text without CRs is not copied at all.
    std::size_t n = 0;
    while (n < maxChars && file_ && !ended_) {
        const std::size_t got = std::fread(out + n, 1, maxChars - n, file_);
        if (got == 0) {
            ended_ = true;
            break;
        }
        char* const chunk = out + n;
        char* const chunkEnd = chunk + got;
        // A Ctrl-Z ends the file: nothing from it on is text.
        char* stop = chunkEnd;
        if (void* ctrlZ = std::memchr(chunk, kCtrlZ, got)) {
            stop = static_cast<char*>(ctrlZ);
            ended_ = true;
        }
        char* write = chunk;
        const char* at = chunk;
        for (;;) {
            const void* found = std::memchr(at, '\r', static_cast<std::size_t>(stop - at));
            const char* runEnd = found ? static_cast<const char*>(found) : stop;
            const auto run = static_cast<std::size_t>(runEnd - at);
            if (write != at) std::memmove(write, at, run);
            write += run;
            if (!found) break;
            // A CR: the pair CR LF reads as its LF, any other CR stays.
            int next = '\0';
            if (runEnd + 1 < chunkEnd) {
                next = static_cast<unsigned char>(runEnd[1]);
            } else {
                next = getcUnlocked(file_);
                if (next != EOF) ungetc(next, file_);
            }
            if (next != '\n') *write++ = '\r';
            at = runEnd + 1;
        }
        n = static_cast<std::size_t>(write - out);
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
