#include "firmware/FileDigest.h"

#include <nettle/sha2.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

namespace kestrova {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool fileSha256Hex(const std::string& path, std::string& digest) {
    digest.clear();
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;

    sha256_ctx context;
    sha256_init(&context);
    std::vector<unsigned char> buffer(1 << 16);
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
        sha256_update(&context, got, buffer.data());
    if (std::ferror(file.get())) return false;

    unsigned char raw[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof raw, raw);
    static const char kHex[] = "0123456789abcdef";
    digest.reserve(2 * sizeof raw);
    for (unsigned char byte : raw) {
        digest.push_back(kHex[byte >> 4]);
        digest.push_back(kHex[byte & 0x0f]);
    }
    return true;
}

bool isSha256Hex(const std::string& text) {
    if (text.size() != 2 * SHA256_DIGEST_SIZE) return false;
    for (unsigned char c : text)
        if (!std::isxdigit(c)) return false;
    return true;
}

}  // namespace kestrova
