#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa::formatted {

// The formatted I/O buffers of one session: what viPrintf and viBufWrite have formatted but
// not yet sent, and what the device sent that viScanf and viBufRead have not yet used.
// Guarded by the session's I/O mutex; the sizes may be read without it.
struct Buffers {
    static constexpr uint32_t kDefaultSize = 4096;

    std::atomic<uint32_t> writeSize{kDefaultSize};
    std::atomic<uint32_t> readSize{kDefaultSize};

    std::vector<uint8_t> out;

    // Storage of the read buffer, allocated once for its size; `inLength` bytes of it hold
    // what the last read brought.
    std::vector<uint8_t> in;
    size_t inLength = 0;
    size_t inPosition = 0;  // the first byte not yet used
    // The message ended with the last byte of `in`: VI_SUCCESS for END, VI_SUCCESS_TERM_CHAR
    // for the termination character, VI_SUCCESS_MAX_CNT while it goes on.
    ViStatus inEnd = VI_SUCCESS_MAX_CNT;

    bool inEnded() const { return inEnd != VI_SUCCESS_MAX_CNT; }
    bool inUsedUp() const { return inPosition >= inLength; }
    void discardInput() {
        inLength = 0;
        inPosition = 0;
        inEnd = VI_SUCCESS_MAX_CNT;
    }
};

}  // namespace vantrelvisa::formatted
