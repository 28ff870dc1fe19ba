#pragma once

#include <string>

namespace kestrova::platform {

enum class Buttons { Ok, OkCancel, YesNo };
enum class Icon { None, Exclamation, Question, Information };
enum class Answer { Ok, Cancel, Yes, No };

// The window a message box belongs to. The front end maps each owner to one of its
// windows; None is a box without owner.
enum class Owner { None, Sheet, FileSelectionPage, ManualDetectPage, ProgressDialog, Application };

// Which question a box asks, so that a front end answering without a person (flags, a
// script) decides on what is asked, never on its wording. None for notices and errors.
enum class Question { None, ConfirmUpdate, BypassWarning, OlderVersion, Reboot, MoreAttempts };

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    Owner owner = Owner::None;
    Question question = Question::None;
};

// Shows a modal message box and returns the button the user pressed.
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    virtual Answer show(const MessageBoxRequest& request) = 0;
};

const char* iconName(Icon icon);           // "none", "exclamation", "question", "information"
const char* buttonsName(Buttons buttons);  // "ok", "okcancel", "yesno"
const char* answerName(Answer answer);     // "ok", "cancel", "yes", "no"

}  // namespace kestrova::platform
