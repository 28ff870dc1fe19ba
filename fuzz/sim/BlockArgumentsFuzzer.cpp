// The arguments of a block command as they come off the network: numbers, a definite-length
// block, a terminator. Accepted data must lie inside the input and have the declared size.
#include <cstdlib>
#include <string_view>

#include "sim/BlockArguments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = kestrova::sim::parseBlockArguments(text, 4096);
    if (parsed.ok) {
        if (parsed.data.size() != parsed.declaredLength || parsed.declaredLength > 4096) abort();
        if (parsed.data.data() < text.data() ||
            parsed.data.data() + parsed.data.size() > text.data() + text.size()) {
            abort();
        }
    }
    return 0;
}
