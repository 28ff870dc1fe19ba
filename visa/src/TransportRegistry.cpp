#include "TransportRegistry.h"

#include "lan/HislipTransport.h"
#include "lan/SocketTransport.h"
#include "lan/Vxi11Transport.h"
#if defined(_WIN32)
#include "UnavailableBuses.h"
#else
#include "gpib/GpibTransport.h"
#include "usb/UsbtmcTransport.h"
#endif

namespace vantrelvisa {
namespace {

struct TransportEntry {
    InterfaceKind interface;
    ResourceClass resourceClass;
    bool hislip;  // TCPIP INSTR only: HiSLIP rather than VXI-11
    TransportOpener open;
};

// One row per transport.
const TransportEntry kTransports[] = {
    {InterfaceKind::tcpip, ResourceClass::instr, false, Vxi11Transport::open},
    {InterfaceKind::tcpip, ResourceClass::instr, true, HislipTransport::open},
    {InterfaceKind::tcpip, ResourceClass::socket, false, SocketTransport::open},
#if !defined(_WIN32)
    {InterfaceKind::usb, ResourceClass::instr, false, UsbtmcTransport::open},
    {InterfaceKind::gpib, ResourceClass::instr, false, GpibTransport::open},
#endif
};

}  // namespace

ViStatus openTransport(const ResourceName& name, const OpenSettings& settings,
                       const Deadline& deadline, std::unique_ptr<Transport>& transport) {
    bool hislip = name.interface == InterfaceKind::tcpip &&
                  name.resourceClass == ResourceClass::instr &&
                  name.lanProtocol == LanProtocol::hislip;
    for (const auto& entry : kTransports)
        if (entry.interface == name.interface && entry.resourceClass == name.resourceClass &&
            entry.hislip == hislip)
            return entry.open(name, settings, deadline, transport);
#if defined(_WIN32)
    // Every bus but LAN goes to the VISA installed on the machine.
    return openOnInstalledVisa(name, settings, deadline, transport);
#else
    // A well-formed name whose interface this build cannot drive yet.
    return VI_ERROR_NIMPL_OPER;
#endif
}

}  // namespace vantrelvisa
