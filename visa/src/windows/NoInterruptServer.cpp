// The VXI-11 interrupt channel server listens with POSIX sockets; on Windows it is not
// built yet, so VXI-11 sessions offer no service requests there (viEnableEvent answers
// VI_ERROR_INV_EVENT for VI_EVENT_SERVICE_REQ, as on a raw socket). HiSLIP service requests
// and asynchronous I/O work on Windows as elsewhere.
#include "FailureDetail.h"
#include "Vxi11InterruptServer.h"

namespace vantrelvisa {

ViStatus Vxi11InterruptServer::start(const std::string&, std::function<void()>,
                                     std::unique_ptr<Vxi11InterruptServer>& server) {
    server.reset();
    recordFailureDetail(VI_ERROR_NSUP_OPER,
                        "VXI-11 service requests are not available on Windows yet; HiSLIP "
                        "(TCPIP0::host::hislip0::INSTR) carries them.");
    return VI_ERROR_NSUP_OPER;
}

Vxi11InterruptServer::~Vxi11InterruptServer() = default;

}  // namespace vantrelvisa
