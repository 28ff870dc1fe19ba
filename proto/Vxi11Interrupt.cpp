/*
 * Encodes and decodes the service-request arguments field by field in XDR, with each decode
 * reading in the order its encode writes.
 */
#include "proto/Vxi11Interrupt.h"

namespace kestrova::proto::vxi11 {

void encode(xdr::Writer& w, const CreateInterruptChannelParms& p) {
    w.putUint32(p.hostAddress);
    w.putUint32(p.hostPort);
    w.putUint32(p.program);
    w.putUint32(p.version);
    w.putUint32(p.family);
}

void encode(xdr::Writer& w, const DeviceEnableSrqParms& p) {
    w.putInt32(p.lid);
    w.putBool(p.enable);
    w.putOpaque(p.handle);
}

void encode(xdr::Writer& w, const DeviceSrqParms& p) {
    // device_intr_srq carries nothing but the handle.
    w.putOpaque(p.handle);
}

bool decode(xdr::Reader& r, CreateInterruptChannelParms& p) {
    return r.getUint32(p.hostAddress) && r.getUint32(p.hostPort) && r.getUint32(p.program) &&
           r.getUint32(p.version) && r.getUint32(p.family);
}

bool decode(xdr::Reader& r, DeviceEnableSrqParms& p) {
    // The handle is refused past maxSrqHandle (40) bytes and stays a view into the reader's
    // buffer.
    return r.getInt32(p.lid) && r.getBool(p.enable) && r.getOpaque(p.handle, maxSrqHandle);
}

bool decode(xdr::Reader& r, DeviceSrqParms& p) {
    return r.getOpaque(p.handle, maxSrqHandle);
}

}  // namespace kestrova::proto::vxi11
