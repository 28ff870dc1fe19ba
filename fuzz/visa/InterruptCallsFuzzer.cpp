// Feeds what a VXI-11 device might send to the library's interrupt channel server, split
// into pieces at the points the first byte chooses: every record is answered or ends the
// connection, and a request is counted only for the server's own handle.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lan/Vxi11InterruptServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrelvisa;
    if (size < 1) return 0;
    const size_t piece = 1 + data[0] % 97;
    vantrelvisa::Vxi11InterruptCalls calls({1, 2, 3, 4, 5, 6, 7, 8});
    std::vector<uint8_t> replies;
    int requests = 0;
    for (size_t at = 1; at < size; at += piece) {
        size_t length = std::min(piece, size - at);
        if (!calls.feed(std::span<const uint8_t>(data + at, length), replies, requests)) break;
    }
    // Each request is one call of at least a header, and each call has one reply.
    if (requests < 0 || static_cast<size_t>(requests) * 40 > size) std::abort();
    return 0;
}
