/*
 * Answers the update's questions by wrapping a ConsoleMessageBoxes. Before each box the flags'
 * answer is set as the console's affirmative choice. The console then shows or answers the box,
 * and this class echoes the answer and keeps the record for JSON.
 */
#include "cli/UpdateAnswers.h"

#include <ostream>

#include "cli/OutputLevel.h"

namespace kestrova::cli {

UpdateMessageBoxes::UpdateMessageBoxes(std::ostream& out, const UpdateFlags& flags, bool prompting)
    : out_(out), flags_(flags), console_(out) {
    console_.setPrompting(prompting);
}

bool UpdateMessageBoxes::affirmativeFor(const platform::MessageBoxRequest& request) const {
    switch (request.question) {
        case platform::Question::ConfirmUpdate:
            // A fleet's earlier Yes covers this question only; the bypass and reboot questions
            // still need --yes.
            return flags_.yes || flags_.confirmed;
        case platform::Question::BypassWarning:
            return flags_.yes && flags_.bypass;
        case platform::Question::Reboot:
            return flags_.yes && !flags_.noReboot;
        case platform::Question::OlderVersion:
            return flags_.allowOlder;
        case platform::Question::MoreAttempts:
        case platform::Question::None:
            break;
    }
    // The USB retry warning and any other question: the negative answer.
    return false;
}

platform::Answer UpdateMessageBoxes::show(const platform::MessageBoxRequest& request) {
    console_.setAffirmative(affirmativeFor(request));
    const platform::Answer answer = console_.show(request);
    // The echo follows the console's own output, so it appears only for boxes the console wrote.
    if (console_.writes(request)) out_ << "  -> " << platform::answerName(answer) << std::endl;
    if (request.question == platform::Question::Reboot && answer == platform::Answer::Yes)
        step(out_, "rebooting the unit");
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

nlohmann::json UpdateMessageBoxes::askedText(platform::Question question) const {
    for (const auto& box : console_.shown()) {
        if (box.request.question == question) return box.request.text;
    }
    // A JSON null, not an empty string, when the question was never asked.
    return nullptr;
}

}  // namespace kestrova::cli
