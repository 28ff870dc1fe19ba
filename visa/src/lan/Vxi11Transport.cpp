/*
 * Carries VISA I/O to a LAN device over VXI-11, which is ONC RPC on a TCP core channel. Opening
 * finds the core port through the portmapper unless the resource name gives one, then sends
 * create_link and keeps the link id (lid_), the device's largest write piece (maxRecvSize_), the
 * host and the abort port. write cuts data into device_write calls of at most maxRecvSize_ bytes.
 * read loops over device_read and keeps any bytes beyond the caller's buffer in surplus_ for the
 * next read; a new write or a clear drops them. Service requests start a local interrupt server
 * and register it with create_intr_chan and device_enable_srq. close tears these down in reverse.
 */
#include "lan/Vxi11Transport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

#include "FailureDetail.h"
#include "proto/Vxi11.h"
#include "proto/Vxi11Interrupt.h"

namespace vantrelvisa {

namespace vxi11 = kestrova::proto::vxi11;
namespace portmap = kestrova::proto::portmap;
namespace xdr = kestrova::proto::xdr;

namespace {

constexpr size_t kReplyOverhead = 64;
// device_abort, the one procedure of the abort channel, and how long it may take.
constexpr uint32_t kDeviceAbort = 1;
// Bounds the whole abort attempt, both the connect and the call.
constexpr std::chrono::milliseconds kAbortLimit{500};

// Passed as the extra data of every call whose arguments are all encoded.
std::span<const uint8_t> noData() {
    return {};
}

// While another client holds the device's lock, an operation waits for it as long as the
// call may take, then fails with error 11 (VI_ERROR_RSRC_LOCKED).
void waitForLock(int32_t& flags, uint32_t& lockTimeout, const Deadline& deadline) {
    flags |= vxi11::flagWaitLock;
    // The lock wait gets the same remaining budget as the I/O itself, taken from the caller's
    // deadline.
    lockTimeout = deadline.remainingMilliseconds();
}

}  // namespace

// deviceNotAccessible and invalidLink both leave the link unusable, so both map to
// VI_ERROR_CONN_LOST. Any code not listed becomes VI_ERROR_IO.
ViStatus vxi11ErrorStatus(int32_t error) {
    switch (static_cast<vxi11::Error>(error)) {
        case vxi11::Error::none:
            return VI_SUCCESS;
        case vxi11::Error::syntax:
            return VI_ERROR_INV_FMT;
        case vxi11::Error::deviceNotAccessible:
        case vxi11::Error::invalidLink:
            return VI_ERROR_CONN_LOST;
        case vxi11::Error::parameter:
            return VI_ERROR_INV_PARAMETER;
        case vxi11::Error::operationNotSupported:
            return VI_ERROR_NSUP_OPER;
        case vxi11::Error::outOfResources:
            return VI_ERROR_ALLOC;
        case vxi11::Error::deviceLocked:
            return VI_ERROR_RSRC_LOCKED;
        case vxi11::Error::noLockHeld:
            return VI_ERROR_SESN_NLOCKED;
        case vxi11::Error::ioTimeout:
            return VI_ERROR_TMO;
        case vxi11::Error::abort:
            return VI_ERROR_ABORT;
        default:
            return VI_ERROR_IO;
    }
}

// Connects to the portmapper and sends GETPORT for the VXI-11 core program and version over TCP;
// the mapping's port field is 0 in a query. On success `port` holds the answer; on failure it is
// unchanged.
ViStatus lookUpCorePort(const std::string& host, uint16_t portmapperPort, const Deadline& deadline,
                        uint16_t& port) {
    RpcClient portmapper(portmap::program, portmap::version, 1024);
    const std::string step =
        "asking the portmapper (port " + std::to_string(portmapperPort) + ") for the VXI-11 port";
    ViStatus status = portmapper.connect(host, portmapperPort, deadline);
    if (status != VI_SUCCESS) {
        recordFailureStep(status, step);
        return status;
    }
    xdr::Writer arguments;
    portmap::encode(arguments, portmap::Mapping{vxi11::coreProgram, vxi11::programVersion,
                                                portmap::protocolTcp, 0});
    std::span<const uint8_t> results;
    status = portmapper.call(static_cast<uint32_t>(portmap::Procedure::getPort), arguments.bytes(),
                             noData(), false, deadline, results);
    if (status != VI_SUCCESS) {
        // A VI_ERROR_NSUP_OPER from the call is reported as VI_ERROR_RSRC_NFOUND, the resource not
        // being found there.
        status = status == VI_ERROR_NSUP_OPER ? VI_ERROR_RSRC_NFOUND : status;
        recordFailureStep(status, step, unansweredRequest(status, "GETPORT", host));
        return status;
    }
    xdr::Reader reader(results);
    uint32_t found = 0;
    // A reply too short to hold a port is a protocol error, not a missing resource.
    if (!reader.getUint32(found)) return VI_ERROR_IO;
    // 0: no VXI-11 server registered on that host.
    if (found == 0 || found > 0xFFFF) {
        recordFailureDetail(VI_ERROR_RSRC_NFOUND,
                            step + ": " + host + " has no VXI-11 server registered");
        return VI_ERROR_RSRC_NFOUND;
    }
    port = static_cast<uint16_t>(found);
    return VI_SUCCESS;
}

// The transport starts unlinked; link() or the attaching constructor must run before any device
// call.
Vxi11Transport::Vxi11Transport()
    : core_(vxi11::coreProgram, vxi11::programVersion, kMaxReadRequest + kReplyOverhead) {}

// Attaches a stream that is already connected and adopts a link made elsewhere: no create_link is
// sent, and host_ is not set here.
Vxi11Transport::Vxi11Transport(TcpStream stream, uint32_t firstXid, int32_t lid,
                               uint32_t maxRecvSize, std::chrono::milliseconds replyGrace)
    : Vxi11Transport() {
    replyGrace_ = replyGrace;
    core_.attach(std::move(stream), firstXid);
    lid_ = lid;
    linked_ = true;
    maxRecvSize_ = maxRecvSize;
}

ViStatus Vxi11Transport::open(const ResourceName& name, const OpenSettings&,
                              const Deadline& deadline, std::unique_ptr<Transport>& transport) {
    return openVia(name, portmap::port, deadline, transport);
}

ViStatus Vxi11Transport::openVia(const ResourceName& name, uint16_t portmapperPort,
                                 const Deadline& deadline, std::unique_ptr<Transport>& transport) {
    // A nonzero port in the resource name skips the portmapper entirely.
    uint16_t corePort = name.vxi11Port;
    if (corePort == 0) {
        ViStatus status = lookUpCorePort(name.host, portmapperPort, deadline, corePort);
        if (status != VI_SUCCESS) return status;
    }
    auto opened = std::make_unique<Vxi11Transport>();
    ViStatus status = opened->link(name, corePort, deadline);
    if (status != VI_SUCCESS) return status;
    // `transport` is set only on success; on any failure the caller's pointer is left as it was.
    transport = std::move(opened);
    return VI_SUCCESS;
}

ViStatus Vxi11Transport::link(const ResourceName& name, uint16_t corePort,
                              const Deadline& deadline) {
    const std::string step = "VXI-11 core channel (port " + std::to_string(corePort) + ")";
    ViStatus status = core_.connect(name.host, corePort, deadline);
    if (status != VI_SUCCESS) {
        recordFailureStep(status, step);
        return status;
    }
    vxi11::CreateLinkParms parms;
    // A random client id kept to 31 bits, so the signed field is never negative.
    parms.clientId = static_cast<int32_t>(std::random_device{}() & 0x7FFFFFFF);
    parms.device = name.lanDeviceName;
    xdr::Writer arguments;
    vxi11::encode(arguments, parms);
    std::span<const uint8_t> results;
    status = core_.call(static_cast<uint32_t>(vxi11::Procedure::createLink), arguments.bytes(),
                        noData(), false, deadline, results);
    if (status != VI_SUCCESS) {
        recordFailureStep(status, step, unansweredRequest(status, "create_link", name.host));
        return status;
    }
    xdr::Reader reader(results);
    vxi11::CreateLinkResp response;
    if (!vxi11::decode(reader, response)) return VI_ERROR_IO;
    // An unknown device name is a resource that is not there.
    if (response.error != 0) return VI_ERROR_RSRC_NFOUND;
    // write cuts data into pieces of maxRecvSize_ bytes; a size of 0 would give empty pieces that
    // never advance.
    if (response.maxRecvSize == 0) return VI_ERROR_IO;
    lid_ = response.lid;
    linked_ = true;
    maxRecvSize_ = response.maxRecvSize;
    host_ = name.host;
    // A port above 16 bits leaves abortPort_ at 0, which makes interruptDevice do nothing.
    abortPort_ = response.abortPort <= 0xFFFF ? static_cast<uint16_t>(response.abortPort) : 0;
    return VI_SUCCESS;
}

// Opens a fresh connection to the abort channel for each call and sends device_abort for this
// link; connect failures, call failures and results are all ignored.
void Vxi11Transport::interruptDevice() {
    if (abortPort_ == 0) return;
    // A device that does not answer on its abort channel must not hold up viTerminate.
    const Deadline deadline = Deadline::after(kAbortLimit);
    RpcClient abortChannel(vxi11::asyncProgram, vxi11::programVersion, 1024);
    if (abortChannel.connect(host_, abortPort_, deadline) != VI_SUCCESS) return;
    xdr::Writer arguments;
    vxi11::encodeLink(arguments, lid_);
    std::span<const uint8_t> results;
    abortChannel.call(kDeviceAbort, arguments.bytes(), noData(), false, deadline, results);
}

ViStatus Vxi11Transport::write(const uint8_t* data, size_t size, bool end, const Deadline& deadline,
                               size_t& written) {
    written = 0;
    // A new message: what is left of the last reply is no longer wanted.
    dropSurplus();
    const Deadline replyBy = replyDeadline(deadline);
    // An empty write still delivers END when asked to.
    do {
        // The first piece is always tried. A later piece stops with VI_ERROR_TMO, and `written`
        // then shows what the device took.
        if (written > 0 && deadline.expired()) return VI_ERROR_TMO;
        // For 10000 bytes with maxRecvSize_ 4096, the pieces are 4096, 4096 and 1808, and only the
        // last carries flagEnd when `end` is set.
        size_t piece = std::min<size_t>(size - written, maxRecvSize_);
        bool last = written + piece == size;
        vxi11::DeviceWriteParms parms;
        parms.lid = lid_;
        parms.ioTimeout = deadline.remainingMilliseconds();
        parms.flags = (last && end) ? vxi11::flagEnd : 0;
        waitForLock(parms.flags, parms.lockTimeout, deadline);
        // The data goes out from the caller's buffer; only the fixed arguments are encoded.
        xdr::Writer arguments;
        // Room for the four 4-byte fields written next.
        arguments.reserve(4 * 4);
        arguments.putInt32(parms.lid);
        arguments.putUint32(parms.ioTimeout);
        arguments.putUint32(parms.lockTimeout);
        arguments.putInt32(parms.flags);
        std::span<const uint8_t> results;
        ViStatus status =
            core_.call(static_cast<uint32_t>(vxi11::Procedure::deviceWrite), arguments.bytes(),
                       std::span(data + written, piece), true, replyBy, results);
        if (status != VI_SUCCESS) return status;
        xdr::Reader reader(results);
        vxi11::DeviceWriteResp response;
        if (!vxi11::decode(reader, response)) return VI_ERROR_IO;
        if (response.error != 0) return vxi11ErrorStatus(response.error);
        // A count above the piece, or 0 for a non-empty piece, is a protocol error. A shorter
        // count is accepted, and the next pass resends the rest from the new `written`.
        if (response.size > piece || (response.size == 0 && piece != 0)) return VI_ERROR_IO;
        written += response.size;
    } while (written < size);
    return VI_SUCCESS;
}

void Vxi11Transport::dropSurplus() {
    surplus_.clear();
    surplusAt_ = 0;
    surplusReason_ = 0;
}

// Serves the next bytes from surplus_. It returns true when the read ends here and false when the
// surplus ran out with no reason and room remains, so read continues with device_read after
// `count` bytes. For example, 100 surplus bytes with capacity 40 give 40 bytes and maxCount; a
// later read with capacity 100 gets the remaining 60, and the saved reason decides the end.
bool Vxi11Transport::takeSurplus(uint8_t* buffer, size_t capacity, size_t& count, ReadEnd& why,
                                 bool termCharEnabled) {
    const size_t piece = std::min(capacity, surplus_.size() - surplusAt_);
    std::memcpy(buffer, surplus_.data() + surplusAt_, piece);
    surplusAt_ += piece;
    count = piece;
    if (surplusAt_ < surplus_.size()) {
        why = ReadEnd::maxCount;
        return true;
    }
    const int32_t reason = surplusReason_;
    dropSurplus();
    if (reason & vxi11::reasonEnd) {
        why = ReadEnd::end;
        return true;
    }
    if ((reason & vxi11::reasonTermChar) && termCharEnabled) {
        why = ReadEnd::termChar;
        return true;
    }
    // The buffer filled exactly as the surplus ran out, with no reason saved.
    if (count == capacity) {
        why = ReadEnd::maxCount;
        return true;
    }
    return false;
}

ViStatus Vxi11Transport::read(uint8_t* buffer, size_t capacity, const ReadSettings& settings,
                              const Deadline& deadline, size_t& count, ReadEnd& why) {
    count = 0;
    if (!surplus_.empty() && takeSurplus(buffer, capacity, count, why, settings.termCharEnabled))
        return VI_SUCCESS;
    const Deadline replyBy = replyDeadline(deadline);
    // Each device_read may legally return no bytes and no reason ("more follows"); only the
    // call's deadline stops a device that keeps answering that way.
    for (bool first = true; count < capacity; first = false) {
        if (!first && deadline.expired()) return VI_ERROR_TMO;
        vxi11::DeviceReadParms parms;
        parms.lid = lid_;
        // Never asks for more than kMaxReadRequest, whatever the buffer size.
        parms.requestSize =
            static_cast<uint32_t>(std::min<size_t>(capacity - count, kMaxReadRequest));
        parms.ioTimeout = deadline.remainingMilliseconds();
        parms.flags = settings.termCharEnabled ? vxi11::flagTermCharSet : 0;
        waitForLock(parms.flags, parms.lockTimeout, deadline);
        parms.termChar = settings.termChar;
        xdr::Writer arguments;
        arguments.reserve(6 * 4);
        vxi11::encode(arguments, parms);
        std::span<const uint8_t> results;
        ViStatus status = core_.call(static_cast<uint32_t>(vxi11::Procedure::deviceRead),
                                     arguments.bytes(), noData(), false, replyBy, results);
        if (status != VI_SUCCESS) return status;
        xdr::Reader reader(results);
        vxi11::DeviceReadResp response;
        // Some devices send the whole reply whatever the request said; it is taken (up to
        // the bound on any reply) and what does not fit waits for the next read.
        if (!vxi11::decode(reader, response, kMaxReadRequest)) return VI_ERROR_IO;
        if (response.error != 0) return vxi11ErrorStatus(response.error);
        const size_t fits = std::min(response.data.size(), capacity - count);
        std::memcpy(buffer + count, response.data.data(), fits);
        count += fits;
        // The rest of an oversized reply is kept together with its reason, and that reason takes
        // effect only once takeSurplus has drained it.
        if (fits < response.data.size()) {
            surplus_.assign(response.data.begin() + static_cast<std::ptrdiff_t>(fits),
                            response.data.end());
            surplusAt_ = 0;
            surplusReason_ = response.reason;
            why = ReadEnd::maxCount;
            return VI_SUCCESS;
        }
        if (response.reason & vxi11::reasonEnd) {
            why = ReadEnd::end;
            return VI_SUCCESS;
        }
        // A term-char reason counts only when the caller enabled termination on it.
        if ((response.reason & vxi11::reasonTermChar) && settings.termCharEnabled) {
            why = ReadEnd::termChar;
            return VI_SUCCESS;
        }
        // No reason, or the request count: more of the message follows.
    }
    // The buffer was filled over several replies, none of which gave a reason to stop.
    why = ReadEnd::maxCount;
    return VI_SUCCESS;
}

// Builds the common lid, ioTimeout and lock-wait arguments shared by device_clear, device_readstb,
// device_trigger, device_remote and device_local.
ViStatus Vxi11Transport::genericCall(uint32_t procedure, const Deadline& deadline,
                                     std::span<const uint8_t>& results) {
    vxi11::DeviceGenericParms parms;
    parms.lid = lid_;
    parms.ioTimeout = deadline.remainingMilliseconds();
    waitForLock(parms.flags, parms.lockTimeout, deadline);
    xdr::Writer arguments;
    vxi11::encode(arguments, parms);
    return core_.call(procedure, arguments.bytes(), noData(), false, replyDeadline(deadline),
                      results);
}

ViStatus Vxi11Transport::clear(const Deadline& deadline) {
    // Bytes left from before the clear must not be returned by a later read.
    dropSurplus();
    std::span<const uint8_t> results;
    ViStatus status =
        genericCall(static_cast<uint32_t>(vxi11::Procedure::deviceClear), deadline, results);
    if (status != VI_SUCCESS) return status;
    xdr::Reader reader(results);
    int32_t error = 0;
    if (!vxi11::decodeError(reader, error)) return VI_ERROR_IO;
    return vxi11ErrorStatus(error);
}

ViStatus Vxi11Transport::readStatusByte(uint16_t& statusByte, const Deadline& deadline) {
    std::span<const uint8_t> results;
    ViStatus status =
        genericCall(static_cast<uint32_t>(vxi11::Procedure::deviceReadStb), deadline, results);
    if (status != VI_SUCCESS) return status;
    xdr::Reader reader(results);
    vxi11::DeviceReadStbResp response;
    if (!vxi11::decode(reader, response)) return VI_ERROR_IO;
    if (response.error != 0) return vxi11ErrorStatus(response.error);
    statusByte = response.stb;
    return VI_SUCCESS;
}

ViStatus Vxi11Transport::trigger(const Deadline& deadline) {
    std::span<const uint8_t> results;
    ViStatus status =
        genericCall(static_cast<uint32_t>(vxi11::Procedure::deviceTrigger), deadline, results);
    if (status != VI_SUCCESS) return status;
    xdr::Reader reader(results);
    int32_t error = 0;
    if (!vxi11::decodeError(reader, error)) return VI_ERROR_IO;
    return vxi11ErrorStatus(error);
}

ViStatus Vxi11Transport::gpibControlRen(uint16_t mode, const Deadline& deadline) {
    // The four asserting modes send device_remote; any other mode sends device_local.
    const bool remote = mode == VI_GPIB_REN_ASSERT || mode == VI_GPIB_REN_ASSERT_ADDRESS ||
                        mode == VI_GPIB_REN_ASSERT_LLO || mode == VI_GPIB_REN_ASSERT_ADDRESS_LLO;
    std::span<const uint8_t> results;
    ViStatus status = genericCall(static_cast<uint32_t>(remote ? vxi11::Procedure::deviceRemote
                                                               : vxi11::Procedure::deviceLocal),
                                  deadline, results);
    if (status != VI_SUCCESS) return status;
    xdr::Reader reader(results);
    int32_t error = 0;
    if (!vxi11::decodeError(reader, error)) return VI_ERROR_IO;
    return vxi11ErrorStatus(error);
}

// Maps the device's error code to a status. The overload below returns the raw code, for callers
// that accept some codes.
ViStatus Vxi11Transport::errorCall(uint32_t procedure, std::span<const uint8_t> arguments,
                                   const Deadline& deadline) {
    int32_t error = 0;
    const ViStatus status = errorCall(procedure, arguments, deadline, error);
    return status != VI_SUCCESS ? status : vxi11ErrorStatus(error);
}

ViStatus Vxi11Transport::errorCall(uint32_t procedure, std::span<const uint8_t> arguments,
                                   const Deadline& deadline, int32_t& error) {
    std::span<const uint8_t> results;
    ViStatus status =
        core_.call(procedure, arguments, noData(), false, replyDeadline(deadline), results);
    if (status != VI_SUCCESS) return status;
    xdr::Reader reader(results);
    return vxi11::decodeError(reader, error) ? VI_SUCCESS : VI_ERROR_IO;
}

// The order is required: the server must be listening before create_intr_chan tells the device its
// address and port, and the enable carries that server's handle. On any failure the local server
// is destroyed, which stops its thread, and interrupts_ is unchanged.
ViStatus Vxi11Transport::startServiceRequests(std::function<void()> notify,
                                              const Deadline& deadline) {
    std::unique_ptr<Vxi11InterruptServer> server;
    ViStatus status = Vxi11InterruptServer::start(core_.peerAddress(), std::move(notify), server);
    if (status != VI_SUCCESS) return status;
    xdr::Writer channel;
    vxi11::encode(channel, vxi11::CreateInterruptChannelParms{server->address(), server->port()});
    int32_t error = 0;
    status = errorCall(static_cast<uint32_t>(vxi11::Procedure::createInterruptChannel),
                       channel.bytes(), deadline, error);
    if (status != VI_SUCCESS) return status;
    // A channel another link of this connection made serves this one as well.
    if (error != 0 && error != static_cast<int32_t>(vxi11::Error::channelAlreadyEstablished))
        return error == static_cast<int32_t>(vxi11::Error::operationNotSupported)
                   ? VI_ERROR_NSUP_OPER
                   : vxi11ErrorStatus(error);
    xdr::Writer enable;
    // This handle is what the interrupt server compares in each device_intr_srq before counting
    // it.
    vxi11::encode(enable, vxi11::DeviceEnableSrqParms{lid_, true, server->handle()});
    status = errorCall(static_cast<uint32_t>(vxi11::Procedure::deviceEnableSrq), enable.bytes(),
                       deadline, error);
    if (status != VI_SUCCESS) return status;
    if (error != 0) return vxi11ErrorStatus(error);
    interrupts_ = std::move(server);
    return VI_SUCCESS;
}

ViStatus Vxi11Transport::lock(ViAccessMode type, const std::string&, const Deadline& deadline) {
    // Only exclusive locks go to the device; any other type succeeds with no call.
    if (type != VI_EXCLUSIVE_LOCK) return VI_SUCCESS;
    vxi11::DeviceLockParms parms;
    parms.lid = lid_;
    // The device waits for another link's lock up to the time left, then answers error 11.
    parms.flags = vxi11::flagWaitLock;
    parms.lockTimeout = deadline.remainingMilliseconds();
    xdr::Writer arguments;
    vxi11::encode(arguments, parms);
    return errorCall(static_cast<uint32_t>(vxi11::Procedure::deviceLock), arguments.bytes(),
                     deadline);
}

ViStatus Vxi11Transport::unlock(ViAccessMode type, const Deadline& deadline) {
    if (type != VI_EXCLUSIVE_LOCK) return VI_SUCCESS;
    xdr::Writer arguments;
    vxi11::encodeLink(arguments, lid_);
    return errorCall(static_cast<uint32_t>(vxi11::Procedure::deviceUnlock), arguments.bytes(),
                     deadline);
}

ViStatus Vxi11Transport::close(const Deadline& deadline) {
    ViStatus status = VI_SUCCESS;
    // Errors from destroy_intr_chan are ignored, so that the link is still destroyed.
    if (linked_ && interrupts_) {
        xdr::Writer none;
        int32_t error = 0;
        errorCall(static_cast<uint32_t>(vxi11::Procedure::destroyInterruptChannel), none.bytes(),
                  deadline, error);
    }
    // Destroying the server stops its thread and closes its listener.
    interrupts_.reset();
    if (linked_) {
        xdr::Writer arguments;
        vxi11::encodeLink(arguments, lid_);
        std::span<const uint8_t> results;
        status = core_.call(static_cast<uint32_t>(vxi11::Procedure::destroyLink), arguments.bytes(),
                            noData(), false, deadline, results);
        // Cleared even when destroy_link fails, so a second close sends nothing to the device.
        linked_ = false;
    }
    // The core channel closes whatever the outcome, and the status returned is that of
    // destroy_link.
    core_.close();
    return status;
}

}  // namespace vantrelvisa
