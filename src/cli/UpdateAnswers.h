#pragma once

#include <vector>

#include "cli/ConsoleMessageBoxes.h"
#include "platform/MessageBoxes.h"

namespace kestrova::cli {

// The flags of `update` that answer its questions when nobody is asked.
struct UpdateFlags {
    bool yes = false;
    bool allowOlder = false;
    bool bypass = false;
    bool noReboot = false;
    // The update question was answered for a whole fleet before this run started: Yes to
    // that question only.
    bool confirmed = false;
};

// Message boxes of `kestrova-cli update`. Every box is written to standard error as
// "CAPTION: TEXT" followed by its answer. The user answers on a terminal unless --yes was
// given; otherwise the flags answer: --yes confirms the update, the bypass warning (only
// with --bypass) and the reboot question (No with --no-reboot); the older-version warning
// gets OK only with --allow-older; every other question gets its negative answer.
class UpdateMessageBoxes final : public platform::MessageBoxes {
  public:
    UpdateMessageBoxes(std::ostream& out, const UpdateFlags& flags, bool prompting);

    platform::Answer show(const platform::MessageBoxRequest& request) override;

    // [{"caption", "text", "icon", "buttons", "answer"}] of every box shown.
    nlohmann::json toJson() const;
    // The text of the first box shown that asked this question, or null.
    nlohmann::json askedText(platform::Question question) const;

  private:
    bool affirmativeFor(const platform::MessageBoxRequest& request) const;

    std::ostream& out_;
    UpdateFlags flags_;
    ConsoleMessageBoxes console_;
};

}  // namespace kestrova::cli
