#pragma once

#include <cstdint>
#include <string>

namespace kestrova::platform {
struct Platform;
}

namespace kestrova::io {

class InstrumentSession;

// Pieces shared by the durnel and tarvik connection routines.

inline constexpr int kDurnelAttempts = 10;
inline constexpr int kTarvikAttempts = 3;
inline constexpr unsigned kAttemptPauseMilliseconds = 500;
inline constexpr double kOpenTimeoutSeconds = 2.0;
inline constexpr double kConnectedTimeoutSeconds = 20.0;
inline constexpr unsigned kReplyLength = 100;

inline constexpr const char* kLibraryMissingText =
    "An error was caused due to a missing or incorrectly installed VISA I/O library. Please "
    "verify the VISA I/O library is installed correctly.";
// String 13 of the program's string table.
inline constexpr const char* kUpdateFailedText =
    "The firmware update failed.  Please cycle power on the unit and try again by selecting the "
    "update button.";
inline constexpr const char* kUnitInUseText =
    "The unit is in use by another program: another update, or a program that holds the "
    "unit's VISA lock, is working with it. Nothing was sent to the unit. Wait until that "
    "program has finished, then try again.";
inline constexpr const char* kGenericVisaRefusedText =
    "Please use the Vantrel VISA I/O library when communicating via USB or LAN.";

// Makes the platform's module loader (if it has one) the I/O library's, then unloads and
// loads the library.
std::int32_t reloadLibrary(const platform::Platform* platform);

// True when only the generic VISA build is loaded and the interface is LAN or USB, which it
// cannot serve.
bool refusedByGenericVisa(const std::string& interfaceName);

// The maker's instruments carry "vantrel" in their manufacturer field, in any letter case.
bool isMakersInstrument(const std::string& manufacturer);

// The text of a failed attempt, with the session's description of its status.
std::string noInstrumentMessage(InstrumentSession& session, const std::string& interfaceName,
                                const std::string& address, std::int32_t status);

// Tells the platform's activity report (if any) that attempt `attempt` of `limit` to open and
// identify the instrument begins.
void reportConnecting(const platform::Platform* platform, const std::string& interfaceName,
                      const std::string& address, int attempt, int limit);

// Counts a failed attempt and waits before the next. After `limit` attempts on a USB
// interface the user may ask for `limit` more (message is then emptied). Returns false
// when the routine should give up, also when the host's pump reports a quit request.
bool anotherAttempt(const platform::Platform* platform, int& attempts, int limit,
                    const std::string& interfaceName, std::string& message);

}  // namespace kestrova::io
