#include "io/InstrumentSession.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "io/VisaEntryPoints.h"
#include "io/VisaLibrary.h"

namespace kestrova::io {
namespace {

bool contains(const std::string& text, const char* piece) {
    return text.find(piece) != std::string::npos;
}

bool endsWithSocket(const std::string& text) {
    constexpr std::string_view suffix = "::SOCKET";
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[text.size() - suffix.size() + i]);
        if (std::toupper(c) != suffix[i]) return false;
    }
    return true;
}

}  // namespace

std::string resourceName(const std::string& interfaceName, const std::string& address) {
    const bool lan = contains(interfaceName, "TCPIP") || contains(interfaceName, "tcpip");
    if (lan && endsWithSocket(address)) return interfaceName + "::" + address;
    if (lan || contains(interfaceName, "GPIB") || contains(interfaceName, "gpib")) {
        return interfaceName + "::" + address + "::INSTR";
    }
    return address;
}

namespace {

ViUInt32 timeoutMilliseconds(double seconds) {
    const double milliseconds = seconds * 1000.0;
    // Clamped so that a negative, huge or NaN value cannot overflow the conversion.
    if (!(milliseconds >= 0.0)) return 0;
    if (milliseconds >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<ViUInt32>(milliseconds);
}

}  // namespace

// An instrument link is a resource like any other: it does not outlive its object.
InstrumentSession::~InstrumentSession() {
    close();
}

std::int32_t InstrumentSession::open(const std::string& interfaceName, const std::string& address,
                                     double timeoutSeconds) {
    const VisaEntryPoints* visa = loadedVisa();
    if (!visa) {
        handle = 0;
        return errCouldNotLoad;
    }
    const std::string name = resourceName(interfaceName, address);
    ViSession session = 0;
    const ViStatus opened = callLibrary(
        [&] { return visa->viOpen(resourceManager(), name.c_str(), kViNoLock, 0, &session); });
    if (opened != kViSuccess) {
        // A warning comes with an open session; it is closed so that no retry leaks one.
        if (opened > 0 && session != 0) callLibrary([&] { return visa->viClose(session); });
        handle = 0;
        return opened;
    }
    handle = session;
    const std::int32_t timed = setTimeout(timeoutSeconds);
    if (timed != 0) {
        callLibrary([&] { return visa->viClose(handle); });
        handle = 0;
        return timed;
    }
    if (exclusive && visa->viLock) {
        const ViStatus locked = callLibrary(
            [&] { return visa->viLock(handle, kViExclusiveLock, 0, nullptr, nullptr); });
        // Any other failure means the interface or the unit has no locks to give.
        if (locked == kViErrorResourceLocked || locked == kViErrorTimeout) {
            callLibrary([&] { return visa->viClose(handle); });
            handle = 0;
            return errUnitInUse;
        }
    }
    return 0;
}

void InstrumentSession::close() {
    if (handle == 0) return;
    if (const VisaEntryPoints* visa = loadedVisa()) {
        callLibrary([&] { return visa->viClose(handle); });
    }
    handle = 0;
}

std::int32_t InstrumentSession::write(const std::string& command, std::uint32_t& count) {
    const VisaEntryPoints* visa = loadedVisa();
    if (!visa) return errCouldNotLoad;
    // The command is text: it ends at its first NUL, and one line feed follows it. It is
    // gathered into a buffer the session keeps, so that repeated commands cost no allocation.
    const std::size_t length = std::min(command.size(), std::strlen(command.c_str()));
    if (writeBuffer_.size() < length + 1) writeBuffer_.resize(length + 1);
    if (length > 0) std::memcpy(writeBuffer_.data(), command.data(), length);
    writeBuffer_[length] = '\n';
    return callLibrary([&] {
        return visa->viWrite(handle, writeBuffer_.data(), static_cast<ViUInt32>(length + 1),
                             &count);
    });
}

std::int32_t InstrumentSession::writeBytes(std::string_view command, std::uint32_t& count) {
    const VisaEntryPoints* visa = loadedVisa();
    if (!visa) return errCouldNotLoad;
    if (command.size() > UINT32_MAX) return kViErrorIo;  // no block comes near this
    // viWrite takes a pointer to non-const bytes but only reads them.
    auto* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(command.data()));
    return callLibrary([&] {
        return visa->viWrite(handle, bytes, static_cast<ViUInt32>(command.size()), &count);
    });
}

std::int32_t InstrumentSession::sendCommand(const std::string& command) {
    std::uint32_t count = 0;
    return write(command, count);
}

std::int32_t InstrumentSession::read(char* buffer, std::uint32_t maxLength, std::uint32_t& count) {
    const VisaEntryPoints* visa = loadedVisa();
    if (!visa) return errCouldNotLoad;
    const ViStatus status = callLibrary([&] {
        return visa->viRead(handle, reinterpret_cast<unsigned char*>(buffer), maxLength, &count);
    });
    return status > 0 ? 0 : status;
}

std::int32_t InstrumentSession::readReply(std::string& reply, std::uint32_t maxLength) {
    // The buffer is the session's, kept from one reply to the next.
    if (replyBuffer_.size() < static_cast<std::size_t>(maxLength) + 1) {
        replyBuffer_.resize(static_cast<std::size_t>(maxLength) + 1);
    }
    char* const buffer = replyBuffer_.data();
    std::uint32_t count = 0;
    const std::int32_t status = read(buffer, maxLength, count);
    if (status < 0) count = 0;
    // A library that claims more bytes than were asked for cannot push the text past the buffer.
    if (count > maxLength) count = maxLength;
    buffer[count] = '\0';
    if (count >= 1 && buffer[count - 1] == '\n') {
        if (count >= 2 && buffer[count - 2] == '\r') {
            buffer[count - 2] = '\0';
        } else {
            buffer[count - 1] = '\0';
        }
    }
    reply.assign(buffer);  // up to the first NUL
    return status;
}

std::int32_t InstrumentSession::setTimeout(double seconds) {
    const VisaEntryPoints* visa = loadedVisa();
    if (!visa) return errCouldNotLoad;
    const ViStatus status = callLibrary([&] {
        return visa->viSetAttribute(handle, kViAttrTimeoutValue, timeoutMilliseconds(seconds));
    });
    return status > 0 ? 0 : status;
}

}  // namespace kestrova::io
