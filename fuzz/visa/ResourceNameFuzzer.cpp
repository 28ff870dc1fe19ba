// Any text either fails to parse or gives a canonical name that parses to itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ResourceName.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrelvisa;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ResourceName name;
    if (parseResourceName(text, name) != VI_SUCCESS) return 0;
    std::string canonical = name.canonical();
    ResourceName again;
    if (parseResourceName(canonical, again) != VI_SUCCESS || again.canonical() != canonical)
        std::abort();
    return 0;
}
