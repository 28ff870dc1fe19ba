#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::io {

// The VISA resource an instrument's interface and address name. GPIB and LAN instruments are
// named by interface and address ("GPIB0::7::INSTR"); anything else (USB) is addressed by a
// whole resource name or alias held in the address. A LAN address that is a raw socket
// ("host::5025::SOCKET") names its resource class itself.
std::string resourceName(const std::string& interfaceName, const std::string& address);

// The loaded library's description of a status that no session gave (an update step's I/O
// failure); "VISA error N" when the library is not loaded or cannot say.
std::string statusDescription(std::int32_t code);

// One session with an instrument through the loaded VISA library. handle is 0 when closed.
class InstrumentSession {
  public:
    InstrumentSession() = default;
    virtual ~InstrumentSession();
    InstrumentSession(const InstrumentSession&) = delete;
    InstrumentSession& operator=(const InstrumentSession&) = delete;

    std::uint32_t handle = 0;
    // When set, open() takes the unit's exclusive VISA lock without waiting, where the library
    // and the interface grant one (VXI-11, HiSLIP; the library's own lock for a raw socket), so
    // that no other program can talk to the unit while it is updated; the lock goes with the
    // session. A unit another client holds locked is not opened: errUnitInUse. A library,
    // interface or unit that does not lock is used as it is.
    bool exclusive = false;

    std::int32_t open(const std::string& interfaceName, const std::string& address,
                      double timeoutSeconds);
    void close();
    // Sends the command followed by one LF; count receives the bytes the library accepted.
    std::int32_t write(const std::string& command, std::uint32_t& count);
    // Sends a prepared command as its bytes stand, its terminator included: nothing is cut or
    // added, and nothing is copied. A block command carries its data this way, any byte in
    // it (a NUL too), as its definite-length header promises.
    std::int32_t writeBytes(std::string_view command, std::uint32_t& count);
    std::int32_t sendCommand(const std::string& command);
    std::int32_t read(char* buffer, std::uint32_t maxLength, std::uint32_t& count);
    // Reads at most maxLength bytes and strips one LF or CR LF.
    std::int32_t readReply(std::string& reply, std::uint32_t maxLength);
    std::int32_t setTimeout(double seconds);
    void errorText(std::int32_t code, std::string& text);

  private:
    std::vector<unsigned char> writeBuffer_;
    std::vector<char> replyBuffer_;
};

}  // namespace kestrova::io
