#pragma once

#include <QCoreApplication>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedPlatform.h"
#include "ui/CMyPropSheet.h"
#include "ui/FileDialog.h"
#include "ui/HelpViewer.h"
#include "ui/UpdateDispatcher.h"

namespace kestrova::ui::testing {

// Answers file-open dialogs from a script (a path, or nothing for Cancel) and keeps every
// request. With the script empty the user cancels.
class ScriptedFileDialog final : public FileDialog {
  public:
    std::optional<std::string> openFile(const FileOpenRequest& request, QWidget* owner) override;
    std::deque<std::optional<std::string>> answers;
    std::vector<FileOpenRequest> requests;
    std::vector<QWidget*> owners;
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
        int libraryKind;
        std::string interfaceName;
        std::string address;
    };
    bool runUpdate(CMyPropSheet& sheet, int libraryKind, std::string interfaceName,
                   std::string address, std::string& resultText) override;
    std::vector<Call> calls;
    std::string result = "The firmware update was successful.";
    std::function<void(CMyPropSheet&)> during;
};

// A wizard sheet with scripted surroundings.
class Wizard {
  public:
    explicit Wizard(std::string programPath = "/opt/kestrova/bin/kestrova");
    CMyPropSheet& sheet() { return *sheet_; }
    JobState& job() { return sheet_->job(); }
    // Processes the posted button requests, as the sheet's window would next time round.
    void processPosted() { QCoreApplication::sendPostedEvents(); }
    // From the splash page to the communication method page with a file of these traits
    // taken as accepted (the file page's own tests read real files).
    void toCommMethodPage(const std::string& supportedio, const std::string& imagerev = "A.02.00");
    // To the manual page with the method chosen on the communication method page.
    void toManualPage(int commMethod);
    // Texts of the message boxes shown so far.
    std::vector<std::string> boxTexts() const;

    kestrova::testing::ScriptedPlatform scripted;
    ScriptedFileDialog files;
    RecordingHelpViewer help;
    FakeDispatcher dispatcher;
    WizardServices services;

  private:
    std::unique_ptr<CMyPropSheet> sheet_;
};

}  // namespace kestrova::ui::testing
