/*
 * Writes and reads the VXI-11 core channel and portmapper messages field by field over the XDR
 * Writer and Reader. Each encode puts the struct's fields on the wire in a fixed order, and the
 * matching decode reads them back in that same order, so the two must change together. A decode
 * chains its getters with &&, stopping at the first one that fails. The struct may then be partly
 * filled, and the reader is left after the fields already read. Opaque payloads are bounded by a
 * maximum the caller passes or by maxDeviceName.
 */
#include "proto/Vxi11.h"

namespace kestrova::proto::vxi11 {

void encode(xdr::Writer& w, const CreateLinkParms& p) {
    w.putInt32(p.clientId);
    w.putBool(p.lockDevice);
    w.putUint32(p.lockTimeout);
    w.putString(p.device);
}

void encode(xdr::Writer& w, const CreateLinkResp& p) {
    w.putInt32(p.error);
    w.putInt32(p.lid);
    w.putUint32(p.abortPort);
    w.putUint32(p.maxRecvSize);
}

void encode(xdr::Writer& w, const DeviceWriteParms& p) {
    // The four fixed words (16 bytes), the length word (4) and at most three padding bytes fit in
    // 24 extra bytes: 5 data bytes take 16 + 4 + 8 = 28.
    w.reserve(24 + p.data.size());
    w.putInt32(p.lid);
    w.putUint32(p.ioTimeout);
    w.putUint32(p.lockTimeout);
    w.putInt32(p.flags);
    w.putOpaque(p.data);
}

void encode(xdr::Writer& w, const DeviceWriteResp& p) {
    w.putInt32(p.error);
    w.putUint32(p.size);
}

void encode(xdr::Writer& w, const DeviceReadParms& p) {
    w.putInt32(p.lid);
    w.putUint32(p.requestSize);
    w.putUint32(p.ioTimeout);
    w.putUint32(p.lockTimeout);
    w.putInt32(p.flags);
    // termChar is one byte in the struct but a full 32-bit word on the wire, written as 0x0000000A
    // for LF.
    w.putUint32(p.termChar);
}

void encode(xdr::Writer& w, const DeviceReadResp& p) {
    w.reserve(12 + p.data.size());
    w.putInt32(p.error);
    w.putInt32(p.reason);
    w.putOpaque(p.data);
}

void encode(xdr::Writer& w, const DeviceGenericParms& p) {
    w.putInt32(p.lid);
    w.putInt32(p.flags);
    // Unlike the write and read arguments, lockTimeout goes before ioTimeout here, and decode
    // below reads them in that order.
    w.putUint32(p.lockTimeout);
    w.putUint32(p.ioTimeout);
}

void encode(xdr::Writer& w, const DeviceLockParms& p) {
    w.putInt32(p.lid);
    w.putInt32(p.flags);
    w.putUint32(p.lockTimeout);
}

void encode(xdr::Writer& w, const DeviceReadStbResp& p) {
    w.putInt32(p.error);
    w.putUint32(p.stb);
}

void encodeLink(xdr::Writer& w, int32_t lid) {
    w.putInt32(lid);
}

void encodeError(xdr::Writer& w, Error error) {
    w.putInt32(static_cast<int32_t>(error));
}

bool decode(xdr::Reader& r, CreateLinkParms& p) {
    return r.getInt32(p.clientId) && r.getBool(p.lockDevice) && r.getUint32(p.lockTimeout) &&
           r.getString(p.device, maxDeviceName);
}

bool decode(xdr::Reader& r, CreateLinkResp& p) {
    return r.getInt32(p.error) && r.getInt32(p.lid) && r.getUint32(p.abortPort) &&
           r.getUint32(p.maxRecvSize);
}

// data ends up as a view into the reader's buffer, which must outlive p; maxData caps the declared
// length before any bytes are taken.
bool decode(xdr::Reader& r, DeviceWriteParms& p, uint32_t maxData) {
    return r.getInt32(p.lid) && r.getUint32(p.ioTimeout) && r.getUint32(p.lockTimeout) &&
           r.getInt32(p.flags) && r.getOpaque(p.data, maxData);
}

bool decode(xdr::Reader& r, DeviceWriteResp& p) {
    return r.getInt32(p.error) && r.getUint32(p.size);
}

bool decode(xdr::Reader& r, DeviceReadParms& p) {
    uint32_t termChar = 0;
    if (!(r.getInt32(p.lid) && r.getUint32(p.requestSize) && r.getUint32(p.ioTimeout) &&
          r.getUint32(p.lockTimeout) && r.getInt32(p.flags) && r.getUint32(termChar))) {
        return false;
    }
    // Only the low byte of the word is kept: 0x0000010A becomes 0x0A.
    p.termChar = static_cast<uint8_t>(termChar);
    return true;
}

bool decode(xdr::Reader& r, DeviceReadResp& p, uint32_t maxData) {
    return r.getInt32(p.error) && r.getInt32(p.reason) && r.getOpaque(p.data, maxData);
}

bool decode(xdr::Reader& r, DeviceGenericParms& p) {
    return r.getInt32(p.lid) && r.getInt32(p.flags) && r.getUint32(p.lockTimeout) &&
           r.getUint32(p.ioTimeout);
}

bool decode(xdr::Reader& r, DeviceLockParms& p) {
    return r.getInt32(p.lid) && r.getInt32(p.flags) && r.getUint32(p.lockTimeout);
}

bool decode(xdr::Reader& r, DeviceReadStbResp& p) {
    uint32_t stb = 0;
    if (!(r.getInt32(p.error) && r.getUint32(stb))) return false;
    // The status byte travels as a word; its low eight bits are kept.
    p.stb = static_cast<uint8_t>(stb);
    return true;
}

bool decodeLink(xdr::Reader& r, int32_t& lid) {
    return r.getInt32(lid);
}

// The raw code is returned rather than an Error, so codes outside the enum still decode.
bool decodeError(xdr::Reader& r, int32_t& error) {
    return r.getInt32(error);
}

}  // namespace kestrova::proto::vxi11

namespace kestrova::proto::portmap {

void encode(xdr::Writer& w, const Mapping& m) {
    w.putUint32(m.program);
    w.putUint32(m.version);
    w.putUint32(m.protocol);
    w.putUint32(m.port);
}

bool decode(xdr::Reader& r, Mapping& m) {
    return r.getUint32(m.program) && r.getUint32(m.version) && r.getUint32(m.protocol) &&
           r.getUint32(m.port);
}

}  // namespace kestrova::proto::portmap
