/*
 * Serves message boxes on a console stream. Each request may be written, depending on quiet mode
 * and whether it will be asked, then answered either from the terminal or from a preset default.
 * Every request is recorded with its answer, in order, for toJson. setPrompting and setAffirmative
 * should be called before boxes are shown, because show reads both flags each time.
 */
#include "cli/ConsoleMessageBoxes.h"

#include <cctype>
#include <iostream>
#include <string>

#include "cli/OutputLevel.h"
#include "cli/TerminalText.h"
#include "platform/Terminal.h"

namespace kestrova::cli {
namespace {

// Maps a yes-or-no decision onto the answer that fits the button set. The final return only covers
// an out-of-range enum value.
platform::Answer choice(platform::Buttons buttons, bool affirmative) {
    switch (buttons) {
        case platform::Buttons::Ok:
            return platform::Answer::Ok;
        case platform::Buttons::OkCancel:
            return affirmative ? platform::Answer::Ok : platform::Answer::Cancel;
        case platform::Buttons::YesNo:
            return affirmative ? platform::Answer::Yes : platform::Answer::No;
    }
    return platform::Answer::Ok;
}

}  // namespace

ConsoleMessageBoxes::ConsoleMessageBoxes(std::ostream& out) : out_(out) {}

platform::Answer ConsoleMessageBoxes::show(const platform::MessageBoxRequest& request) {
    // A box's text may quote the unit or the file: control characters are masked.
    if (writes(request))
        out_ << terminalLine(request.caption) << ": " << terminalText(request.text) << std::endl;
    const platform::Answer answer = ask(request.buttons);
    // Every box is recorded, whether or not it was written.
    shown_.push_back({request, answer});
    return answer;
}

bool ConsoleMessageBoxes::writes(const platform::MessageBoxRequest& request) const {
    // This test matches the test in ask exactly, so a question that will wait for input is always
    // shown, even under --quiet.
    const bool asked = request.buttons != platform::Buttons::Ok && prompting_ &&
                       platform::isTerminal(platform::StandardStream::input);
    return !quiet() || request.icon == platform::Icon::Exclamation || asked;
}

platform::Answer ConsoleMessageBoxes::ask(platform::Buttons buttons) {
    // An OK-only box, prompting off, or input that is not a terminal all end in the preset answer
    // without reading anything.
    if (buttons == platform::Buttons::Ok || !prompting_ ||
        !platform::isTerminal(platform::StandardStream::input)) {
        return choice(buttons, affirmative_);
    }
    const bool yesNo = buttons == platform::Buttons::YesNo;
    for (;;) {
        out_ << (yesNo ? "[y]es / [n]o? " : "[o]k / [c]ancel? ") << std::flush;
        std::string line;
        // If input ends or fails mid-prompt, the preset answer is used rather than looping
        // forever.
        if (!std::getline(std::cin, line)) return choice(buttons, affirmative_);
        // Only the first character counts, case-insensitively, so "Yes" and "y" both answer yes.
        // Empty or unrecognised lines repeat the prompt.
        const char c = line.empty() ? '\0' : static_cast<char>(std::tolower(line[0]));
        if (c == (yesNo ? 'y' : 'o')) return choice(buttons, true);
        if (c == (yesNo ? 'n' : 'c')) return choice(buttons, false);
    }
}

nlohmann::json ConsoleMessageBoxes::toJson() const {
    nlohmann::json messages = nlohmann::json::array();
    for (const auto& box : shown_) {
        messages.push_back({{"caption", box.request.caption},
                            {"text", box.request.text},
                            {"icon", platform::iconName(box.request.icon)}});
    }
    return messages;
}

void printJson(std::ostream& out, const nlohmann::json& value) {
    // An indent of -1 gives a single line, and the false argument writes non-ASCII text unescaped.
    out << value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
}

}  // namespace kestrova::cli
