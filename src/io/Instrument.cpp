/*
 * Reads a unit's identity from its "*idn?" reply. It sends the query, reads at most kReplyLength
 * bytes and splits the reply on commas with nextField, which treats a run of commas as one
 * separator. The manufacturer, model and revision fields must not be empty, or
 * errUnrecognizedInstrument is returned; the serial field may be empty.
 */
#include "io/Instrument.h"

#include <string_view>

#include "io/ConnectionSteps.h"
#include "io/ReplyText.h"
#include "io/VisaLibrary.h"

namespace kestrova::io {
namespace {

// The next comma-separated field, skipping empty ones as strtok does; empty when none is left.
std::string_view nextField(std::string_view text, std::size_t& at) {
    while (at < text.size() && text[at] == ',') ++at;
    // The field starts after any run of commas: for ",,A,B" with at 0, start is 2.
    const std::size_t start = at;
    while (at < text.size() && text[at] != ',') ++at;
    // at stops on the next comma or at the end, so "A,B" from 0 gives "A" and leaves at on the
    // comma, which the next call skips.
    return text.substr(start, at - start);
}

}  // namespace

std::int32_t Instrument::queryIdentity() {
    if (const std::int32_t status = sendCommand("*idn?")) return status;
    std::string reply;
    if (const std::int32_t status = readReply(reply, kReplyLength)) return status;

    std::size_t at = 0;
    const std::string_view first = nextField(reply, at);
    if (first.empty()) return errUnrecognizedInstrument;
    reportedManufacturer = std::string(first);
    manufacturer = lowerCase(first);
    const std::string_view second = nextField(reply, at);
    if (second.empty()) return errUnrecognizedInstrument;
    model = std::string(second);
    serial = std::string(nextField(reply, at));  // kept for records, never judged
    const std::string_view fourth = nextField(reply, at);
    // A reply with only three fields fails here, after the manufacturer, model and serial fields
    // were already overwritten.
    if (fourth.empty()) return errUnrecognizedInstrument;
    revision = lowerCase(fourth);
    revisionLowered = true;
    identityExtra.clear();
    return 0;
}

}  // namespace kestrova::io
