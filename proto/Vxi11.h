/*
 * Declares the VXI-11 RPC program and procedure numbers, the error, flag and reason codes, and one
 * struct per call's arguments or reply. The encode and decode overloads are picked by struct type.
 * The portmapper's program, port and Mapping record sit alongside; Mapping names a program such as
 * coreProgram. Structs hold host values, while the XDR widths and field order are fixed by the
 * encoders.
 */
#pragma once

// VXI-11 core channel and portmapper message layouts on top of XDR. decode* functions return
// false when the arguments are short or a length exceeds its bound; opaque data stays a view
// into the record it came from.

#include <cstdint>
#include <span>
#include <string>

#include "proto/Xdr.h"

namespace kestrova::proto::vxi11 {

// RPC program numbers a VXI-11 device serves; with programVersion they identify which channel a
// call or portmapper lookup is for.
inline constexpr uint32_t coreProgram = 0x0607AF;
inline constexpr uint32_t asyncProgram = 0x0607B0;
inline constexpr uint32_t interruptProgram = 0x0607B1;
inline constexpr uint32_t programVersion = 1;
// Upper bound on the device name of create_link, applied by its decode.
inline constexpr uint32_t maxDeviceName = 256;

// Procedure numbers within coreProgram; they are wire values, so the gaps between them must stay.
enum class Procedure : uint32_t {
    createLink = 10,
    deviceWrite = 11,
    deviceRead = 12,
    deviceReadStb = 13,
    deviceTrigger = 14,
    deviceClear = 15,
    deviceRemote = 16,
    deviceLocal = 17,
    deviceLock = 18,
    deviceUnlock = 19,
    deviceEnableSrq = 20,
    deviceDocmd = 22,
    destroyLink = 23,
    createInterruptChannel = 25,
    destroyInterruptChannel = 26,
};

// Values carried in the error field of replies and by encodeError; decodeError yields the raw
// int32, so a peer may send codes not listed here.
enum class Error : int32_t {
    none = 0,
    syntax = 1,
    deviceNotAccessible = 3,
    invalidLink = 4,
    parameter = 5,
    channelNotEstablished = 6,
    operationNotSupported = 8,
    outOfResources = 9,
    deviceLocked = 11,
    noLockHeld = 12,
    ioTimeout = 15,
    ioError = 17,
    invalidAddress = 21,
    abort = 23,
    channelAlreadyEstablished = 29,
};

// Operation flags.
inline constexpr int32_t flagWaitLock = 0x01;
// Single bits OR-ed into a call's flags, for example flagWaitLock | flagEnd = 0x09.
inline constexpr int32_t flagEnd = 0x08;
inline constexpr int32_t flagTermCharSet = 0x80;

// Reasons of device_read.
inline constexpr int32_t reasonRequestCount = 0x01;
// Bits of DeviceReadResp::reason; several may be set together, as in reasonRequestCount |
// reasonEnd = 0x05.
inline constexpr int32_t reasonTermChar = 0x02;
inline constexpr int32_t reasonEnd = 0x04;

struct CreateLinkParms {
    int32_t clientId = 0;
    bool lockDevice = false;
    uint32_t lockTimeout = 0;
    std::string device;
};
struct CreateLinkResp {
    int32_t error = 0;
    int32_t lid = 0;
    uint32_t abortPort = 0;
    uint32_t maxRecvSize = 0;
};
struct DeviceWriteParms {
    int32_t lid = 0;
    uint32_t ioTimeout = 0;
    uint32_t lockTimeout = 0;
    int32_t flags = 0;
    // A view, not a copy: the caller keeps the bytes alive until encode has copied them, and after
    // decode it points into the received record.
    std::span<const uint8_t> data;
};
struct DeviceWriteResp {
    int32_t error = 0;
    uint32_t size = 0;
};
struct DeviceReadParms {
    int32_t lid = 0;
    uint32_t requestSize = 0;
    uint32_t ioTimeout = 0;
    uint32_t lockTimeout = 0;
    int32_t flags = 0;
    // Kept to one byte though sent as a 32-bit word; it applies when flags has flagTermCharSet.
    uint8_t termChar = 0;
};
struct DeviceReadResp {
    int32_t error = 0;
    int32_t reason = 0;
    std::span<const uint8_t> data;
};
// Arguments of readstb, trigger, clear, remote and local.
struct DeviceGenericParms {
    int32_t lid = 0;
    int32_t flags = 0;
    uint32_t lockTimeout = 0;
    uint32_t ioTimeout = 0;
};
// Arguments of device_lock; device_unlock takes only the link id, through encodeLink.
struct DeviceLockParms {
    int32_t lid = 0;
    int32_t flags = 0;
    uint32_t lockTimeout = 0;
};
struct DeviceReadStbResp {
    int32_t error = 0;
    // The status byte, sent as a word and cut to eight bits on decode.
    uint8_t stb = 0;
};

void encode(xdr::Writer& w, const CreateLinkParms& p);
void encode(xdr::Writer& w, const CreateLinkResp& p);
void encode(xdr::Writer& w, const DeviceWriteParms& p);
void encode(xdr::Writer& w, const DeviceWriteResp& p);
void encode(xdr::Writer& w, const DeviceReadParms& p);
void encode(xdr::Writer& w, const DeviceReadResp& p);
void encode(xdr::Writer& w, const DeviceGenericParms& p);
void encode(xdr::Writer& w, const DeviceLockParms& p);
void encode(xdr::Writer& w, const DeviceReadStbResp& p);
void encodeLink(xdr::Writer& w, int32_t lid);   // destroy_link, device_unlock arguments
void encodeError(xdr::Writer& w, Error error);  // Device_Error result

bool decode(xdr::Reader& r, CreateLinkParms& p);
bool decode(xdr::Reader& r, CreateLinkResp& p);
bool decode(xdr::Reader& r, DeviceWriteParms& p, uint32_t maxData);
bool decode(xdr::Reader& r, DeviceWriteResp& p);
bool decode(xdr::Reader& r, DeviceReadParms& p);
bool decode(xdr::Reader& r, DeviceReadResp& p, uint32_t maxData);
bool decode(xdr::Reader& r, DeviceGenericParms& p);
bool decode(xdr::Reader& r, DeviceLockParms& p);
bool decode(xdr::Reader& r, DeviceReadStbResp& p);
bool decodeLink(xdr::Reader& r, int32_t& lid);
bool decodeError(xdr::Reader& r, int32_t& error);

}  // namespace kestrova::proto::vxi11

namespace kestrova::proto::portmap {

// Well-known portmapper program number, version and port; protocolTcp and protocolUdp are the IP
// protocol numbers carried in Mapping::protocol.
inline constexpr uint32_t program = 100000;
inline constexpr uint32_t version = 2;
inline constexpr uint16_t port = 111;
inline constexpr uint32_t protocolTcp = 6;
inline constexpr uint32_t protocolUdp = 17;

enum class Procedure : uint32_t { null = 0, set = 1, unset = 2, getPort = 3, dump = 4, callIt = 5 };

// Four words on the wire, in this order: program, version, protocol, port.
struct Mapping {
    uint32_t program = 0;
    uint32_t version = 0;
    uint32_t protocol = 0;
    uint32_t port = 0;
};

void encode(xdr::Writer& w, const Mapping& m);
bool decode(xdr::Reader& r, Mapping& m);

}  // namespace kestrova::proto::portmap
