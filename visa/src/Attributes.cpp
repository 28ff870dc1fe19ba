/*
 * Implements viGetAttribute and viSetAttribute for resource managers, sessions, find lists and
 * events. The table kAttributes gives each supported attribute its storage width and whether it is
 * writable. readValue dispatches on the object kind to a per-kind function that fills a Value, or
 * returns false when the attribute does not apply to that object, and store then writes exactly
 * the table's width. A set must first pass that same read, which acts as the applicability check.
 * It must then be writable, and the value is masked to its width before setManager or setSession
 * validates and stores it. Event objects bypass the table and go to getEventAttribute.
 */
#include "Attributes.h"

#include <cstring>
#include <string>

#include "SystemVisa.h"
#include "events/Event.h"

namespace vantrelvisa {
namespace {

// How many bytes store writes for an attribute. Text is written NUL-terminated, capped at
// kTextCapacity bytes including the NUL.
enum class Width { u8, u16, u32, u64, text };

struct AttributeInfo {
    ViAttr id;
    Width width;
    bool writable;
};

// An id missing from this table is VI_ERROR_NSUP_ATTR for get and set alike, even if a value
// function below knows it. Being listed does not make an attribute apply to every object:
// readValue decides that per object and interface.
constexpr AttributeInfo kAttributes[] = {
    {VI_ATTR_RSRC_CLASS, Width::text, false},
    {VI_ATTR_RSRC_NAME, Width::text, false},
    {VI_ATTR_RSRC_IMPL_VERSION, Width::u32, false},
    {VI_ATTR_RSRC_LOCK_STATE, Width::u32, false},
    {VI_ATTR_MAX_QUEUE_LENGTH, Width::u32, true},
    {VI_ATTR_USER_DATA_32, Width::u32, true},
    {VI_ATTR_USER_DATA_64, Width::u64, true},
    {VI_ATTR_SEND_END_EN, Width::u16, true},
    {VI_ATTR_TERMCHAR, Width::u8, true},
    {VI_ATTR_TMO_VALUE, Width::u32, true},
    {VI_ATTR_IO_PROT, Width::u16, true},
    {VI_ATTR_DMA_ALLOW_EN, Width::u16, true},
    {VI_ATTR_RD_BUF_OPER_MODE, Width::u16, true},
    {VI_ATTR_RD_BUF_SIZE, Width::u32, false},
    {VI_ATTR_WR_BUF_OPER_MODE, Width::u16, true},
    {VI_ATTR_WR_BUF_SIZE, Width::u32, false},
    {VI_ATTR_SUPPRESS_END_EN, Width::u16, true},
    {VI_ATTR_TERMCHAR_EN, Width::u16, true},
    {VI_ATTR_RSRC_SPEC_VERSION, Width::u32, false},
    {VI_ATTR_INTF_TYPE, Width::u16, false},
    {VI_ATTR_GPIB_PRIMARY_ADDR, Width::u16, false},
    {VI_ATTR_GPIB_SECONDARY_ADDR, Width::u16, false},
    {VI_ATTR_RSRC_MANF_NAME, Width::text, false},
    {VI_ATTR_RSRC_MANF_ID, Width::u16, false},
    {VI_ATTR_INTF_NUM, Width::u16, false},
    {VI_ATTR_INTF_INST_NAME, Width::text, false},
    {VI_ATTR_FILE_APPEND_EN, Width::u16, true},
    {VI_ATTR_TCPIP_ADDR, Width::text, false},
    {VI_ATTR_TCPIP_HOSTNAME, Width::text, false},
    {VI_ATTR_TCPIP_PORT, Width::u16, false},
    {VI_ATTR_TCPIP_DEVICE_NAME, Width::text, false},
    {VI_ATTR_TCPIP_NODELAY, Width::u16, true},
    {VI_ATTR_TCPIP_KEEPALIVE, Width::u16, true},
    {VI_ATTR_4882_COMPLIANT, Width::u16, false},
    {VI_ATTR_USB_SERIAL_NUM, Width::text, false},
    {VI_ATTR_USB_INTFC_NUM, Width::u16, false},
    {VI_ATTR_MANF_ID, Width::u16, false},
    {VI_ATTR_MODEL_CODE, Width::u16, false},
    {VI_ATTR_TCPIP_HISLIP_OVERLAP_EN, Width::u16, true},
    {VI_ATTR_TCPIP_HISLIP_VERSION, Width::u32, false},
    {VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB, Width::u32, true},
    {VI_ATTR_TCPIP_IS_HISLIP, Width::u16, false},
    {VI_VANTREL_ATTR_FIND_TMO_VALUE, Width::u32, true},
    {VI_VANTREL_ATTR_FIND_NOTES, Width::text, false},
    {VI_VANTREL_ATTR_FIND_ORIGIN, Width::text, false},
    {VI_VANTREL_ATTR_INSTALLED_VISA, Width::text, false},
};

constexpr const char* kManufacturer = "Vantrel Technologies";
constexpr uint16_t kManufacturerId = 0x0F7A;
constexpr uint32_t kImplementationVersion = 0x00100000;  // 1.0
// Major version sits at bit 20 and minor at bit 8: 5.8 gives (5 << 20) | (8 << 8) = 0x00500800.
constexpr uint32_t kSpecVersion = 0x00500800;            // 5.8
constexpr uint32_t kHislipVersion = 0x00010000;          // 1.0
// Includes the terminating NUL, so at most 255 text bytes reach the caller.
constexpr size_t kTextCapacity = 256;

// A linear search over the table; the table is small and each id appears once.
const AttributeInfo* findInfo(ViAttr id) {
    for (const auto& info : kAttributes)
        if (info.id == id) return &info;
    return nullptr;
}

// Only the member matching the attribute's Width is meaningful; the other keeps its default.
struct Value {
    uint64_t number = 0;
    std::string text;
};

// Attributes common to every object kind that keeps them: resource managers and sessions.
template <typename Attributes>
bool commonValue(const Attributes& a, ViAttr id, Value& v) {
    // Lock state here is always VI_NO_LOCK, and sessionValue answers it from its locks before
    // reaching this switch. Both user-data attributes read one 64-bit field: after setting
    // USER_DATA_64 to 0x100000002, USER_DATA_32 reads 2.
    switch (id) {
        case VI_ATTR_RSRC_MANF_NAME:
            v.text = kManufacturer;
            return true;
        case VI_ATTR_RSRC_MANF_ID:
            v.number = kManufacturerId;
            return true;
        case VI_ATTR_RSRC_IMPL_VERSION:
            v.number = kImplementationVersion;
            return true;
        case VI_ATTR_RSRC_SPEC_VERSION:
            v.number = kSpecVersion;
            return true;
        case VI_ATTR_RSRC_LOCK_STATE:
            v.number = VI_NO_LOCK;
            return true;
        case VI_ATTR_TMO_VALUE:
            v.number = a.timeoutMs;
            return true;
        case VI_ATTR_MAX_QUEUE_LENGTH:
            v.number = a.maxQueueLength;
            return true;
        case VI_ATTR_USER_DATA_32:
            v.number = a.userData & 0xFFFFFFFFu;
            return true;
        case VI_ATTR_USER_DATA_64:
            v.number = a.userData;
            return true;
        default:
            return false;
    }
}

// A manager reports "::INSTR" as its resource name. The installed-VISA path is an empty string
// when no system VISA was found.
bool managerValue(const ManagerAttributes& a, ViAttr id, Value& v) {
    if (id == VI_ATTR_RSRC_NAME) {
        v.text = "::INSTR";
        return true;
    }
    if (id == VI_VANTREL_ATTR_FIND_TMO_VALUE) {
        v.number = a.findTimeoutMs;
        return true;
    }
    if (id == VI_VANTREL_ATTR_INSTALLED_VISA) {
        const SystemVisa* visa = systemVisa();
        v.text = visa ? visa->path : std::string();
        return true;
    }
    return commonValue(a, id, v);
}

bool isTcpip(const ResourceName& n) {
    return n.interface == InterfaceKind::tcpip;
}
// True only for a TCPIP INSTR name whose LAN protocol is HiSLIP; socket resources never count.
bool isHislip(const ResourceName& n) {
    return isTcpip(n) && n.resourceClass == ResourceClass::instr &&
           n.lanProtocol == LanProtocol::hislip;
}

// Interface-specific attributes answer only when the session's parsed name has that interface or
// class. For example, VI_ATTR_TCPIP_NODELAY on a GPIB session falls through to false, which
// callers turn into VI_ERROR_NSUP_ATTR.
bool sessionValue(const Session& s, ViAttr id, Value& v) {
    const SessionAttributes& a = s.attributes;
    const ResourceName& n = s.name();
    if (id == VI_ATTR_RSRC_LOCK_STATE) {
        v.number = s.locks.state();
        return true;
    }
    if (commonValue(a, id, v)) return true;
    switch (id) {
        case VI_ATTR_RSRC_CLASS:
            v.text = n.className();
            return true;
        case VI_ATTR_RSRC_NAME:
            // VI_ATTR_RSRC_NAME and VI_ATTR_INTF_INST_NAME both return the canonical form of the
            // parsed name.
            v.text = n.canonical();
            return true;
        case VI_ATTR_INTF_TYPE:
            v.number = static_cast<uint16_t>(n.interface);
            return true;
        case VI_ATTR_INTF_NUM:
            v.number = n.board;
            return true;
        case VI_ATTR_INTF_INST_NAME:
            v.text = n.canonical();
            return true;
        case VI_ATTR_SEND_END_EN:
            v.number = a.sendEndEnabled;
            return true;
        case VI_ATTR_TERMCHAR:
            v.number = a.termChar;
            return true;
        case VI_ATTR_TERMCHAR_EN:
            v.number = a.termCharEnabled;
            return true;
        case VI_ATTR_SUPPRESS_END_EN:
            v.number = a.suppressEndEnabled;
            return true;
        case VI_ATTR_IO_PROT:
            v.number = a.ioProtocol;
            return true;
        case VI_ATTR_DMA_ALLOW_EN:
            v.number = a.dmaAllowed;
            return true;
        case VI_ATTR_FILE_APPEND_EN:
            v.number = a.fileAppendEnabled;
            return true;
        case VI_ATTR_RD_BUF_OPER_MODE:
            v.number = a.readBufferMode;
            return true;
        case VI_ATTR_WR_BUF_OPER_MODE:
            v.number = a.writeBufferMode;
            return true;
        case VI_ATTR_RD_BUF_SIZE:
            // The buffer sizes are atomics owned by the formatted-I/O state, read here without
            // taking the I/O mutex.
            v.number = s.formatted.readSize.load();
            return true;
        case VI_ATTR_WR_BUF_SIZE:
            v.number = s.formatted.writeSize.load();
            return true;
        case VI_ATTR_4882_COMPLIANT:
            // Compliance is reported purely from the resource class: 1 for INSTR and 0 for
            // anything else.
            v.number = n.resourceClass == ResourceClass::instr;
            return true;
        default:
            break;
    }
    if (isTcpip(n)) {
        switch (id) {
            case VI_ATTR_TCPIP_ADDR:
                v.text = s.peerAddress();
                // When the session has no peer address, the host text from the resource name is
                // returned instead.
                if (v.text.empty()) v.text = n.host;
                return true;
            case VI_ATTR_TCPIP_HOSTNAME:
                v.text = n.host;
                return true;
            case VI_ATTR_TCPIP_NODELAY:
                v.number = a.tcpNoDelay;
                return true;
            case VI_ATTR_TCPIP_KEEPALIVE:
                v.number = a.tcpKeepAlive;
                return true;
            default:
                break;
        }
        // The port is exposed only for SOCKET resources, whose names carry one.
        if (n.resourceClass == ResourceClass::socket && id == VI_ATTR_TCPIP_PORT) {
            v.number = n.port;
            return true;
        }
        if (n.resourceClass == ResourceClass::instr) {
            switch (id) {
                case VI_ATTR_TCPIP_DEVICE_NAME:
                    v.text = n.lanDeviceName;
                    return true;
                case VI_ATTR_TCPIP_IS_HISLIP:
                    v.number = isHislip(n);
                    return true;
                default:
                    break;
            }
        }
        if (isHislip(n)) {
            switch (id) {
                case VI_ATTR_TCPIP_HISLIP_VERSION:
                    v.number = kHislipVersion;
                    return true;
                case VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB:
                    v.number = a.hislipMaxMessageKb;
                    return true;
                case VI_ATTR_TCPIP_HISLIP_OVERLAP_EN:
                    v.number = a.hislipOverlapEnabled;
                    return true;
                default:
                    break;
            }
        }
    }
    if (n.interface == InterfaceKind::gpib) {
        if (id == VI_ATTR_GPIB_PRIMARY_ADDR) return v.number = n.gpibPrimary, true;
        if (id == VI_ATTR_GPIB_SECONDARY_ADDR) return v.number = n.gpibSecondary, true;
    }
    if (n.interface == InterfaceKind::usb) {
        switch (id) {
            case VI_ATTR_USB_SERIAL_NUM:
                v.text = n.usbSerial;
                return true;
            case VI_ATTR_USB_INTFC_NUM:
                // A negative interface number is reported as 0 rather than wrapping to a large
                // unsigned value.
                v.number = n.usbInterface < 0 ? 0 : n.usbInterface;
                return true;
            case VI_ATTR_MANF_ID:
                v.number = n.usbVendor;
                return true;
            case VI_ATTR_MODEL_CODE:
                v.number = n.usbProduct;
                return true;
            default:
                break;
        }
    }
    return false;
}

// Numbers are narrowed by a cast, so the caller's buffer receives exactly 1, 2, 4 or 8 bytes. A
// 300-byte text is cut to its first 255 bytes followed by a NUL.
void store(const AttributeInfo& info, const Value& v, void* out) {
    switch (info.width) {
        case Width::u8: {
            uint8_t x = static_cast<uint8_t>(v.number);
            std::memcpy(out, &x, sizeof x);
            return;
        }
        case Width::u16: {
            uint16_t x = static_cast<uint16_t>(v.number);
            std::memcpy(out, &x, sizeof x);
            return;
        }
        case Width::u32: {
            uint32_t x = static_cast<uint32_t>(v.number);
            std::memcpy(out, &x, sizeof x);
            return;
        }
        case Width::u64:
            std::memcpy(out, &v.number, sizeof v.number);
            return;
        case Width::text: {
            size_t n = std::min(v.text.size(), kTextCapacity - 1);
            std::memcpy(out, v.text.data(), n);
            static_cast<char*>(out)[n] = '\0';
            return;
        }
    }
}

// For example, 0x141 masked to u8 gives 0x41, and u64 and text values pass through unchanged.
uint64_t maskToWidth(Width width, uint64_t value) {
    switch (width) {
        case Width::u8:
            return value & 0xFF;
        case Width::u16:
            return value & 0xFFFF;
        case Width::u32:
            return value & 0xFFFFFFFFu;
        default:
            return value;
    }
}

// Accepts only 0 and 1. For 2 or more it returns VI_ERROR_NSUP_ATTR_STATE and leaves `out`
// unchanged.
ViStatus asBoolean(uint64_t value, bool& out) {
    if (value > 1) return VI_ERROR_NSUP_ATTR_STATE;
    out = value == 1;
    return VI_SUCCESS;
}

// The values arrive already masked to the attribute's width. Setting USER_DATA_32 therefore
// replaces the whole 64-bit field and clears its upper half.
ViStatus setManager(ManagerAttributes& a, ViAttr id, uint64_t value) {
    switch (id) {
        case VI_ATTR_TMO_VALUE:
            a.timeoutMs = static_cast<uint32_t>(value);
            return VI_SUCCESS;
        case VI_ATTR_MAX_QUEUE_LENGTH:
            a.maxQueueLength = static_cast<uint32_t>(value);
            return VI_SUCCESS;
        case VI_ATTR_USER_DATA_32:
            a.userData = value;
            return VI_SUCCESS;
        case VI_ATTR_USER_DATA_64:
            a.userData = value;
            return VI_SUCCESS;
        case VI_VANTREL_ATTR_FIND_TMO_VALUE:
            a.findTimeoutMs = static_cast<uint32_t>(value);
            return VI_SUCCESS;
        default:
            return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus setSession(Session& s, ViAttr id, uint64_t value) {
    SessionAttributes& a = s.attributes;
    switch (id) {
        case VI_ATTR_TMO_VALUE:
            a.timeoutMs = static_cast<uint32_t>(value);
            return VI_SUCCESS;
        case VI_ATTR_MAX_QUEUE_LENGTH:
            // The queue's length is fixed once an event was enabled.
            if (s.events->everEnabled()) return VI_ERROR_ATTR_READONLY;
            a.maxQueueLength = static_cast<uint32_t>(value);
            return VI_SUCCESS;
        case VI_ATTR_USER_DATA_32:
        // As with the manager, the masked 32-bit value overwrites all 64 bits of userData.
        case VI_ATTR_USER_DATA_64:
            a.userData = value;
            return VI_SUCCESS;
        case VI_ATTR_TERMCHAR:
            a.termChar = static_cast<uint8_t>(value);
            return VI_SUCCESS;
        case VI_ATTR_TERMCHAR_EN:
            return asBoolean(value, a.termCharEnabled);
        case VI_ATTR_SEND_END_EN:
            return asBoolean(value, a.sendEndEnabled);
        case VI_ATTR_SUPPRESS_END_EN:
            return asBoolean(value, a.suppressEndEnabled);
        case VI_ATTR_DMA_ALLOW_EN:
            return asBoolean(value, a.dmaAllowed);
        case VI_ATTR_FILE_APPEND_EN:
            return asBoolean(value, a.fileAppendEnabled);
        case VI_ATTR_TCPIP_NODELAY:
            return asBoolean(value, a.tcpNoDelay);
        case VI_ATTR_TCPIP_KEEPALIVE:
            return asBoolean(value, a.tcpKeepAlive);
        // Value 0 succeeds but stores nothing, since overlap is never on. Value 1 is refused, and
        // anything above 1 fails in asBoolean.
        case VI_ATTR_TCPIP_HISLIP_OVERLAP_EN: {
            bool overlap = false;
            ViStatus status = asBoolean(value, overlap);
            // Only the synchronized mode is spoken.
            if (status == VI_SUCCESS && overlap) return VI_ERROR_NSUP_ATTR_STATE;
            return status;
        }
        case VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB:
            // A zero message size is refused, and any other 32-bit value is stored without an
            // upper bound.
            if (value == 0) return VI_ERROR_NSUP_ATTR_STATE;
            a.hislipMaxMessageKb = static_cast<uint32_t>(value);
            return VI_SUCCESS;
        case VI_ATTR_IO_PROT:
            // Only protocol values 1 through 5 are accepted, and a rejected value leaves the
            // current setting untouched.
            if (value < 1 || value > 5) return VI_ERROR_NSUP_ATTR_STATE;
            a.ioProtocol = static_cast<uint16_t>(value);
            return VI_SUCCESS;
        case VI_ATTR_RD_BUF_OPER_MODE:
            // Read and write buffers accept different second modes: reads allow VI_FLUSH_DISABLE,
            // while writes allow VI_FLUSH_WHEN_FULL.
            if (value != VI_FLUSH_ON_ACCESS && value != VI_FLUSH_DISABLE)
                return VI_ERROR_NSUP_ATTR_STATE;
            a.readBufferMode = static_cast<uint16_t>(value);
            return VI_SUCCESS;
        case VI_ATTR_WR_BUF_OPER_MODE:
            if (value != VI_FLUSH_ON_ACCESS && value != VI_FLUSH_WHEN_FULL)
                return VI_ERROR_NSUP_ATTR_STATE;
            a.writeBufferMode = static_cast<uint16_t>(value);
            return VI_SUCCESS;
        default:
            return VI_ERROR_NSUP_ATTR;
    }
}

// A find list answers only its notes and origin, and an event reaching this function answers
// nothing. getAttribute handles events before calling here.
bool readValue(const VisaObject& object, ViAttr id, Value& v) {
    switch (object.kind) {
        case VisaObject::Kind::resourceManager:
            return managerValue(object.managerAttributes, id, v);
        case VisaObject::Kind::instrument:
            return sessionValue(*object.session, id, v);
        case VisaObject::Kind::findList:
            if (id == VI_VANTREL_ATTR_FIND_NOTES) {
                v.text = object.findNotes;
                return true;
            }
            if (id == VI_VANTREL_ATTR_FIND_ORIGIN) {
                // The name viFindRsrc or viFindNext returned last.
                const size_t last = object.nextFound - 1;
                v.text = object.nextFound > 0 && last < object.foundOrigins.size()
                             ? object.foundOrigins[last]
                             : std::string();
                return true;
            }
            return false;
        case VisaObject::Kind::event:
            return false;
    }
    return false;
}

}  // namespace

ViStatus getAttribute(const VisaObject& object, ViAttr attribute, void* value) {
    if (object.kind == VisaObject::Kind::event)
        return getEventAttribute(*object.event, attribute, value);
    const AttributeInfo* info = findInfo(attribute);
    Value v;
    // Support is checked before the output pointer, so a null `value` with an unsupported
    // attribute reports VI_ERROR_NSUP_ATTR rather than VI_ERROR_INV_PARAMETER.
    if (!info || !readValue(object, attribute, v)) return VI_ERROR_NSUP_ATTR;
    if (!value) return VI_ERROR_INV_PARAMETER;
    store(*info, v, value);
    return VI_SUCCESS;
}

// Errors come in a fixed order: first not supported for this object, then read-only, then the
// setter's own range checks. The value read into `current` is only an applicability check and is
// then discarded.
ViStatus setAttribute(VisaObject& object, ViAttr attribute, ViAttrState value) {
    const AttributeInfo* info = findInfo(attribute);
    Value current;
    if (!info || !readValue(object, attribute, current)) return VI_ERROR_NSUP_ATTR;
    if (!info->writable) return VI_ERROR_ATTR_READONLY;
    // Masking comes before validation, so a 64-bit binding passing 0x10A for VI_ATTR_TERMCHAR
    // stores 0x0A.
    uint64_t masked = maskToWidth(info->width, static_cast<uint64_t>(value));
    switch (object.kind) {
        case VisaObject::Kind::resourceManager:
            return setManager(object.managerAttributes, attribute, masked);
        case VisaObject::Kind::instrument: {
            // Holding the session's ioMutex means the change waits for any other holder of that
            // mutex. Manager attributes are changed without a lock.
            std::lock_guard lock(object.session->ioMutex);
            return setSession(*object.session, attribute, masked);
        }
        case VisaObject::Kind::findList:
        case VisaObject::Kind::event:
            return VI_ERROR_NSUP_ATTR;
    }
    return VI_ERROR_NSUP_ATTR;
}

}  // namespace vantrelvisa
