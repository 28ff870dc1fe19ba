/*
 * Commands shared by the update families: the update reboot and the SCPI error queue. The queue is
 * read one entry at a time with "syst:err?" and drained until an entry numbers 0.
 */
#include "io/ConnectionSteps.h"
#include "io/Instrument.h"
#include "io/ReplyText.h"

namespace kestrova::io {
namespace {

constexpr unsigned kSystemErrorLength = 256;
// Bounds drainErrors, so a unit that keeps reporting errors cannot hold it in a loop.
constexpr int kMostErrorQueries = 50;

}  // namespace

std::int32_t Instrument::sendUpdateReboot() {
    return sendCommand(":diag:upd:reb");
}

std::int32_t Instrument::querySystemError(std::int32_t& number, std::string& text) {
    if (const std::int32_t status = sendCommand("syst:err?")) return status;
    if (const std::int32_t status = readReply(text, kSystemErrorLength)) return status;
    number = leadingInteger(text);
    return 0;
}

std::int32_t Instrument::nextErrorNumber() {
    // A failed query leaves the text empty, which reads as 0.
    std::int32_t number = 0;
    std::string text;
    querySystemError(number, text);
    // Only the text before the first comma is parsed: "-113,\"Undefined header\"" gives -113.
    return leadingInteger(std::string_view(text).substr(0, text.find(',')));
}

void Instrument::drainErrors() {
    for (int query = 0; query < kMostErrorQueries; ++query) {
        if (nextErrorNumber() == 0) return;
    }
}

}  // namespace kestrova::io
