/*
 * Connects to a tarvik unit over repeated attempts. Each attempt reloads the I/O library, opens
 * the address, asks for the unit's identity and reads the running image's revision. A missing
 * library, a generic VISA that refuses the interface, or a unit already in use ends the loop at
 * once. Any other failure leaves its text in message, and anotherAttempt decides whether to try
 * again.
 */
#include "families/tarvik/TarvikInstrument.h"

#include "io/ConnectionSteps.h"
#include "io/ReplyText.h"
#include "io/VisaLibrary.h"

namespace kestrova::io {

bool TarvikInstrument::connect(const std::string& interfaceName, const std::string& address,
                               const std::string& imageType, std::string& message) {
    int attempts = 0;
    do {
        // Every attempt starts from a fresh library.
        close();
        if (reloadLibrary(platform_) != 0) {
            message = kLibraryMissingText;
            return false;
        }
        if (refusedByGenericVisa(interfaceName)) {
            message = kGenericVisaRefusedText;
            return false;
        }
        // attempts + 1 makes the reported attempt number count from 1.
        reportConnecting(platform_, interfaceName, address, attempts + 1, kTarvikAttempts);
        const std::int32_t status = openAndIdentify(interfaceName, address, imageType);
        if (status == 0) {
            message.clear();
            return true;
        }
        // Another program has the unit: no attempt would change that.
        if (status == errUnitInUse) {
            message = kUnitInUseText;
            return false;
        }
        // The last failure's text stays in message and is what the caller sees if no further
        // attempt follows.
        message = noInstrumentMessage(*this, interfaceName, address, status);
    } while (anotherAttempt(platform_, attempts, kTarvikAttempts, interfaceName, message));
    return false;
}

std::int32_t TarvikInstrument::openAndIdentify(const std::string& interfaceName,
                                               const std::string& address,
                                               const std::string& imageType) {
    // Closing first means the open below never runs on a session left over from an earlier
    // attempt.
    close();
    if (const std::int32_t status = open(interfaceName, address, kOpenTimeoutSeconds)) {
        return status;
    }
    // The open uses kOpenTimeoutSeconds; the queries that follow run under
    // kConnectedTimeoutSeconds.
    setTimeout(kConnectedTimeoutSeconds);
    // A failed identity query yields status 1, whatever status the query itself returned.
    if (queryIdentity() != 0) return 1;
    // Its failure is ignored, so the revision and revisionLowered keep whatever the identity query
    // left in them.
    queryRunningRevision(imageType);
    // A unit whose identity names another maker also gives status 1.
    return isMakersInstrument(manufacturer) ? 0 : 1;
}

void TarvikInstrument::queryRunningRevision(const std::string& imageType) {
    // "updateimage" in any letter case asks for revision 1; every other type asks for revision 0.
    const char* command =
        equalsIgnoringCase(imageType, "updateimage") ? ":diag:upd:rev? 1" : ":diag:upd:rev? 0";
    if (sendCommand(command) != 0) return;
    std::string reply;
    if (readReply(reply, kReplyLength) != 0) return;
    revision = withoutLoaderMark(reply);
    // Marks the revision as the unit's own letters rather than the lowered identity field.
    revisionLowered = false;
}

}  // namespace kestrova::io
