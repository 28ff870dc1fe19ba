#pragma once

// VXI-11 service requests: the core channel's create_intr_chan and device_enable_srq, and
// the device_intr_srq call a device makes to the client's interrupt channel server.

#include <cstdint>
#include <span>

#include "proto/Vxi11.h"
#include "proto/Xdr.h"

namespace kestrova::proto::vxi11 {

inline constexpr uint32_t deviceIntrSrqProcedure = 30;
inline constexpr uint32_t maxSrqHandle = 40;
inline constexpr uint32_t familyTcp = 0;
inline constexpr uint32_t familyUdp = 1;

struct CreateInterruptChannelParms {
    uint32_t hostAddress = 0;  // IPv4 address as a number: 127.0.0.1 is 0x7F000001
    uint32_t hostPort = 0;
    uint32_t program = interruptProgram;
    uint32_t version = programVersion;
    uint32_t family = familyTcp;
};
struct DeviceEnableSrqParms {
    int32_t lid = 0;
    bool enable = false;
    std::span<const uint8_t> handle;  // at most maxSrqHandle bytes, returned by the device
};
// Arguments of device_intr_srq.
struct DeviceSrqParms {
    std::span<const uint8_t> handle;
};

void encode(xdr::Writer& w, const CreateInterruptChannelParms& p);
void encode(xdr::Writer& w, const DeviceEnableSrqParms& p);
void encode(xdr::Writer& w, const DeviceSrqParms& p);
bool decode(xdr::Reader& r, CreateInterruptChannelParms& p);
bool decode(xdr::Reader& r, DeviceEnableSrqParms& p);
bool decode(xdr::Reader& r, DeviceSrqParms& p);

}  // namespace kestrova::proto::vxi11
