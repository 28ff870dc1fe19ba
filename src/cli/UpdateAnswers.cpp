#include "cli/UpdateAnswers.h"

#include <ostream>

#include "update/OutcomeTexts.h"
#include "update/TextRules.h"

namespace kestrova::cli {

inline constexpr const char* kConfirmCaption = "Confirm Firmware Update";

UpdateMessageBoxes::UpdateMessageBoxes(std::ostream& out, const UpdateFlags& flags, bool prompting)
    : out_(out), flags_(flags), console_(out) {
    console_.setPrompting(prompting);
}

bool UpdateMessageBoxes::affirmativeFor(const platform::MessageBoxRequest& request) const {
    if (request.caption == kConfirmCaption) return flags_.yes || flags_.confirmed;
    if (request.text == texts::kBypassWarning) return flags_.yes && flags_.bypass;
    if (request.text == texts::kRebootQuestion) return flags_.yes && !flags_.noReboot;
    if (text::contains(request.text, texts::kOlderVersionMarker)) return flags_.allowOlder;
    // The USB retry warning and any other question: the negative answer.
    return false;
}

platform::Answer UpdateMessageBoxes::show(const platform::MessageBoxRequest& request) {
    console_.setAffirmative(affirmativeFor(request));
    const platform::Answer answer = console_.show(request);
    out_ << "  -> " << platform::answerName(answer) << std::endl;
    return answer;
}

nlohmann::json UpdateMessageBoxes::toJson() const {
    nlohmann::json dialogs = nlohmann::json::array();
    for (const auto& box : console_.shown()) {
        dialogs.push_back({{"caption", box.request.caption},
                           {"text", box.request.text},
                           {"icon", platform::iconName(box.request.icon)},
                           {"buttons", platform::buttonsName(box.request.buttons)},
                           {"answer", platform::answerName(box.answer)}});
    }
    return dialogs;
}

}  // namespace kestrova::cli
