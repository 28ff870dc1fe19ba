#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "wizard/pages/FileDialog.h"
#include "wizard/pages/HelpViewer.h"
#include "wizard/pages/UpdateDispatcher.h"

namespace kestrova::ui::testing {

// Answers file-open dialogs from a script (a path, or nothing for Cancel) and keeps every
// request. With the script empty the user cancels.
class ScriptedFileDialog final : public FileDialog {
  public:
    std::optional<std::string> openFile(const FileOpenRequest& request,
                                        platform::Owner owner) override;
    std::deque<std::optional<std::string>> answers;
    std::vector<FileOpenRequest> requests;
    std::vector<platform::Owner> owners;
};

class RecordingHelpViewer final : public HelpViewer {
  public:
    void displayTopic(const std::string& request) override { requests.push_back(request); }
    std::vector<std::string> requests;
};

// Records each update it is asked to run; `during` runs inside the update, as the
// procedures' message pumps would let other handlers run.
class FakeDispatcher final : public UpdateDispatcher {
  public:
    struct Call {
        std::string interfaceName;
        std::string address;
    };
    bool runUpdate(UpdateJob& job, std::string interfaceName, std::string address,
                   std::string& resultText) override;
    std::vector<Call> calls;
    std::string result = "The firmware update was successful.";
    bool succeeds = true;  // what runUpdate returns
    std::function<void(UpdateJob&)> during;
};

}  // namespace kestrova::ui::testing
