/*
 * Builds and parses HiSLIP messages in memory, without doing I/O. encodeMessage puts the 16-byte
 * header from encodeHeader in front of the payload in one new vector. decodeMessage runs
 * decodeHeader first, then checks that the whole payload is present, and returns the payload as a
 * view into the caller's bytes. The remaining functions pack the Initialize parameter halves and
 * the 8-byte size payload, all big-endian through ByteOrder.h.
 */
#include "proto/Hislip.h"

#include <cstring>

#include "proto/ByteOrder.h"

namespace kestrova::proto::hislip {

std::array<uint8_t, headerSize> encodeHeader(const Header& header) {
    std::array<uint8_t, headerSize> out{};
    out[0] = 'H';
    out[1] = 'S';
    out[2] = header.type;
    out[3] = header.controlCode;
    storeBig32(out.data() + 4, header.parameter);
    storeBig64(out.data() + 8, header.payloadLength);
    return out;
}

std::vector<uint8_t> encodeMessage(MessageType type, uint8_t controlCode, uint32_t parameter,
                                   std::span<const uint8_t> payload) {
    // The header's payload length is taken from the payload itself, so the two always agree.
    const Header header{static_cast<uint8_t>(type), controlCode, parameter, payload.size()};
    const auto head = encodeHeader(header);
    std::vector<uint8_t> out(headerSize + payload.size());
    std::memcpy(out.data(), head.data(), headerSize);
    // Skipped when the payload is empty, since an empty span may hold a null pointer and memcpy
    // does not accept one even for zero bytes.
    if (!payload.empty()) std::memcpy(out.data() + headerSize, payload.data(), payload.size());
    return out;
}

std::vector<uint8_t> encodeMessage(MessageType type, uint8_t controlCode, uint32_t parameter,
                                   std::string_view payload) {
    return encodeMessage(
        type, controlCode, parameter,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
}

HeaderDecode decodeHeader(std::span<const uint8_t> bytes, uint64_t maxPayload) {
    HeaderDecode result;
    // A wrong prologue is visible before the whole header is there.
    if ((!bytes.empty() && bytes[0] != 'H') || (bytes.size() > 1 && bytes[1] != 'S')) {
        result.status = DecodeStatus::invalid;
        return result;
    }
    // Short input leaves the default status, needMore.
    if (bytes.size() < headerSize) return result;
    result.header.type = bytes[2];
    result.header.controlCode = bytes[3];
    result.header.parameter = loadBig32(bytes.data() + 4);
    result.header.payloadLength = loadBig64(bytes.data() + 8);
    result.status =
        result.header.payloadLength > maxPayload ? DecodeStatus::tooLarge : DecodeStatus::complete;
    return result;
}

MessageDecode decodeMessage(std::span<const uint8_t> bytes, uint64_t maxPayload) {
    MessageDecode result;
    const HeaderDecode head = decodeHeader(bytes, maxPayload);
    result.header = head.header;
    if (head.status != DecodeStatus::complete) {
        result.status = head.status;
        return result;
    }
    // This cannot underflow, because a complete header implies at least headerSize bytes.
    const uint64_t available = bytes.size() - headerSize;
    if (head.header.payloadLength > available) return result;  // needMore
    // payloadLength is at most available here, so it fits in size_t.
    const auto length = static_cast<std::size_t>(head.header.payloadLength);
    result.payload = bytes.subspan(headerSize, length);
    result.size = headerSize + length;
    result.status = DecodeStatus::complete;
    return result;
}

uint32_t initializeParameter(uint16_t version, char vendor0, char vendor1) {
    // Version in the upper 16 bits, vendor0 then vendor1 in the two low bytes. Going through
    // uint8_t keeps a negative char from sign-extending into the version bits.
    return (uint32_t{version} << 16) | (uint32_t{static_cast<uint8_t>(vendor0)} << 8) |
           static_cast<uint8_t>(vendor1);
}

uint32_t initializeResponseParameter(uint16_t version, uint16_t sessionId) {
    return (uint32_t{version} << 16) | sessionId;
}

std::array<uint8_t, 8> encodeSize(uint64_t size) {
    std::array<uint8_t, 8> out{};
    storeBig64(out.data(), size);
    return out;
}

bool decodeSize(std::span<const uint8_t> payload, uint64_t& size) {
    // Any other length, shorter or longer, is refused, and size is left unchanged.
    if (payload.size() != 8) return false;
    size = loadBig64(payload.data());
    return true;
}

}  // namespace kestrova::proto::hislip
