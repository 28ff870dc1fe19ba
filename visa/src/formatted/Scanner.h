#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formatted/FormatArgs.h"
#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa::formatted {

// Where scanned bytes come from: the session's read buffer (which reads on from the device
// as needed), or a caller's string. One source is one message: it ends at the device's END
// indicator (or a termination character).
class InputSource {
  public:
    virtual ~InputSource() = default;
    // The next byte, not yet taken, or -1 when the message has ended or reading failed.
    // `throughEnd` reads on past the end of the message, for a block whose length is known.
    virtual int peek(bool throughEnd = false) = 0;
    // Takes up to `max` bytes at once (at least one unless peek would give -1).
    virtual size_t take(uint8_t* into, size_t max, bool throughEnd = false) = 0;
    // Why the last peek gave -1 when the message had not ended: a VISA error, or VI_SUCCESS.
    virtual ViStatus failure() const = 0;

    void skip() {
        uint8_t ignored;
        take(&ignored, 1);
    }
};

// A source over bytes in memory: the whole text is one message.
class TextSource : public InputSource {
  public:
    explicit TextSource(std::string_view text) : text_(text) {}
    int peek(bool) override {
        return position_ < text_.size() ? static_cast<unsigned char>(text_[position_]) : -1;
    }
    size_t take(uint8_t* into, size_t max, bool) override;
    ViStatus failure() const override { return VI_SUCCESS; }
    size_t position() const { return position_; }

  private:
    std::string_view text_;
    size_t position_ = 0;
};

// Scans the source by `format` into the pointers of `args`, with the C conversions and
// VISA's own:
//   %t  everything up to the END indicator, %T up to a line feed (or END), as strings
//   %b  an IEEE 488.2 block, definite ("#" digits count data) or indefinite ("#0" data to
//       END, the LF before END dropped), into an array of elements
//   %y  binary elements as they come
// Counts: the field width, or '#' (the next argument points to an int that holds the room
// on entry and the number stored on return), or for arrays ",N" / ",#". %b and %y need a
// count: the most elements the array holds. %,Nd and the other numeric conversions read
// numbers separated by commas. Numbers may be written in IEEE 488.2 forms (#H, #Q, #B for
// integers; a fraction or exponent is dropped for integers). "!ol" reads binary elements as
// little-endian. '*' assigns nothing.
// Scanning stops, successfully, where the input no longer matches or the message ends; it
// fails with the source's failure, or VI_ERROR_INV_FMT / VI_ERROR_NSUP_FMT for a bad format.
ViStatus scanInput(const char* format, FormatArgs& args, InputSource& source);

}  // namespace vantrelvisa::formatted
