/*
 * Maps each outcome kind to the lowercase word that front ends show and record.
 */
#include "update/UpdateOutcome.h"

namespace kestrova {

const char* outcomeKindName(OutcomeKind kind) {
    switch (kind) {
        case OutcomeKind::Succeeded:
            return "succeeded";
        case OutcomeKind::Cancelled:
            return "cancelled";
        case OutcomeKind::Refused:
            return "refused";
        case OutcomeKind::Interrupted:
            return "interrupted";
        case OutcomeKind::Failed:
            // Failed, and any value outside the enumerators, falls through to the return below.
            break;
    }
    return "failed";
}

}  // namespace kestrova
