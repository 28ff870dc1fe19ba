#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Deadline.h"
#include "ResourceName.h"
#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {

// Why a transport read stopped.
enum class ReadEnd {
    end,       // the device marked the last byte as the end of its message
    termChar,  // the termination character was read (only when it is enabled)
    maxCount,  // the buffer is full; more may follow
};

struct ReadSettings {
    bool termCharEnabled = false;
    uint8_t termChar = '\n';
};

// The setup packet of a USB control transfer.
struct UsbSetup {
    uint8_t requestType = 0;  // bit 7: device to host
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
};

// Settings a transport needs when it is opened.
struct OpenSettings {
    uint32_t hislipMaxMessageBytes = 1024 * 1024;
    uint32_t ioTimeoutMs = 2000;  // the session's timeout, for protocols that pass it on
};

// One connection to one device, the only thing that touches the wire. Every blocking call
// takes the operation's deadline and returns VI_ERROR_TMO once it passes; a peer that goes
// away gives VI_ERROR_CONN_LOST. A transport reports partial progress through its count
// arguments even when it fails.
class Transport {
  public:
    virtual ~Transport() = default;

    // Sends `size` bytes; `end` marks the last byte as the end of the message.
    virtual ViStatus write(const uint8_t* data, size_t size, bool end, const Deadline& deadline,
                           size_t& written) = 0;

    // Reads until the message ends, the termination character arrives or `capacity` bytes
    // are stored. On VI_SUCCESS `why` says which.
    virtual ViStatus read(uint8_t* buffer, size_t capacity, const ReadSettings& settings,
                          const Deadline& deadline, size_t& count, ReadEnd& why) = 0;

    // Device clear: the device and the transport forget pending input and output.
    virtual ViStatus clear(const Deadline& deadline) = 0;

    virtual ViStatus readStatusByte(uint16_t& status, const Deadline& deadline) {
        return VI_ERROR_NSUP_OPER;
    }
    virtual ViStatus trigger(const Deadline& deadline) { return VI_ERROR_NSUP_OPER; }

    // Starts listening for the device's service requests: from VI_SUCCESS on, `notify` is
    // called on a thread of the transport for each one, until the transport is closed.
    // Called once, with I/O serialised. VI_ERROR_NSUP_OPER when the protocol has none.
    virtual ViStatus startServiceRequests(std::function<void()> notify, const Deadline& deadline) {
        return VI_ERROR_NSUP_OPER;
    }

    // GPIB remote enable with one of the VI_GPIB_REN_* modes (checked by the caller).
    virtual ViStatus gpibControlRen(uint16_t mode, const Deadline& deadline) {
        return VI_ERROR_NSUP_OPER;
    }

    // A USB control transfer on the device's default pipe: `setup` holds bmRequestType,
    // bRequest, wValue, wIndex and wLength; `data` holds wLength bytes to send or room for
    // them. `transferred` counts the bytes that moved.
    virtual ViStatus usbControl(const UsbSetup& setup, uint8_t* data, size_t& transferred,
                                const Deadline& deadline) {
        return VI_ERROR_NSUP_OPER;
    }

    // Asks the device to end the call in progress, for viTerminate. Called from another
    // thread than the one making the call, so it touches only what is fixed once the
    // transport is open; the call itself is ended by the deadline's cancellation.
    virtual void interruptDevice() {}

    // The device's own lock for this connection: VI_EXCLUSIVE_LOCK, or VI_SHARED_LOCK named
    // `key`; the device waits for it until the deadline and answers VI_ERROR_RSRC_LOCKED when
    // another client keeps it. unlock gives back the lock of `type`. Protocols without locks
    // keep the default: locks then hold within this process only.
    virtual ViStatus lock(ViAccessMode type, const std::string& key, const Deadline& deadline) {
        return VI_SUCCESS;
    }
    virtual ViStatus unlock(ViAccessMode type, const Deadline& deadline) { return VI_SUCCESS; }

    // Orderly shutdown (for example destroy_link); the destructor releases what is left.
    virtual ViStatus close(const Deadline& deadline) = 0;

    // The numeric address of the device for network transports ("127.0.0.1"), else empty.
    virtual std::string peerAddress() const { return {}; }

    // Largest write the protocol sends in one piece (for attributes and tests); 0 if none.
    virtual size_t maxPieceSize() const { return 0; }
};

// Opens a transport for a parsed resource name.
using TransportOpener = ViStatus (*)(const ResourceName& name, const OpenSettings& settings,
                                     const Deadline& deadline,
                                     std::unique_ptr<Transport>& transport);

}  // namespace vantrelvisa
