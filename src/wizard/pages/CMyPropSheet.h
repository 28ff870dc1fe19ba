#pragma once

#include <array>
#include <string>

#include "update/UpdateJob.h"
#include "wizard/pages/ActivityRelay.h"
#include "wizard/pages/CDetection.h"
#include "wizard/pages/CFileSelection.h"
#include "wizard/pages/CManualDetect.h"
#include "wizard/pages/CSplash.h"
#include "wizard/pages/WizardServices.h"

namespace kestrova::ui {

class SheetView;

// The wizard sheet: the update job state and the four pages in their order, and the answer
// to help requests. A front end shows it as a property sheet in wizard mode (QtPropSheet on
// Linux) and attaches that window before the first page becomes active.
class CMyPropSheet {
  public:
    explicit CMyPropSheet(WizardServices& services);
    CMyPropSheet(const CMyPropSheet&) = delete;
    CMyPropSheet& operator=(const CMyPropSheet&) = delete;

    void attach(SheetView& view) { view_ = &view; }
    SheetView& view() const { return *view_; }
    UpdateJob& job() { return job_; }
    // What the job's engine reports while it waits.
    ActivityRelay& activity() { return activity_; }
    WizardServices& services() { return services_; }

    // The pages in the order they are added to the sheet; the sheet starts on the first.
    std::array<CWizardPage*, 4> pages() {
        return {&splash, &fileSelection, &detection, &manualDetect};
    }
    // The page that became active last, or nullptr before the first.
    CWizardPage* activePage() const { return active_; }
    // Each page tells as it becomes active.
    void pageActivated(CWizardPage& page) { active_ = &page; }

    // The window help entry: the help contexts of the four pages open the program's help
    // topic; any other context does nothing.
    void winHelp(unsigned context, unsigned command);

    // Takes a firmware file named on the command line as if Browse had returned it: moves
    // on from the splash page to the file page, which opens it once it is active.
    void openFileAtStart(const std::string& path);

  private:
    WizardServices& services_;
    // Before the job, which the engine reaches it through.
    ActivityRelay activity_;
    UpdateJob job_;
    SheetView* view_ = nullptr;
    CWizardPage* active_ = nullptr;

  public:
    // After the job state they share.
    CSplash splash;
    CFileSelection fileSelection;
    CDetection detection;
    CManualDetect manualDetect;
};

}  // namespace kestrova::ui
