/*
 * Holds the update commands a durnel unit takes. Most are a query written with sendCommand and
 * answered with readReply, and they return the first nonzero I/O status, or 0. The unit's own
 * answers come back through out-parameters. endUpdate builds on queryChecksum, and inLoader relies
 * on requestLoader having lowered the model.
 */
#include "families/durnel/DurnelInstrument.h"
#include "io/ConnectionSteps.h"
#include "io/ReplyText.h"

namespace kestrova::io {

std::int32_t DurnelInstrument::startUpdate(const std::string& code, std::int32_t& status) {
    // A unit in its loader reports "loader_" before its model; the start names the model alone.
    const std::string command =
        ":diag:upd:start? " + code + ", \"" + withoutLoaderMark(model) + "\",\"0\",0,0";
    // A failed send is returned as is, and no reply is read.
    if (const std::int32_t sent = sendCommand(command)) return sent;
    std::string reply;
    if (const std::int32_t read = readReply(reply, kReplyLength)) return read;
    // The unit's answer number is kept apart from the I/O status, so a zero return can still carry
    // a refusal in status.
    status = leadingInteger(reply);
    return 0;
}

std::int32_t DurnelInstrument::queryChecksum(std::string& text) {
    if (const std::int32_t sent = sendCommand("diag:upd:csum?")) return sent;
    std::string reply;
    if (const std::int32_t read = readReply(reply, kReplyLength)) return read;
    text = reply;
    return 0;
}

std::int32_t DurnelInstrument::endUpdate() {
    std::string checksum;
    // Any failure to get the checksum becomes -1, and its I/O status is lost.
    if (queryChecksum(checksum) != 0) return -1;
    if (const std::int32_t sent = sendCommand(":diag:upd:end? " + checksum)) return sent;
    std::string reply;
    if (const std::int32_t read = readReply(reply, kReplyLength)) return read;
    // Only an answer of 0 counts as accepted; any other number gives -1.
    return leadingInteger(reply) == 0 ? 0 : -1;
}

std::int32_t DurnelInstrument::queryBlockSize(std::int32_t& size) {
    if (const std::int32_t sent = sendCommand(":diag:upd:block:size?")) return sent;
    std::string reply;
    if (const std::int32_t read = readReply(reply, kReplyLength)) return read;
    size = leadingInteger(reply);
    return 0;
}

std::int32_t DurnelInstrument::requestLoader(bool isInstrumentImage) {
    if (!isInstrumentImage) return 0;
    // The lowered model stays in the member, so later inLoader tests see the lowered text as well.
    model = lowerCase(model);
    if (startsWith(model, "loader")) return 0;
    // The send status is returned, and no reply is read.
    return sendCommand(":diag:upd:reb");
}

std::int32_t DurnelInstrument::sendReboot() {
    return sendCommand(":diag:reboot");
}

bool DurnelInstrument::inLoader() const {
    return startsWith(model, "loader");
}

bool DurnelInstrument::notInLoader() const {
    return !inLoader();
}

}  // namespace kestrova::io
