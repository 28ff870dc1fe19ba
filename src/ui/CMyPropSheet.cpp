/*
 * Hosts the four wizard pages in a stacked widget above a row of Back, Next or Finish, Cancel and
 * Help buttons. Moving between pages goes through setActivePage. It lets the current page refuse
 * through onKillActive, creates the new page once, shows it and calls its onSetActive. Pages set
 * the buttons through postWizardButtons, which records the value and posts an event; event()
 * applies and records it later, so the posted and applied lists show both sides. Cancel and Finish
 * ask the active page first.
 */
#include "ui/CMyPropSheet.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/AppIcon.h"
#include "ui/DialogBuilder.h"
#include "ui/DialogTemplate.h"
#include "ui/HelpViewer.h"
#include "ui/WizardButtons.h"

namespace kestrova::ui {
namespace {

// Registered once at start-up; Qt returns the type asked for if it is free and another one
// otherwise.
const QEvent::Type kSetWizButtonsEvent =
    static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + kPsmSetWizButtons));

class SetWizButtonsEvent final : public QEvent {
  public:
    explicit SetWizButtonsEvent(int buttons) : QEvent(kSetWizButtonsEvent), buttons(buttons) {}
    const int buttons;
};

}  // namespace

CMyPropSheet::CMyPropSheet(WizardServices& services)
    : QDialog(nullptr),
      splash(*this),
      fileSelection(*this),
      detection(*this),
      manualDetect(*this),
      services_(services),
      job_(services.platform),
      stack_(new QStackedWidget(this)),
      back_(new QPushButton(QStringLiteral("< &Back"), this)),
      next_(new QPushButton(QStringLiteral("&Next >"), this)),
      finish_(new QPushButton(QStringLiteral("Finish"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      help_(new QPushButton(QStringLiteral("&Help"), this)) {
    setWindowIcon(appIcon());
    const DialogTemplate* splashTemplate = findDialogTemplate(kDialogSplash);
    // The splash template's font sets the dialog font, and so the unit size of the buttons.
    setFont(dialogFont(*splashTemplate));

    // The buttons keep their places whatever is hidden: Next and Finish share one slot, and
    // a hidden Cancel leaves its gap, so that nothing moves under the user's pointer.
    auto* buttons = new QGridLayout;
    // Column 0 stretches to push the buttons to the right. Next and Finish overlap in column 2,
    // and columns 3 and 5 are 8-pixel gaps before Cancel and Help.
    buttons->setSpacing(0);
    buttons->setColumnStretch(0, 1);
    buttons->addWidget(back_, 0, 1);
    buttons->addWidget(next_, 0, 2);
    buttons->addWidget(finish_, 0, 2);
    buttons->setColumnMinimumWidth(3, 8);
    buttons->addWidget(cancel_, 0, 4);
    buttons->setColumnMinimumWidth(5, 8);
    buttons->addWidget(help_, 0, 6);
    // The buttons are 50 by 14 dialog units, turned into pixels by the font.
    const QSize buttonSize = DialogBaseUnits::of(font()).toPixels(50, 14);
    for (QPushButton* button : {back_, next_, finish_, cancel_, help_}) {
        button->setFixedSize(buttonSize);
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
        // Return on a focused button presses that button; elsewhere it presses the default.
        button->setAutoDefault(true);
    }
    cancel_->setObjectName(QStringLiteral("control2"));
    next_->setDefault(true);
    finish_->hide();

    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stack_);
    layout->addWidget(line);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(back_, &QPushButton::clicked, this, &CMyPropSheet::pressBack);
    connect(next_, &QPushButton::clicked, this, &CMyPropSheet::pressNext);
    connect(finish_, &QPushButton::clicked, this, &CMyPropSheet::pressFinish);
    connect(cancel_, &QPushButton::clicked, this, &CMyPropSheet::reject);
    connect(help_, &QPushButton::clicked, this, &CMyPropSheet::pressHelp);
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, this, &CMyPropSheet::pressHelp);

    // This order gives the indexes that Back and Next step through: 0 splash, 1 file selection, 2
    // detection, 3 manual detect.
    for (CWizardPage* page :
         std::array<CWizardPage*, 4>{&splash, &fileSelection, &detection, &manualDetect}) {
        addPage(*page);
    }
    setActivePage(0);
}

CMyPropSheet::~CMyPropSheet() {
    // The pages are members: take them out of the stack before the stack goes.
    for (CWizardPage* page : pages_) stack_->removeWidget(page);
}

void CMyPropSheet::addPage(CWizardPage& page) {
    pages_.push_back(&page);
    // The stack is as large as the largest page, as a property sheet is.
    if (const DialogTemplate* dialog = findDialogTemplate(page.dialogId())) {
        const QSize size =
            DialogBaseUnits::of(dialogFont(*dialog)).toPixels(dialog->width, dialog->height);
        // Each page's template, measured in its own font, can only enlarge the stack.
        stack_->setMinimumSize(stack_->minimumSize().expandedTo(size));
    }
    stack_->addWidget(&page);
}

CWizardPage* CMyPropSheet::activePage() const {
    return active_ >= 0 ? pages_[active_] : nullptr;
}

void CMyPropSheet::setActivePage(int index) {
    // Out-of-range indexes are ignored: Next on page 3 asks for 4, and nothing happens.
    if (index < 0 || index >= pageCount()) return;
    if (CWizardPage* current = activePage()) {
        // A page that refuses here keeps the wizard on it; the default saves its controls into its
        // members.
        if (!current->onKillActive()) return;
    }
    CWizardPage* page = pages_[index];
    active_ = index;
    // create runs only on the first visit, so here onInitDialog comes before the page's first
    // onSetActive.
    page->create();
    stack_->setCurrentWidget(page);
    setWindowTitle(page->caption());
    page->onSetActive();
}

void CMyPropSheet::pressBack() {
    CWizardPage* page = activePage();
    if (page && page->onWizardBack()) setActivePage(active_ - 1);
}

void CMyPropSheet::pressNext() {
    CWizardPage* page = activePage();
    if (page && page->onWizardNext()) setActivePage(active_ + 1);
}

void CMyPropSheet::pressFinish() {
    CWizardPage* page = activePage();
    if (page && page->onWizardFinish()) accept();
}

void CMyPropSheet::pressHelp() {
    // The help context is the base plus the page's dialog id; winHelp maps it back.
    if (CWizardPage* page = activePage()) winHelp(kHelpContextBase + page->dialogId(), 0);
}

void CMyPropSheet::reject() {
    CWizardPage* page = activePage();
    // The active page can refuse the cancel; the manual detect page does so while an update runs.
    if (page && !page->onQueryCancel()) return;
    QDialog::reject();
}

void CMyPropSheet::openFileAtStart(const std::string& path) {
    // Next may be refused on the splash page; the file is then passed on only if the file page
    // became active.
    if (activePage() == &splash) pressNext();
    if (activePage() == &fileSelection) fileSelection.openFile(path);
}

void CMyPropSheet::winHelp(unsigned context, unsigned command) {
    (void)command;
    const std::string request = helpRequestFor(services_.programPath);
    for (int dialogId :
         {kDialogCommMethod, kDialogFileSelection, kDialogManualDetect, kDialogSplash}) {
        if (context == kHelpContextBase + dialogId) {
            services_.helpViewer->displayTopic(request);
            return;
        }
    }
}

void CMyPropSheet::postWizardButtons(int buttons) {
    // The value is recorded now and applied only when the event is processed; in between, the
    // buttons keep their old state.
    posted_.push_back(buttons);
    QCoreApplication::postEvent(this, new SetWizButtonsEvent(buttons));
}

bool CMyPropSheet::event(QEvent* event) {
    if (event->type() == kSetWizButtonsEvent) {
        const int buttons = static_cast<SetWizButtonsEvent*>(event)->buttons;
        applied_.push_back(buttons);
        applyWizardButtons(buttons);
        return true;
    }
    return QDialog::event(event);
}

void CMyPropSheet::applyWizardButtons(int buttons) {
    // Either finish flag swaps Next for Finish, but only kWizFinish enables it. Back with Finish,
    // for example, enables Back, hides Next and makes an enabled Finish the default.
    const bool finishShown = buttons & (kWizFinish | kWizDisabledFinish);
    back_->setEnabled(buttons & kWizBack);
    next_->setVisible(!finishShown);
    next_->setEnabled(buttons & kWizNext);
    finish_->setVisible(finishShown);
    finish_->setEnabled(buttons & kWizFinish);
    (finishShown ? finish_ : next_)->setDefault(true);
}

QPushButton* CMyPropSheet::sheetButton(int id) const {
    switch (id) {
        case 2:
            return cancel_;
        case 3:
            return back_;
        case 4:
            return next_;
        case 5:
            return finish_;
        case 9:
            return help_;
        default:
            return nullptr;
    }
}

void CMyPropSheet::showCancel(bool visible) {
    cancel_->setVisible(visible);
}

// No owner gives no parent, and each of the two pages owns its own boxes. Sheet, application and
// progress dialog boxes are owned by the sheet, as is any value outside the enum.
QWidget* CMyPropSheet::ownerWindow(platform::Owner owner) {
    switch (owner) {
        case platform::Owner::None:
            return nullptr;
        case platform::Owner::FileSelectionPage:
            return &fileSelection;
        case platform::Owner::ManualDetectPage:
            return &manualDetect;
        case platform::Owner::Sheet:
        case platform::Owner::Application:
        case platform::Owner::ProgressDialog:
            return this;
    }
    return this;
}

}  // namespace kestrova::ui
