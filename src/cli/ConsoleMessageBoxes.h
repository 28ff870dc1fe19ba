#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/MessageBoxes.h"

namespace kestrova::cli {

// Message boxes of the command line: each box is written as "CAPTION: TEXT" on standard
// error and kept, so that --json output can list them. A box with a choice (OK/Cancel,
// Yes/No) is asked on the terminal when prompting is on and standard input is a terminal;
// otherwise it gets the answer set by setAffirmative (OK/Yes when true, Cancel/No when false).
class ConsoleMessageBoxes final : public platform::MessageBoxes {
  public:
    struct Shown {
        platform::MessageBoxRequest request;
        platform::Answer answer;
    };

    explicit ConsoleMessageBoxes(std::ostream& out);

    void setAffirmative(bool affirmative) { affirmative_ = affirmative; }
    void setPrompting(bool prompting) { prompting_ = prompting; }

    platform::Answer show(const platform::MessageBoxRequest& request) override;
    const std::vector<Shown>& shown() const { return shown_; }
    // Whether the box is written: under --quiet only warnings and errors (exclamation) and
    // questions asked on the terminal are; the others are still kept for --json.
    bool writes(const platform::MessageBoxRequest& request) const;

    // [{"caption": ..., "text": ..., "icon": "none"|"exclamation"|"question"|"information"}]
    nlohmann::json toJson() const;

  private:
    platform::Answer ask(platform::Buttons buttons);

    std::ostream& out_;
    bool affirmative_ = false;
    bool prompting_ = false;
    std::vector<Shown> shown_;
};

// Writes a JSON value as one line. Bytes that are not valid UTF-8 (file texts are 8-bit)
// are written as U+FFFD instead of failing.
void printJson(std::ostream& out, const nlohmann::json& value);

}  // namespace kestrova::cli
