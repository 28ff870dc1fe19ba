// Any alias file content: lookups never fail, and what an alias yields has no surrounding
// blanks.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Aliases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One scratch file per run, removed when the fuzzer exits.
    struct ScratchFile {
        std::string path;
        ScratchFile() {
            char pattern[] = "/tmp/visa-alias-fuzz-XXXXXX";
            int fd = mkstemp(pattern);
            if (fd >= 0) close(fd);
            path = pattern;
        }
        ~ScratchFile() { unlink(path.c_str()); }
    };
    static const ScratchFile scratch;
    const std::string& path = scratch.path;
    // The first line is the alias to look up, the rest the file.
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t newline = input.find('\n');
    std::string alias = input.substr(0, newline);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    if (newline != std::string::npos) std::fputs(input.c_str() + newline + 1, file);
    std::fclose(file);

    auto match = vantrelvisa::lookUpAlias(alias, {path});
    if (match && !match->resource.empty()) {
        if (std::isspace(static_cast<unsigned char>(match->resource.front())) ||
            std::isspace(static_cast<unsigned char>(match->resource.back())))
            std::abort();
    }
    vantrelvisa::ResourceName name;
    std::string expanded;
    vantrelvisa::parseResourceOrAlias(alias, name, expanded, {path});
    return 0;
}
