/*
 * On Windows, resources other than LAN ones are opened through the VISA installed on the machine
 * when systemVisa finds one. Without one, openOnInstalledVisa records a bus-specific sentence as
 * failure detail and returns VI_ERROR_LIBRARY_NFOUND. windowsSearchNotes builds the notes that
 * tell viFindRsrc what it could not search.
 */
#include "FailureDetail.h"
#include "SystemVisa.h"
#include "SystemVisaTransport.h"
#include "UnavailableBuses.h"

namespace vantrelvisa {

ViStatus openOnInstalledVisa(const ResourceName& name, const OpenSettings&,
                             const Deadline& deadline, std::unique_ptr<Transport>& transport) {
    // With an installed VISA the resource is opened there by its canonical name, and the open
    // settings are not passed on.
    if (const SystemVisa* visa = systemVisa())
        return SystemVisaTransport::open(*visa, name.canonical(), deadline, transport);
    const std::string lookedFor = " (looked for " + systemVisaSearchText() + ")";
    std::string text;
    switch (name.interface) {
        case InterfaceKind::usb:
            text = "USB instruments on Windows need an installed VISA, and none was found" +
                   lookedFor +
                   "; install your instrument maker's VISA, or connect the instrument over "
                   "the LAN (TCPIP).";
            break;
        case InterfaceKind::gpib:
            text = "GPIB on Windows needs an installed VISA, and none was found" + lookedFor +
                   "; install the VISA of your GPIB board's maker, or connect the instrument "
                   "over the LAN (TCPIP).";
            break;
        default:
            text = name.canonical() + " on Windows needs an installed VISA, and none was found" +
                   lookedFor + ".";
            break;
    }
    // The detail is recorded before returning, so that viStatusDesc for this status gives the
    // sentence built above rather than only the status text.
    recordFailureDetail(VI_ERROR_LIBRARY_NFOUND, text);
    return VI_ERROR_LIBRARY_NFOUND;
}

std::string windowsSearchNotes() {
    std::string notes =
        "mDNS (DNS-SD) was not searched: the Windows build has no DNS-SD browser yet.";
    if (!systemVisa())
        notes +=
            " USB and GPIB instruments were not searched: they need an installed VISA, and "
            "none was found (looked for " +
            systemVisaSearchText() + ").";
    return notes;
}

}  // namespace vantrelvisa
