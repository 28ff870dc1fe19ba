#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {

enum class InterfaceKind : uint16_t {
    gpib = VI_INTF_GPIB,
    asrl = VI_INTF_ASRL,
    tcpip = VI_INTF_TCPIP,
    usb = VI_INTF_USB,
};

enum class ResourceClass { instr, socket, raw, intfc };

// How a TCPIP INSTR resource is reached.
enum class LanProtocol { vxi11, hislip };

// A parsed VISA resource name. Only the fields of its interface and class are meaningful.
struct ResourceName {
    InterfaceKind interface = InterfaceKind::tcpip;
    uint16_t board = 0;
    ResourceClass resourceClass = ResourceClass::instr;

    // TCPIP
    std::string host;
    std::string lanDeviceName;  // INSTR: "inst0", "hislip0,4881", "gpib0,5", as typed
    LanProtocol lanProtocol = LanProtocol::vxi11;
    std::string hislipSubAddress;  // HiSLIP: the device name without its ",port"
    uint16_t port = 0;             // SOCKET port, or HiSLIP port (4880 unless given)
    // VXI-11: the core channel's port when the host field reads "host,port" (the portmapper
    // is then not asked); 0 otherwise.
    uint16_t vxi11Port = 0;

    // USB
    uint16_t usbVendor = 0;
    uint16_t usbProduct = 0;
    std::string usbSerial;
    int usbInterface = -1;  // -1: the lowest USBTMC interface

    // GPIB
    uint16_t gpibPrimary = 0;
    uint16_t gpibSecondary = VI_NO_SEC_ADDR;

    // ASRL
    // board holds the port number.

    // The canonical form: upper-case interface and class, board number always present.
    std::string canonical() const;
    const char* className() const;
};

// Parses a resource name with VISA's rules: interface type and class keyword are matched
// without regard to case, everything else is kept as typed. Returns VI_SUCCESS,
// VI_ERROR_INV_RSRC_NAME for a name of a known interface type that does not follow its
// grammar, or VI_ERROR_RSRC_NFOUND for a name that names no interface type at all (which
// is how an unknown alias shows).
ViStatus parseResourceName(std::string_view text, ResourceName& out);

}  // namespace vantrelvisa
