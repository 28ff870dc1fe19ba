/*
 * Gives each message-box icon, button set and answer enum value a fixed lower-case name.
 */
#include "platform/MessageBoxes.h"

namespace kestrova::platform {

const char* iconName(Icon icon) {
    switch (icon) {
        case Icon::Exclamation:
            return "exclamation";
        case Icon::Question:
            return "question";
        case Icon::Information:
            return "information";
        case Icon::None:
            // None falls out of the switch to the shared return, as does any value outside the
            // enum.
            break;
    }
    return "none";
}

const char* buttonsName(Buttons buttons) {
    switch (buttons) {
        case Buttons::OkCancel:
            return "okcancel";
        case Buttons::YesNo:
            return "yesno";
        case Buttons::Ok:
            // Ok and any unlisted value both end as "ok".
            break;
    }
    return "ok";
}

const char* answerName(Answer answer) {
    switch (answer) {
        case Answer::Cancel:
            return "cancel";
        case Answer::Yes:
            return "yes";
        case Answer::No:
            return "no";
        case Answer::Ok:
            break;
    }
    return "ok";
}

}  // namespace kestrova::platform
