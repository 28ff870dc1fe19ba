/*
 * Computes a file's SHA-256 by streaming 64 KiB reads into Sha256 and writing the digest as
 * hexadecimal. It also checks whether a text has the shape of such a digest.
 */
#include "firmware/FileDigest.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

#include "firmware/Sha256.h"
#include "platform/FileOpen.h"

namespace kestrova {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool fileSha256Hex(const std::string& path, std::string& digest) {
    digest.clear();
    // The FileCloser closes the file on every return path.
    std::unique_ptr<std::FILE, FileCloser> file(platform::openFile(path, "rb"));
    if (!file) return false;

    Sha256 hash;
    std::vector<unsigned char> buffer(1 << 16);
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
        if (!hash.update(buffer.data(), got)) return false;
    // fread returning 0 means either end of file or an error; ferror tells them apart, so a failed
    // read never yields a digest of only the bytes read so far.
    if (std::ferror(file.get())) return false;

    Sha256::Digest raw{};
    if (!hash.finish(raw)) return false;
    static const char kHex[] = "0123456789abcdef";
    digest.reserve(2 * raw.size());
    for (unsigned char byte : raw) {
        // High nibble first, so byte 0xA7 becomes "a7".
        digest.push_back(kHex[byte >> 4]);
        digest.push_back(kHex[byte & 0x0f]);
    }
    return true;
}

bool isSha256Hex(const std::string& text) {
    // Only the length and the digit set are checked.
    if (text.size() != 2 * Sha256::kDigestBytes) return false;
    for (unsigned char c : text)
        if (!std::isxdigit(c)) return false;
    return true;
}

}  // namespace kestrova
