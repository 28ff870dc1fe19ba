// Splits arbitrary bytes into HiSLIP messages the way a connection's reader does, and checks
// that every decoded message stays inside the input and re-encodes to the same bytes.
#include <cstdlib>
#include <cstring>

#include "proto/Hislip.h"

using namespace kestrova::proto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> input(data, size);
    while (!input.empty()) {
        const auto message = hislip::decodeMessage(input, 1 << 16);
        if (message.status != DecodeStatus::complete) break;
        if (message.size > input.size() || message.payload.size() != message.header.payloadLength) {
            abort();
        }
        const auto again =
            hislip::encodeMessage(message.header.messageType(), message.header.controlCode,
                                  message.header.parameter, message.payload);
        if (again.size() != message.size || std::memcmp(again.data(), input.data(), message.size)) {
            abort();
        }
        uint64_t size64 = 0;
        hislip::decodeSize(message.payload, size64);
        input = input.subspan(message.size);
    }
    return 0;
}
