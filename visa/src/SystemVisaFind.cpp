/*
 * Queries the installed VISA through its loaded entry points. findOnSystemVisa lists the resource
 * names that match an expression, and expandOnSystemVisa resolves an alias to a resource name.
 * Each call opens its own default resource manager, uses it and closes it before returning, so
 * nothing stays open in the installed VISA between calls.
 */
#include <cstring>

#include "SystemVisa.h"

namespace vantrelvisa {
namespace {

// Bounds what a search of the installed VISA adds to a list.
constexpr ViUInt32 kMostNames = 4096;

// Stops at VI_FIND_BUFLEN characters, so a name that fills the buffer without a terminator still
// ends inside it.
std::string nameIn(const char (&buffer)[VI_FIND_BUFLEN + 1]) {
    return std::string(buffer, strnlen(buffer, VI_FIND_BUFLEN));
}

}  // namespace

std::vector<std::string> findOnSystemVisa(const SystemVisa& visa, const std::string& expression) {
    const SystemVisaCalls& calls = visa.calls;
    std::vector<std::string> names;
    if (!calls.findRsrc || !calls.findNext) return names;
    ViSession manager = VI_NULL;
    if (calls.openDefaultRM(&manager) < VI_SUCCESS) return names;
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char name[VI_FIND_BUFLEN + 1] = {};
    if (calls.findRsrc(manager, expression.c_str(), &list, &count, name) >= VI_SUCCESS) {
        if (count > 0) names.push_back(nameIn(name));
        // Starts at 1 because findRsrc already gave the first name. With count 10000 the loop
        // stops before index 4096, so at most 4096 names are kept.
        for (ViUInt32 i = 1; i < count && i < kMostNames; ++i) {
            std::memset(name, 0, sizeof name);
            if (calls.findNext(list, name) < VI_SUCCESS) break;
            names.push_back(nameIn(name));
        }
    }
    // The list goes with the resource manager it belongs to.
    calls.close(manager);
    // Drops any empty names the installed VISA returned, so callers see only non-empty entries.
    std::erase(names, std::string());
    return names;
}

std::string expandOnSystemVisa(const SystemVisa& visa, const std::string& alias) {
    const SystemVisaCalls& calls = visa.calls;
    if (!calls.parseRsrcEx || alias.empty()) return {};
    ViSession manager = VI_NULL;
    if (calls.openDefaultRM(&manager) < VI_SUCCESS) return {};
    ViUInt16 type = 0, board = 0;
    char resourceClass[VI_FIND_BUFLEN + 1] = {};
    char expanded[VI_FIND_BUFLEN + 1] = {};
    char aliasIfExists[VI_FIND_BUFLEN + 1] = {};
    const ViStatus status = calls.parseRsrcEx(manager, alias.c_str(), &type, &board, resourceClass,
                                              expanded, aliasIfExists);
    calls.close(manager);
    return status >= VI_SUCCESS ? nameIn(expanded) : std::string();
}

}  // namespace vantrelvisa
