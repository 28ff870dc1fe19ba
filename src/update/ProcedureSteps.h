#pragma once

#include <string>

#include "platform/MessageBoxes.h"
#include "update/TextRules.h"
#include "update/UpdateJob.h"

namespace kestrova {

// The bypass warning when the program was started with the bypass flag, the compatibility
// checks otherwise. False when the update must end; resultText and kind then hold the
// outcome (cancelled when a question was declined, refused by the checks).
bool passBypassOrChecks(UpdateJob& job, std::string& resultText, OutcomeKind& kind);

// The job's file ready to be sent, just before the first update command: opened and checked
// here when the front end did not, and still holding the bytes that were checked (a file
// written since is checked again, and refused when its bytes changed). False when the update
// must end; resultText and kind then hold the outcome.
bool imageReadyToSend(UpdateJob& job, std::string& resultText, OutcomeKind& kind);

// Safe points before the first command that changes the unit. quitRequested: the host was
// asked to quit, so the update ends as cancelled. beginUnitChanges, just before that first
// command: false when a quit request came first; from then on quit requests are not asked.
bool quitRequested(const UpdateJob& job);
bool beginUnitChanges(const UpdateJob& job);

// Every session of the unit during an update holds its exclusive VISA lock (see
// InstrumentSession::exclusive): set while this object lives.
class ExclusiveUse {
  public:
    explicit ExclusiveUse(io::InstrumentSession& unit) : unit_(unit) { unit_.exclusive = true; }
    ~ExclusiveUse() { unit_.exclusive = false; }
    ExclusiveUse(const ExclusiveUse&) = delete;
    ExclusiveUse& operator=(const ExclusiveUse&) = delete;

  private:
    io::InstrumentSession& unit_;
};

// Keeps the identity the first connection found, for records of the run.
void noteUnitBefore(UpdateJob& job, const io::Instrument& unit);

// A message box owned by the page that runs the update.
platform::Answer askOnPage(UpdateJob& job, const std::string& text, const char* caption,
                           platform::Buttons buttons, platform::Icon icon,
                           platform::Question question = platform::Question::None);

inline bool isInstrumentImage(const FirmwareHeader& header) {
    return equalsIgnoringCase(header.imagetype, "instrumentimage");
}

inline bool isUpdateImage(const FirmwareHeader& header) {
    return equalsIgnoringCase(header.imagetype, "updateimage");
}

}  // namespace kestrova
