#pragma once

#include <string>

namespace kestrova {

// What came of an update, as a kind that front ends decide on; the text that goes with it is
// only shown and recorded.
//   Succeeded   the firmware is in place
//   Cancelled   the user (or a quit request) stopped it before the unit was changed
//   Refused     a check refused it before any update command went out
//   Failed      the unit, the link or the file let it down
//   Interrupted the user stopped the transfer between two blocks
enum class OutcomeKind { Succeeded, Cancelled, Refused, Failed, Interrupted };

struct UpdateResult {
    OutcomeKind kind = OutcomeKind::Failed;
    std::string text;

    bool succeeded() const { return kind == OutcomeKind::Succeeded; }
};

// "succeeded", "cancelled", "refused", "failed", "interrupted".
const char* outcomeKindName(OutcomeKind kind);

}  // namespace kestrova
