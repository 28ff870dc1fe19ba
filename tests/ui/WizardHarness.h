#pragma once

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "support/ScriptedPlatform.h"
#include "support/WizardFakes.h"
#include "wizard/qt/QtPropSheet.h"

namespace kestrova::ui::testing {

// A wizard sheet on screen with scripted surroundings.
class Wizard {
  public:
    explicit Wizard(std::string programPath = "/opt/kestrova/bin/kestrova");
    QtPropSheet& sheet() { return *sheet_; }
    CMyPropSheet& pages() { return sheet_->logic(); }
    UpdateJob& job() { return pages().job(); }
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
    std::unique_ptr<QtPropSheet> sheet_;
};

}  // namespace kestrova::ui::testing
