// Interface-level operations: GPIB bus control, USB control transfers, utility and
// interrupt signals, triggers mapping and VXI commands. USB INSTR sessions carry control
// transfers through the usbtmc driver and GPIB INSTR sessions remote enable through
// linux-gpib; the rest of GPIB bus control needs an interface session (GPIB INTFC), which
// this library does not open. Every session answers VI_ERROR_NSUP_OPER for what its
// interface lacks.
#include "ObjectTable.h"
#include "vantrelvisa/vantrelvisa.h"

using namespace vantrelvisa;

namespace {

ViStatus notSupported(ViObject vi) {
    return ObjectTable::instance().find(vi) ? VI_ERROR_NSUP_OPER : VI_ERROR_INV_OBJECT;
}

constexpr uint8_t kDeviceToHost = 0x80;

// A control transfer on a USB INSTR session, in the direction bmRequestType names.
ViStatus usbControl(ViSession vi, ViInt16 requestType, ViInt16 request, ViUInt16 value,
                    ViUInt16 index, ViUInt16 length, uint8_t* data, bool in, size_t& moved) {
    moved = 0;
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return notSupported(vi);
    if (session->name().interface != InterfaceKind::usb) return VI_ERROR_NSUP_OPER;
    if (requestType < 0 || requestType > 0xFF || request < 0 || request > 0xFF)
        return VI_ERROR_INV_PARAMETER;
    if (((requestType & kDeviceToHost) != 0) != in) return VI_ERROR_INV_PARAMETER;
    if (length > 0 && !data) return VI_ERROR_INV_PARAMETER;
    UsbSetup setup;
    setup.requestType = static_cast<uint8_t>(requestType);
    setup.request = static_cast<uint8_t>(request);
    setup.value = value;
    setup.index = index;
    setup.length = length;
    std::lock_guard lock(session->ioMutex);
    return session->usbControl(setup, data, moved);
}

}  // namespace

extern "C" {

ViStatus viGpibControlREN(ViSession vi, ViUInt16 mode) {
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return notSupported(vi);
    // GPIB, and LAN instruments whose protocol carries remote and local (VXI-11, HiSLIP);
    // the transport refuses where it does not.
    const InterfaceKind kind = session->name().interface;
    if (kind != InterfaceKind::gpib && kind != InterfaceKind::tcpip) return VI_ERROR_NSUP_OPER;
    if (mode > VI_GPIB_REN_ADDRESS_GTL) return VI_ERROR_INV_MODE;
    std::lock_guard lock(session->ioMutex);
    return session->gpibControlRen(mode);
}

ViStatus viGpibControlATN(ViSession vi, ViUInt16) {
    return notSupported(vi);
}

ViStatus viGpibSendIFC(ViSession vi) {
    return notSupported(vi);
}

ViStatus viGpibCommand(ViSession vi, ViConstBuf, ViUInt32, ViPUInt32 retCnt) {
    if (retCnt) *retCnt = 0;
    return notSupported(vi);
}

ViStatus viGpibPassControl(ViSession vi, ViUInt16, ViUInt16) {
    return notSupported(vi);
}

ViStatus viUsbControlOut(ViSession vi, ViInt16 bmRequestType, ViInt16 bRequest, ViUInt16 wValue,
                         ViUInt16 wIndex, ViUInt16 wLength, ViConstBuf buf) {
    size_t moved = 0;
    // The driver only reads from the buffer of an outgoing transfer.
    return usbControl(vi, bmRequestType, bRequest, wValue, wIndex, wLength,
                      const_cast<uint8_t*>(buf), false, moved);
}

ViStatus viUsbControlIn(ViSession vi, ViInt16 bmRequestType, ViInt16 bRequest, ViUInt16 wValue,
                        ViUInt16 wIndex, ViUInt16 wLength, ViPBuf buf, ViPUInt16 retCnt) {
    if (retCnt) *retCnt = 0;
    size_t moved = 0;
    ViStatus status =
        usbControl(vi, bmRequestType, bRequest, wValue, wIndex, wLength, buf, true, moved);
    if (retCnt) *retCnt = static_cast<ViUInt16>(moved);
    return status;
}

ViStatus viAssertUtilSignal(ViSession vi, ViUInt16) {
    return notSupported(vi);
}

ViStatus viAssertIntrSignal(ViSession vi, ViInt16, ViUInt32) {
    return notSupported(vi);
}

ViStatus viVxiCommandQuery(ViSession vi, ViUInt16, ViUInt32, ViPUInt32 response) {
    if (response) *response = 0;
    return notSupported(vi);
}

ViStatus viMapTrigger(ViSession vi, ViInt16, ViInt16, ViUInt16) {
    return notSupported(vi);
}

ViStatus viUnmapTrigger(ViSession vi, ViInt16, ViInt16) {
    return notSupported(vi);
}

ViStatus viPxiReserveTriggers(ViSession vi, ViInt16, ViAInt16, ViAInt16, ViPInt16 failureIndex) {
    if (failureIndex) *failureIndex = -1;
    return notSupported(vi);
}

}  // extern "C"
