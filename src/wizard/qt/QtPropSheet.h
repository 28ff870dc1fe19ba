#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "wizard/pages/CMyPropSheet.h"
#include "wizard/pages/SheetView.h"
#include "wizard/qt/QtWizardPage.h"

class QPushButton;
class QStackedWidget;

namespace kestrova::ui {

class BusyInputGuard;

// The wizard sheet on screen: the program's only main window. It draws the pages of the
// sheet it owns and moves between them with Back and Next as a property sheet in wizard
// mode does; the pages set its buttons by posting PSM_SETWIZBUTTONS, and the buttons change
// when the window next processes its events.
class QtPropSheet final : public QDialog, public SheetView {
  public:
    explicit QtPropSheet(WizardServices& services);
    ~QtPropSheet() override;

    CMyPropSheet& logic() { return logic_; }

    // SheetView
    void postWizardButtons(int buttons) override;
    void showSheetControl(int id, bool visible) override;
    void pressButton(int button) override;
    void setInputBlocked(bool blocked) override;

    // Every value posted, in order, and every value the sheet has processed, in order.
    const std::vector<int>& postedWizardButtons() const { return posted_; }
    const std::vector<int>& appliedWizardButtons() const { return applied_; }

    // The sheet's own controls: 2 Cancel, 3 Back, 4 Next, 5 Finish, 9 Help.
    QPushButton* sheetButton(int id) const;

    int pageCount() const { return static_cast<int>(pages_.size()); }
    int activeIndex() const { return active_; }
    QtWizardPage* activePage() const;
    QtWizardPage* page(int index) const { return pages_.at(index); }

    // The buttons, as the user presses them.
    void pressBack();
    void pressNext();
    void pressFinish();
    void pressHelp();
    // A cancel request: the Cancel button, Escape or the window's close box.
    void reject() override;

    // The window that owns a message box or file dialog of the given owner.
    QWidget* ownerWindow(platform::Owner owner);

  private:
    CMyPropSheet logic_;

  public:
    QtWizardPage splash;
    QtWizardPage fileSelection;
    QtWizardPage detection;
    QtWizardPage manualDetect;

  protected:
    bool event(QEvent* event) override;

  private:
    void addPage(QtWizardPage& page);
    void setActivePage(int index);
    void focusPage(QtWizardPage& page);
    void applyWizardButtons(int buttons);

    std::vector<QtWizardPage*> pages_;
    int active_ = -1;
    std::vector<int> posted_;
    std::vector<int> applied_;
    std::unique_ptr<BusyInputGuard> inputBlock_;
    QStackedWidget* stack_;
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* finish_;
    QPushButton* cancel_;
    QPushButton* help_;
};

}  // namespace kestrova::ui
