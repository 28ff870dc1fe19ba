/*
 * Builds each tarvik update command as text, sends it and reads one reply of at most kReplyLength.
 * A nonzero send status is returned at once. For the start and end commands, a reply without "ok"
 * is handed back as a refusal with its double quotes removed, and the read status is still
 * returned, so the caller checks both. The query commands fill their output only when both the
 * send and the read gave 0.
 */
#include "families/tarvik/TarvikInstrument.h"
#include "io/ConnectionSteps.h"
#include "io/ReplyText.h"

namespace kestrova::io {
namespace {

// A reply counts as accepted when "ok" appears anywhere in it, in exactly that letter case.
bool saysOk(const std::string& reply) {
    return reply.find("ok") != std::string::npos;
}

std::string withoutQuotes(const std::string& reply) {
    return withoutAll(reply, "\"");
}

}  // namespace

std::int32_t TarvikInstrument::startUpdate(const std::string& imageaddress,
                                           const std::string& imagesize, std::string& refusal) {
    // Cleared first so that, after a 0 return, an empty refusal means the unit took the start
    // command.
    refusal.clear();
    // With model "X", imageaddress "1000" and imagesize "42", this gives :diag:upd:start?
    // "","X","",#h1000,42.
    const std::string command =
        ":diag:upd:start? \"\",\"" + model + "\",\"\",#h" + imageaddress + "," + imagesize;
    if (const std::int32_t sent = sendCommand(command)) return sent;
    std::string reply;
    const std::int32_t read = readReply(reply, kReplyLength);
    // The refusal is set even when the read status is nonzero; the status is returned either way.
    if (!saysOk(reply)) refusal = withoutQuotes(reply);
    return read;
}

std::int32_t TarvikInstrument::endUpdate(const std::string& imagetype, bool abort,
                                         std::string& refusal) {
    // "instrumentimage" in any letter case selects 1 and any other type selects 2. For example,
    // "InstrumentImage" with abort set gives ":diag:upd:end? 1,1".
    const std::string command = std::string(":diag:upd:end? ") +
                                (equalsIgnoringCase(imagetype, "instrumentimage") ? "1" : "2") +
                                "," + (abort ? "1" : "0");
    if (const std::int32_t sent = sendCommand(command)) return sent;
    std::string reply;
    const std::int32_t read = readReply(reply, kReplyLength);
    // On success the refusal is left untouched, so the caller passes one that is already empty.
    if (read == 0 && saysOk(reply)) return 0;
    // A failed read whose reply still says "ok" empties the refusal, so only the status reports
    // the failure.
    refusal = saysOk(reply) ? std::string() : withoutQuotes(reply);
    return read;
}

std::int32_t TarvikInstrument::queryPriority(bool notInstrumentImage, std::string& reply) {
    // The argument is 1 when asking about an image that is not the instrument image, 0 otherwise.
    const std::string command = "diag:upd:priority? " + std::to_string(notInstrumentImage ? 1 : 0);
    if (const std::int32_t sent = sendCommand(command)) return sent;
    std::string text;
    if (const std::int32_t read = readReply(text, kReplyLength)) return read;
    // The caller's reply changes only when both the send and the read succeeded.
    reply = text;
    return 0;
}

std::int32_t TarvikInstrument::queryImageRevision(const std::string& imagetype,
                                                  std::string& revision) {
    // "instrumentImage" in any letter case asks for revision 0; every other type asks for revision
    // 1.
    const char* command =
        equalsIgnoringCase(imagetype, "instrumentImage") ? "diag:upd:rev? 0" : "diag:upd:rev? 1";
    if (const std::int32_t sent = sendCommand(command)) return sent;
    std::string reply;
    if (const std::int32_t read = readReply(reply, kReplyLength)) return read;
    revision = withoutQuotes(reply);
    return 0;
}

}  // namespace kestrova::io
