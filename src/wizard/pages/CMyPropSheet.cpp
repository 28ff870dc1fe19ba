/*
 * Builds the wizard sheet around a job whose platform reports activity to the sheet's own relay.
 * It also sends the pages' help contexts to the program's help topic and moves a file named on the
 * command line towards the file page.
 */
#include "wizard/pages/CMyPropSheet.h"

#include "wizard/pages/DialogTemplate.h"
#include "wizard/pages/HelpViewer.h"
#include "wizard/pages/SheetView.h"
#include "wizard/pages/WizardButtons.h"

namespace kestrova::ui {
namespace {

// Works on a by-value copy, so services.platform keeps its own activity pointer and only the job's
// copy points at the relay.
platform::Platform reportingTo(platform::Platform platform, platform::ActivityReport& activity) {
    platform.activity = &activity;
    return platform;
}

}  // namespace

// job_ is built with activity_'s address, which is why activity_ is declared before job_.
CMyPropSheet::CMyPropSheet(WizardServices& services)
    : services_(services),
      job_(reportingTo(services.platform, activity_)),
      splash(*this),
      fileSelection(*this),
      detection(*this),
      manualDetect(*this) {
    job_.commMethod = kCommNone;
    job_.idle = true;
    job_.ramBased = false;
    job_.reset();
}

void CMyPropSheet::winHelp(unsigned context, unsigned command) {
    (void)command;
    for (CWizardPage* page : pages()) {
        // A page's context is kHelpContextBase plus its dialog id, so the splash page answers base
        // + 134. Each of the four pages opens the same topic, and command is not read.
        if (context == kHelpContextBase + static_cast<unsigned>(page->dialogId())) {
            services_.helpViewer->displayTopic(helpRequestFor(services_.programPath));
            return;
        }
    }
}

void CMyPropSheet::openFileAtStart(const std::string& path) {
    fileSelection.openWhenActive(path);
    // Next is pressed only from the splash page. On any other page, or before any page is active
    // (active_ still nullptr), the file page keeps the path until it next becomes active.
    if (active_ == &splash) view_->pressButton(kPressNext);
}

}  // namespace kestrova::ui
