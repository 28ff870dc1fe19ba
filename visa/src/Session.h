#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Cancellation.h"
#include "ResourceName.h"
#include "Transport.h"
#include "events/AsyncJobs.h"
#include "events/SessionEvents.h"
#include "formatted/Buffers.h"
#include "locks/SessionLocks.h"

namespace vantrelvisa {

// Attribute values of an instrument session that change how it works.
struct SessionAttributes {
    uint32_t timeoutMs = 2000;
    uint8_t termChar = '\n';
    bool termCharEnabled = false;
    bool sendEndEnabled = true;
    bool suppressEndEnabled = false;
    uint16_t ioProtocol = VI_PROT_NORMAL;
    uint64_t userData = 0;
    uint32_t maxQueueLength = 50;
    uint16_t readBufferMode = VI_FLUSH_DISABLE;
    uint16_t writeBufferMode = VI_FLUSH_WHEN_FULL;
    bool fileAppendEnabled = false;
    bool dmaAllowed = false;
    bool tcpNoDelay = true;
    bool tcpKeepAlive = false;
    uint32_t hislipMaxMessageKb = 1024;
    bool hislipOverlapEnabled = false;
};

// One open instrument session: its resource, attributes and transport. I/O on one session
// is serialised by `ioMutex`; `terminate` and `abortForClose` may be called from any thread
// without it, and end the call that holds it at once.
class Session {
  public:
    Session(ResourceName name, std::unique_ptr<Transport> transport);

    // VISA statuses, as viWrite, viRead, viClear, viReadSTB and viAssertTrigger return them.
    ViStatus write(const uint8_t* data, size_t size, size_t& written);
    ViStatus read(uint8_t* buffer, size_t capacity, size_t& count);
    // The same within a deadline that several transfers of one call share; `end` marks the
    // last byte written as the end of the message.
    ViStatus write(const uint8_t* data, size_t size, bool end, const Deadline& deadline,
                   size_t& written);
    ViStatus read(uint8_t* buffer, size_t capacity, size_t& count, const Deadline& deadline);
    ViStatus clear();
    ViStatus readStatusByte(uint16_t& status);
    ViStatus trigger();
    ViStatus usbControl(const UsbSetup& setup, uint8_t* data, size_t& transferred);
    ViStatus gpibControlRen(uint16_t mode);
    ViStatus close();

    // viTerminate: the call in progress ends with VI_ERROR_ABORT, and the device is asked
    // to give up what it is working on for it where its protocol has a way.
    void terminate();
    // viClose, before it waits for `ioMutex`: the call in progress and every later one end
    // with VI_ERROR_ABORT.
    void abortForClose() { cancellation_.close(); }

    // Starts a call: the session's timeout from now, which viTerminate and viClose can cut
    // short; VI_ERROR_ABORT when the session is being closed, VI_ERROR_RSRC_LOCKED when
    // another session's lock shuts this one out. Calls made of several
    // transfers (formatted, buffered and file I/O) start here once and share the deadline.
    ViStatus beginCall(Deadline& deadline);

    // The device's own lock for this session's connection, where the protocol has one
    // (locks/LockSession.h takes it after the process's lock).
    ViStatus lockOnWire(ViAccessMode type, const std::string& key, const Deadline& deadline);
    ViStatus unlockOnWire(ViAccessMode type, const Deadline& deadline);

    const ResourceName& name() const { return name_; }
    // The device's numeric network address, or empty.
    std::string peerAddress() const {
        return transport_ ? transport_->peerAddress() : std::string();
    }
    SessionAttributes attributes;
    formatted::Buffers formatted;
    std::mutex ioMutex;
    // This session's locks on its resource; every operation on the device checks them.
    SessionLocks locks;

    // Event mechanisms and asynchronous transfers.
    std::shared_ptr<SessionEvents> events = std::make_shared<SessionEvents>();
    std::shared_ptr<AsyncJobs> jobs;
    // Has the transport deliver service requests into `events` (once; with ioMutex held).
    ViStatus startServiceRequests();
    // Ends event delivery and the asynchronous jobs; before close, without ioMutex held
    // (a job may be waiting for it).
    void stopBackgroundWork();

  private:
    Cancellation cancellation_;
    // Guards `transport_` against close() while terminate() reaches the device from
    // another thread.
    std::mutex interruptMutex_;
    ResourceName name_;
    std::unique_ptr<Transport> transport_;
    bool serviceRequestsStarted_ = false;
};

}  // namespace vantrelvisa
