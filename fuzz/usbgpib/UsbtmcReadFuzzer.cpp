// Device transfers of any content, read with any buffer size and termination character:
// every byte arrives once and in order, no read overfills its buffer, and a read that
// reports the termination character ends with it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "usb/UsbtmcTransport.h"

namespace {

int noIoctl(int, unsigned long, void*) {
    errno = ENOTTY;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrelvisa;
    if (size < 2 || size > 4096) return 0;
    size_t capacity = data[0] % 64 + 1;
    ReadSettings settings{(data[1] & 0x80) != 0, static_cast<uint8_t>(data[1] & 0x7F)};
    std::string stream(reinterpret_cast<const char*>(data + 2), size - 2);

    int ends[2];
    if (pipe(ends) != 0) return 0;
    if (write(ends[1], stream.data(), stream.size()) != static_cast<ssize_t>(stream.size()))
        std::abort();
    std::unique_ptr<Transport> transport;
    std::string detail;
    // A pipe stands in for the node; its write end stays open so that an empty pipe waits.
    ViStatus opened = UsbtmcTransport::openNode("/proc/self/fd/" + std::to_string(ends[0]), noIoctl,
                                                transport, detail);
    close(ends[0]);
    if (opened != VI_SUCCESS) {
        close(ends[1]);
        return 0;
    }
    std::string received;
    std::vector<uint8_t> buffer(capacity);
    while (received.size() <= stream.size()) {
        size_t count = 0;
        ReadEnd why = ReadEnd::end;
        ViStatus status =
            transport->read(buffer.data(), capacity, settings,
                            Deadline::after(std::chrono::milliseconds(0)), count, why);
        if (count > capacity) std::abort();
        received.append(reinterpret_cast<const char*>(buffer.data()), count);
        if (status != VI_SUCCESS) break;
        if (why == ReadEnd::termChar && (count == 0 || buffer[count - 1] != settings.termChar))
            std::abort();
        if (count == 0 && received.size() == stream.size()) break;
    }
    close(ends[1]);
    if (received != stream) std::abort();
    return 0;
}
