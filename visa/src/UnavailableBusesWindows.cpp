#include "UnavailableBuses.h"

#include "FailureDetail.h"

namespace vantrelvisa {

ViStatus openUsbUnavailable(const ResourceName&, const OpenSettings&, const Deadline&,
                            std::unique_ptr<Transport>&) {
    recordFailureDetail(VI_ERROR_NIMPL_OPER,
                        "USB instruments are not available on Windows yet (USBTMC needs a "
                        "WinUSB driver package); connect the instrument over the LAN (TCPIP).");
    return VI_ERROR_NIMPL_OPER;
}

ViStatus openGpibUnavailable(const ResourceName&, const OpenSettings&, const Deadline&,
                             std::unique_ptr<Transport>&) {
    recordFailureDetail(VI_ERROR_NIMPL_OPER,
                        "GPIB is not available on Windows yet; connect the instrument over the "
                        "LAN (TCPIP).");
    return VI_ERROR_NIMPL_OPER;
}

}  // namespace vantrelvisa
