#pragma once

#include <cstdint>
#include <string>

namespace kestrova::io {

// One session with an instrument through the loaded VISA library. handle is 0 when closed.
class InstrumentSession {
  public:
    InstrumentSession() = default;
    virtual ~InstrumentSession();
    InstrumentSession(const InstrumentSession&) = delete;
    InstrumentSession& operator=(const InstrumentSession&) = delete;

    std::uint32_t handle = 0;

    std::int32_t open(const std::string& interfaceName, const std::string& address,
                      double timeoutSeconds);
    void close();
    // Sends the command followed by one LF; count receives the bytes the library accepted.
    std::int32_t write(const std::string& command, std::uint32_t& count);
    std::int32_t sendCommand(const std::string& command);
    std::int32_t read(char* buffer, std::uint32_t maxLength, std::uint32_t& count);
    // Reads at most maxLength bytes and strips one LF or CR LF.
    std::int32_t readReply(std::string& reply, std::uint32_t maxLength);
    std::int32_t setTimeout(double seconds);
    void errorText(std::int32_t code, std::string& text);
};

}  // namespace kestrova::io
