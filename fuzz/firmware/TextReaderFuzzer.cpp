// Differential fuzzing of TextReader: the text read through chunks of changing sizes (mixed
// with get() and readLine()) must equal the text rules applied one byte at a time. The first
// bytes of the input, up to the first 0xFE, are the plan of chunk sizes; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/TextReaderDifferential.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\xfe');
    const std::string plan = split == std::string::npos ? std::string() : input.substr(0, split);
    const std::string bytes = split == std::string::npos ? input : input.substr(split + 1);
    if (kestrova::testing::textThroughReader(bytes, plan) !=
        kestrova::testing::textByTheRules(bytes)) {
        std::abort();
    }
    return 0;
}
