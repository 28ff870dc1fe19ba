// Reads whatever a HiSLIP server might send on the synchronous channel. The first bytes
// choose the read size and the termination character; the reads must stay inside the buffer
// and end with a status, never a hang or a crash.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzPeer.h"
#include "lan/HislipTransport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrelvisa;
    if (size < 3) return 0;
    size_t capacity = 1 + data[0] % 64;
    ReadSettings settings{(data[1] & 1) != 0, data[2]};
    fuzz::PeerBytes sync(data + 3, size - 3);
    fuzz::PeerBytes async(nullptr, 0);
    if (!sync.ok() || !async.ok()) return 0;
    HislipTransport transport(HislipChannel(sync.takeClient()), HislipChannel(async.takeClient()),
                              1024);
    std::vector<uint8_t> buffer(capacity);
    size_t written = 0;
    const uint8_t query[] = {'*', 'I', 'D', 'N', '?', '\n'};
    transport.write(query, sizeof query, true, Deadline::after({}), written);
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
