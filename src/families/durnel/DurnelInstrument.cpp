/*
 * Connects to a durnel unit and identifies it, making up to kDurnelAttempts tries. Each try
 * reopens the session, reads the identity and splits the revision. It then checks the manufacturer
 * and that the unit answers the checksum query. message holds the text of the last outcome: it is
 * empty on success.
 */
#include "families/durnel/DurnelInstrument.h"

#include "io/ConnectionSteps.h"
#include "io/ReplyText.h"
#include "io/VisaLibrary.h"

namespace kestrova::io {

bool DurnelInstrument::connect(const std::string& interfaceName, const std::string& address,
                               std::string& message) {
    // Any earlier session is closed, and the VISA library is reloaded on every connect.
    close();
    if (reloadLibrary(platform_) != 0) {
        message = std::string(kLibraryMissingText) + " " + kUpdateFailedText;
        return false;
    }
    if (refusedByGenericVisa(interfaceName)) {
        message = kGenericVisaRefusedText;
        return false;
    }
    // anotherAttempt decides from this count and kDurnelAttempts whether to try again, given the
    // last failure's message.
    int attempts = 0;
    do {
        reportConnecting(platform_, interfaceName, address, attempts + 1, kDurnelAttempts);
        const std::int32_t status = openAndIdentify(interfaceName, address);
        if (status == 0) {
            message.clear();
            return true;
        }
        // Another program has the unit: no attempt would change that.
        if (status == errUnitInUse) {
            message = kUnitInUseText;
            return false;
        }
        // The message is kept from the last failed try, so the final false return carries it.
        message = noInstrumentMessage(*this, interfaceName, address, status);
    } while (anotherAttempt(platform_, attempts, kDurnelAttempts, interfaceName, message));
    return false;
}

std::int32_t DurnelInstrument::openAndIdentify(const std::string& interfaceName,
                                               const std::string& address) {
    // A previous attempt may have left its session open when the identification failed.
    close();
    if (const std::int32_t status = open(interfaceName, address, kOpenTimeoutSeconds)) {
        return status;
    }
    setTimeout(kConnectedTimeoutSeconds);
    // Identification failures return 1 rather than a VISA status, so they never match errUnitInUse
    // and are retried.
    if (queryIdentity() != 0) return 1;
    model = lowerCase(model);
    if (!splitRevision() || !isMakersInstrument(manufacturer) || probeChecksum() != 0) return 1;
    return 0;
}

// Needs two dashes. For example, "1.20-3.05-b" leaves revision as "1.20" and revision2 as "3.05",
// and the text after the second dash is dropped. With fewer dashes it returns false and leaves
// revision unchanged.
bool DurnelInstrument::splitRevision() {
    const std::size_t firstDash = revision.find('-');
    if (firstDash == std::string::npos) return false;
    const std::size_t secondDash = revision.find('-', firstDash + 1);
    if (secondDash == std::string::npos) return false;
    revision2 = revision.substr(firstDash + 1, secondDash - firstDash - 1);
    revision.erase(firstDash);
    return true;
}

std::int32_t DurnelInstrument::probeChecksum() {
    if (const std::int32_t status = sendCommand("diag:upd:csum?")) return status;
    std::string reply;
    // The reply is discarded: only whether the unit answers matters.
    return readReply(reply, kReplyLength);
}

}  // namespace kestrova::io
