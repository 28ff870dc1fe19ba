#pragma once

// HiSLIP message framing: a 16-byte header ("HS", type, control code, 32-bit parameter,
// 64-bit payload length, all big-endian) followed by the payload.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "proto/DecodeStatus.h"

namespace kestrova::proto::hislip {

inline constexpr std::size_t headerSize = 16;
inline constexpr uint16_t defaultPort = 4880;
inline constexpr uint16_t protocolVersion = 0x0100;  // 1.0: major byte, minor byte
inline constexpr uint32_t firstMessageId = 0xFFFFFF00;
inline constexpr uint32_t statusQueryIdAfterInit = 0xFFFFFEFE;
inline constexpr uint32_t unknownMessageId = 0xFFFFFFFF;

enum class MessageType : uint8_t {
    initialize = 0,
    initializeResponse = 1,
    fatalError = 2,
    error = 3,
    asyncLock = 4,
    asyncLockResponse = 5,
    data = 6,
    dataEnd = 7,
    deviceClearComplete = 8,
    deviceClearAcknowledge = 9,
    asyncRemoteLocalControl = 10,
    asyncRemoteLocalResponse = 11,
    trigger = 12,
    interrupted = 13,
    asyncInterrupted = 14,
    asyncMaximumMessageSize = 15,
    asyncMaximumMessageSizeResponse = 16,
    asyncInitialize = 17,
    asyncInitializeResponse = 18,
    asyncDeviceClear = 19,
    asyncServiceRequest = 20,
    asyncStatusQuery = 21,
    asyncStatusResponse = 22,
    asyncDeviceClearAcknowledge = 23,
    asyncLockInfo = 24,
    asyncLockInfoResponse = 25,
};

// Control codes of FatalError.
enum class FatalCode : uint8_t {
    unidentified = 0,
    poorlyFormedHeader = 1,
    bothChannelsRequired = 2,
    invalidInitialization = 3,
    tooManyClients = 4,
};

// Control codes of Error.
enum class ErrorCode : uint8_t {
    unidentified = 0,
    unrecognizedMessageType = 1,
    unrecognizedControlCode = 2,
    unrecognizedVendorMessage = 3,
    messageTooLarge = 4,
};

// Control codes of AsyncLock and AsyncLockResponse. A request carries the time to wait for
// the lock (ms) as its parameter and the lock string as its payload: empty for the exclusive
// lock, else the name of a shared lock. A release carries the id of the last message sent
// and releases the client's exclusive lock if it holds one, else its shared lock.
// AsyncLockInfoResponse: control code 1 when some client holds the exclusive lock, the
// parameter the number of clients holding a lock.
inline constexpr uint8_t lockRelease = 0;
inline constexpr uint8_t lockRequest = 1;
inline constexpr uint8_t lockFailure = 0;
inline constexpr uint8_t lockSuccess = 1;
inline constexpr uint8_t lockReleasedExclusive = 1;
inline constexpr uint8_t lockReleasedShared = 2;
inline constexpr uint8_t lockError = 3;
inline constexpr std::size_t maxLockString = 256;

struct Header {
    uint8_t type = 0;
    uint8_t controlCode = 0;
    uint32_t parameter = 0;
    uint64_t payloadLength = 0;

    MessageType messageType() const { return static_cast<MessageType>(type); }
};

std::array<uint8_t, headerSize> encodeHeader(const Header& header);

// Header plus payload in one buffer, ready to send.
std::vector<uint8_t> encodeMessage(MessageType type, uint8_t controlCode, uint32_t parameter,
                                   std::span<const uint8_t> payload = {});
std::vector<uint8_t> encodeMessage(MessageType type, uint8_t controlCode, uint32_t parameter,
                                   std::string_view payload);

struct HeaderDecode {
    DecodeStatus status = DecodeStatus::needMore;
    Header header;  // filled for complete and tooLarge
};

// Decodes the header at the start of bytes. needMore below 16 bytes; invalid when the prologue
// is not "HS" (loss of sync); tooLarge when the payload length exceeds maxPayload.
HeaderDecode decodeHeader(std::span<const uint8_t> bytes, uint64_t maxPayload);

struct MessageDecode {
    DecodeStatus status = DecodeStatus::needMore;
    Header header;
    std::span<const uint8_t> payload;  // a view into the input, valid while it is
    std::size_t size = 0;              // header + payload bytes used, when complete
};

// Decodes one whole message at the start of bytes; needMore until the payload is there.
MessageDecode decodeMessage(std::span<const uint8_t> bytes, uint64_t maxPayload);

// Parameter field of Initialize and InitializeResponse / AsyncInitializeResponse.
uint32_t initializeParameter(uint16_t version, char vendor0, char vendor1);
uint32_t initializeResponseParameter(uint16_t version, uint16_t sessionId);
inline uint16_t upperHalf(uint32_t parameter) {
    return static_cast<uint16_t>(parameter >> 16);
}
inline uint16_t lowerHalf(uint32_t parameter) {
    return static_cast<uint16_t>(parameter);
}

// 8-byte payload of AsyncMaximumMessageSize(Response).
std::array<uint8_t, 8> encodeSize(uint64_t size);
// False unless the payload is exactly 8 bytes.
bool decodeSize(std::span<const uint8_t> payload, uint64_t& size);

// Message ids advance by two and wrap modulo 2^32.
inline uint32_t nextMessageId(uint32_t id) {
    return id + 2;
}

}  // namespace kestrova::proto::hislip
