/*
 * Provides the recording fakes for dialogs and progress windows. Message boxes take answers from
 * the script in order, fall back to the first button once the script runs out, and log each
 * request with its answer. Each progress window appends a short line to its factory's events for
 * every call it receives.
 */
#include "support/ScriptedPlatform.h"

namespace kestrova::testing {
namespace {

// YesNo gets Yes; every other button set gets Ok.
platform::Answer firstButton(platform::Buttons buttons) {
    return buttons == platform::Buttons::YesNo ? platform::Answer::Yes : platform::Answer::Ok;
}

class RecordingProgressWindow final : public platform::ProgressWindow {
  public:
    // Keeps references to the factory's events and cancelConfirmed, so the factory must outlive
    // its windows, and a cancelConfirmed set after creation still applies.
    RecordingProgressWindow(std::vector<std::string>& events,
                            const std::function<bool()>& cancelConfirmed)
        : events_(events), cancelConfirmed_(cancelConfirmed) {}
    ~RecordingProgressWindow() override { events_.push_back("destroy"); }
    void setTitle(const std::string& title) override { events_.push_back("title " + title); }
    void showControl(int id, bool visible) override {
        events_.push_back((visible ? "show " : "hide ") + std::to_string(id));
    }
    void show() override { events_.push_back("show"); }
    void setPosition(int percent) override {
        events_.push_back("position " + std::to_string(percent));
    }
    bool cancelConfirmed() const override { return cancelConfirmed_ && cancelConfirmed_(); }

  private:
    std::vector<std::string>& events_;
    const std::function<bool()>& cancelConfirmed_;
};

}  // namespace

platform::Answer ScriptedMessageBoxes::show(const platform::MessageBoxRequest& request) {
    platform::Answer answer = firstButton(request.buttons);
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    shown.push_back({request, answer});
    return answer;
}

std::unique_ptr<platform::ProgressWindow> RecordingProgressWindows::create() {
    // A failed create logs no "create" event.
    if (failCreate) return nullptr;
    events.push_back("create");
    return std::make_unique<RecordingProgressWindow>(events, cancelConfirmed);
}

}  // namespace kestrova::testing
