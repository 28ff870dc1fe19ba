#pragma once

#include <cstddef>
#include <cstdint>

#include "Deadline.h"
#include "Session.h"
#include "formatted/Printer.h"
#include "formatted/Scanner.h"

namespace vantrelvisa::formatted {

// Formatted output into the session's write buffer. The buffer is sent when it is full
// (without END) and when the format asks for END (with END if VI_ATTR_SEND_END_EN is set).
class SessionOutput : public OutputSink {
  public:
    SessionOutput(Session& session, const Deadline& deadline);
    ViStatus put(const uint8_t* data, size_t size) override;
    ViStatus endMessage() override;
    // Takes back what this output added to the buffer and has not sent (a format error).
    void takeBack();
    size_t accepted() const { return accepted_; }

  private:
    ViStatus send(bool end);
    Session& session_;
    const Deadline& deadline_;
    size_t unsentFrom_;
    size_t accepted_ = 0;
};

// Input from the session's read buffer, which reads from the device when it runs dry. The
// unused rest of a message stays in the buffer for the next call; one that was used up,
// END included, makes the next call read a new message.
class SessionInput : public InputSource {
  public:
    SessionInput(Session& session, const Deadline& deadline);
    int peek(bool throughEnd = false) override;
    size_t take(uint8_t* into, size_t max, bool throughEnd = false) override;
    ViStatus failure() const override { return failure_; }
    // Ends a scan: a bare line feed (or CR LF) left before END goes with its message, and in
    // VI_FLUSH_ON_ACCESS mode the rest of the message is read and dropped.
    ViStatus finishScan();

  private:
    void fill();
    Session& session_;
    const Deadline& deadline_;
    ViStatus failure_ = VI_SUCCESS;
    size_t fills_ = 0;
};

// viFlush's actions.
ViStatus sendWriteBuffer(Session& session, bool end, const Deadline& deadline);
ViStatus dropReadBuffer(Session& session, const Deadline& deadline);

// viBufRead and viBufWrite.
ViStatus bufferedRead(Session& session, uint8_t* buffer, size_t count, size_t& got,
                      const Deadline& deadline);
ViStatus bufferedWrite(Session& session, const uint8_t* data, size_t count, size_t& accepted,
                       const Deadline& deadline);

// viPrintf and viScanf on the session; viQueryf is the one, a flush, then the other.
ViStatus sessionPrintf(Session& session, const char* format, FormatArgs& args,
                       const Deadline& deadline);
ViStatus sessionScanf(Session& session, const char* format, FormatArgs& args,
                      const Deadline& deadline);

}  // namespace vantrelvisa::formatted
