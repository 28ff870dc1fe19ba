#pragma once

#include <QDialog>
#include <array>
#include <vector>

#include "ui/CDetection.h"
#include "ui/CFileSelection.h"
#include "ui/CManualDetect.h"
#include "ui/CSplash.h"
#include "ui/JobState.h"
#include "ui/WizardServices.h"

class QPushButton;
class QStackedWidget;

namespace kestrova::ui {

// The wizard sheet: the program's only main window. It owns the update job state and the
// four pages, and moves between the pages with Back and Next. The pages set its buttons by
// posting PSM_SETWIZBUTTONS; the buttons change when the sheet next processes its events.
class CMyPropSheet final : public QDialog {
  public:
    explicit CMyPropSheet(WizardServices& services);
    ~CMyPropSheet() override;

    JobState& job() { return job_; }
    WizardServices& services() { return services_; }

    // Posts PSM_SETWIZBUTTONS with lParam `buttons`; the buttons follow when it is processed.
    void postWizardButtons(int buttons);
    // Every value posted, in order, and every value the sheet has processed, in order.
    const std::vector<int>& postedWizardButtons() const { return posted_; }
    const std::vector<int>& appliedWizardButtons() const { return applied_; }

    // The sheet's own controls: 2 Cancel, 3 Back, 4 Next, 5 Finish, 9 Help.
    QPushButton* sheetButton(int id) const;
    void showCancel(bool visible);

    int pageCount() const { return static_cast<int>(pages_.size()); }
    int activeIndex() const { return active_; }
    CWizardPage* activePage() const;
    CWizardPage* page(int index) const { return pages_.at(index); }

    // The buttons, as the user presses them.
    void pressBack();
    void pressNext();
    void pressFinish();
    void pressHelp();
    // A cancel request: the Cancel button, Escape or the window's close box.
    void reject() override;

    // Goes to the file page and takes this file there as if Browse had returned it (a file
    // named on the command line).
    void openFileAtStart(const std::string& path);

    // The window help entry: help contexts of the four pages open the program's help topic.
    void winHelp(unsigned context, unsigned command);

    // The window that owns a message box of the given owner.
    QWidget* ownerWindow(platform::Owner owner);

    CSplash splash;
    CFileSelection fileSelection;
    CDetection detection;
    CManualDetect manualDetect;

  protected:
    bool event(QEvent* event) override;

  private:
    void addPage(CWizardPage& page);
    void setActivePage(int index);
    void applyWizardButtons(int buttons);

    WizardServices& services_;
    JobState job_;
    std::vector<CWizardPage*> pages_;
    int active_ = -1;
    std::vector<int> posted_;
    std::vector<int> applied_;
    QStackedWidget* stack_;
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* finish_;
    QPushButton* cancel_;
    QPushButton* help_;
};

}  // namespace kestrova::ui
