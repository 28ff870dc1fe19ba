// Feeds what a VXI-11 server might send back to device_read and device_write calls. The
// transaction ids of the calls are fixed (1, 2, 3, ...) so that inputs can match them.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzPeer.h"
#include "lan/Vxi11Transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrelvisa;
    if (size < 3) return 0;
    size_t capacity = 1 + data[0] % 64;
    ReadSettings settings{(data[1] & 1) != 0, data[2]};
    fuzz::PeerBytes peer(data + 3, size - 3);
    if (!peer.ok()) return 0;
    Vxi11Transport transport(peer.takeClient(), 1, 7, 16);
    size_t written = 0;
    const uint8_t query[] = {'*', 'I', 'D', 'N', '?', '\n'};
    transport.write(query, sizeof query, true, Deadline::after({}), written);
    if (written > sizeof query) std::abort();
    std::vector<uint8_t> buffer(capacity);
    for (int i = 0; i < 10000; ++i) {
        size_t count = 0;
        ReadEnd why = ReadEnd::maxCount;
        ViStatus status =
            transport.read(buffer.data(), capacity, settings, Deadline::after({}), count, why);
        if (count > capacity) std::abort();
        if (status != VI_SUCCESS) break;
    }
    return 0;
}
