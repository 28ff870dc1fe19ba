/*
 * Shows the wizard's pages one at a time in a stack above a fixed row of Back, Next or Finish,
 * Cancel and Help buttons. Each press asks the active page's logic first, and the sheet moves or
 * closes only when the logic agrees. Changing page asks the old page to let go, builds the new one
 * on first use, shows it, tells it it is active and then moves the keyboard into it. Button states
 * arrive as posted events and are recorded both when posted and when applied, so a page's request
 * takes effect only once the event loop runs.
 */
#include "wizard/qt/QtPropSheet.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "wizard/pages/DialogTemplate.h"
#include "wizard/pages/WizardButtons.h"
#include "wizard/qt/AppIcon.h"
#include "wizard/qt/BusyInputGuard.h"
#include "wizard/qt/DialogBuilder.h"

namespace kestrova::ui {
namespace {

// registerEventType returns the hint only while it is free, else another type, so events are
// matched against this value, never against the hint.
const QEvent::Type kSetWizButtonsEvent =
    static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + kPsmSetWizButtons));

class SetWizButtonsEvent final : public QEvent {
  public:
    explicit SetWizButtonsEvent(int buttons) : QEvent(kSetWizButtonsEvent), buttons(buttons) {}
    const int buttons;
};

}  // namespace

// logic_ is declared before the page members, so it is built first; each page is made from one of
// its page objects.
QtPropSheet::QtPropSheet(WizardServices& services)
    : QDialog(nullptr),
      logic_(services),
      splash(logic_.splash),
      fileSelection(logic_.fileSelection),
      detection(logic_.detection),
      manualDetect(logic_.manualDetect),
      stack_(new QStackedWidget(this)),
      back_(new QPushButton(QStringLiteral("< &Back"), this)),
      next_(new QPushButton(QStringLiteral("&Next >"), this)),
      finish_(new QPushButton(QStringLiteral("Finish"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      help_(new QPushButton(QStringLiteral("&Help"), this)) {
    // The sheet becomes the view the logic posts button states and input blocks to.
    logic_.attach(*this);
    setWindowIcon(appIcon());
    const DialogTemplate* splashTemplate = findDialogTemplate(kDialogSplash);
    // The splash template's font sets the whole window's font, and with it the size of a dialog
    // unit used for the buttons below.
    setFont(dialogFont(*splashTemplate));

    // The buttons keep their places whatever is hidden: Next and Finish share one slot, and
    // a hidden Cancel leaves its gap, so that nothing moves under the user's pointer.
    auto* buttons = new QGridLayout;
    buttons->setSpacing(0);
    buttons->setColumnStretch(0, 1);
    buttons->addWidget(back_, 0, 1);
    buttons->addWidget(next_, 0, 2);
    buttons->addWidget(finish_, 0, 2);
    buttons->setColumnMinimumWidth(3, 8);
    buttons->addWidget(cancel_, 0, 4);
    buttons->setColumnMinimumWidth(5, 8);
    buttons->addWidget(help_, 0, 6);
    // Every button gets the same 50 by 14 dialog units, converted to pixels with the font just
    // set.
    const QSize buttonSize = DialogBaseUnits::of(font()).toPixels(50, 14);
    for (QPushButton* button : {back_, next_, finish_, cancel_, help_}) {
        button->setFixedSize(buttonSize);
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
        // Return on a focused button presses that button; elsewhere it presses the default.
        button->setAutoDefault(true);
    }
    // The name matches id 2, the id sheetButton gives Cancel.
    cancel_->setObjectName(QStringLiteral("control2"));
    // Next starts as the default and Finish starts hidden, until the first posted button state
    // says otherwise.
    next_->setDefault(true);
    finish_->hide();

    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stack_);
    layout->addWidget(line);
    layout->addLayout(buttons);
    // The window takes the size its layout asks for and cannot be resized, so the largest page
    // fixes its size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(back_, &QPushButton::clicked, this, &QtPropSheet::pressBack);
    connect(next_, &QPushButton::clicked, this, &QtPropSheet::pressNext);
    connect(finish_, &QPushButton::clicked, this, &QtPropSheet::pressFinish);
    // Cancel goes through reject, as Escape and the close box do, so the active page can refuse.
    connect(cancel_, &QPushButton::clicked, this, &QtPropSheet::reject);
    connect(help_, &QPushButton::clicked, this, &QtPropSheet::pressHelp);
    // The platform's help key does what the Help button does.
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, this, &QtPropSheet::pressHelp);

    for (QtWizardPage* page : {&splash, &fileSelection, &detection, &manualDetect}) {
        addPage(*page);
    }
    // active_ is still -1 here, so no page is asked to let go before the first one shows.
    setActivePage(0);
}

QtPropSheet::~QtPropSheet() {
    // Any input block ends first, while the sheet and its pages are still whole.
    inputBlock_.reset();
    // The pages are members: take them out of the stack before the stack goes.
    for (QtWizardPage* page : pages_) stack_->removeWidget(page);
}

void QtPropSheet::addPage(QtWizardPage& page) {
    // The order of calls is the order of pages, which Back and Next step through by index.
    pages_.push_back(&page);
    // The stack is as large as the largest page, as a property sheet is.
    if (const DialogTemplate* dialog = findDialogTemplate(page.logic().dialogId())) {
        // A template's additions make it taller; their extra height is added in dialog units
        // before the conversion to pixels.
        const DialogAdditions* additions = findDialogAdditions(dialog->id);
        const QSize size =
            DialogBaseUnits::of(dialogFont(*dialog))
                .toPixels(dialog->width, dialog->height + (additions ? additions->extraHeight : 0));
        // The minimum only grows: a stack at 300 by 200 given a page of 320 by 180 becomes 320 by
        // 200. A page without a template leaves it as it was.
        stack_->setMinimumSize(stack_->minimumSize().expandedTo(size));
    }
    stack_->addWidget(&page);
}

QtWizardPage* QtPropSheet::activePage() const {
    // -1 means no page has been shown yet.
    return active_ >= 0 ? pages_[active_] : nullptr;
}

void QtPropSheet::setActivePage(int index) {
    // An index out of range is ignored, so Back on the first page or Next on the last does
    // nothing.
    if (index < 0 || index >= pageCount()) return;
    if (QtWizardPage* current = activePage()) {
        // The old page may refuse to let go, and the sheet then stays where it is.
        if (!current->logic().onKillActive()) return;
    }
    QtWizardPage* page = pages_[index];
    active_ = index;
    // create builds the page's controls only on its first activation; later activations reuse
    // them.
    page->create();
    stack_->setCurrentWidget(page);
    // The window title follows the page's template caption, which is empty when there is no
    // template.
    setWindowTitle(page->caption());
    // The page is told it is active only once it is shown; the button states it posts here are
    // applied later.
    page->logic().onSetActive();
    // Focus moves last, once the page has shown or hidden its controls in onSetActive.
    focusPage(*page);
}

// The keyboard goes to the page that became active, as in a property sheet: to the control
// the page chose, else to its first control that takes the Tab key. Left on the button that
// changed the page, arrows would walk the sheet's buttons and Return could press Cancel.
void QtPropSheet::focusPage(QtWizardPage& page) {
    QWidget* focus = focusWidget();
    // A control inside the page that already has the focus keeps it.
    if (focus && page.isAncestorOf(focus) && focus->isVisibleTo(&page)) return;
    int left = 1000;  // the chain is a ring over the window; never walk it forever
    for (QWidget* widget = page.nextInFocusChain(); widget && widget != &page && left-- > 0;
         widget = widget->nextInFocusChain()) {
        // Skipped are widgets outside the page, and those hidden, disabled or without Tab focus;
        // if none is left, the focus stays where it was.
        if (!page.isAncestorOf(widget) || !widget->isVisibleTo(&page) || !widget->isEnabled() ||
            !(widget->focusPolicy() & Qt::TabFocus)) {
            continue;
        }
        widget->setFocus(Qt::TabFocusReason);
        return;
    }
}

void QtPropSheet::pressBack() {
    QtWizardPage* page = activePage();
    // The logic may veto the move; from page 2 a yes leads to page 1.
    if (page && page->logic().onWizardBack()) setActivePage(active_ - 1);
}

void QtPropSheet::pressNext() {
    QtWizardPage* page = activePage();
    // On a yes from the last page the index is past the end, and setActivePage ignores it.
    if (page && page->logic().onWizardNext()) setActivePage(active_ + 1);
}

void QtPropSheet::pressFinish() {
    QtWizardPage* page = activePage();
    // The dialog closes as accepted only when the page's finish handler agrees.
    if (page && page->logic().onWizardFinish()) accept();
}

void QtPropSheet::pressHelp() {
    if (QtWizardPage* page = activePage()) {
        // Each page asks for its own help topic: the base context plus its template id.
        logic_.winHelp(kHelpContextBase + static_cast<unsigned>(page->logic().dialogId()), 0);
    }
}

void QtPropSheet::reject() {
    QtWizardPage* page = activePage();
    // With no active page the sheet closes without asking.
    if (page && !page->logic().onQueryCancel()) return;
    QDialog::reject();
}

void QtPropSheet::pressButton(int button) {
    // Presses made by the program take the same path as the user's, so the page logic can still
    // refuse them; unknown values are ignored.
    switch (button) {
        case kPressBack:
            pressBack();
            break;
        case kPressNext:
            pressNext();
            break;
        case kPressFinish:
            pressFinish();
            break;
        default:
            break;
    }
}

void QtPropSheet::setInputBlocked(bool blocked) {
    // Blocking while already blocked keeps the first guard; unblocking destroys it, and unblocking
    // twice does nothing.
    if (blocked && !inputBlock_) {
        inputBlock_ = std::make_unique<BusyInputGuard>(this);
    } else if (!blocked) {
        inputBlock_.reset();
    }
}

void QtPropSheet::postWizardButtons(int buttons) {
    // Recorded before posting, so posted_ can run ahead of applied_ until the event loop reaches
    // the event.
    posted_.push_back(buttons);
    QCoreApplication::postEvent(this, new SetWizButtonsEvent(buttons));
}

bool QtPropSheet::event(QEvent* event) {
    // Only the sheet's own event type is handled here; every other event goes to QDialog.
    if (event->type() == kSetWizButtonsEvent) {
        const int buttons = static_cast<SetWizButtonsEvent*>(event)->buttons;
        applied_.push_back(buttons);
        applyWizardButtons(buttons);
        return true;
    }
    return QDialog::event(event);
}

void QtPropSheet::applyWizardButtons(int buttons) {
    // Either finish flag puts Finish in Next's slot. With Back and the disabled-finish flag set,
    // Back is enabled, Next is hidden, and Finish shows disabled as the default button.
    const bool finishShown = buttons & (kWizFinish | kWizDisabledFinish);
    back_->setEnabled(buttons & kWizBack);
    next_->setVisible(!finishShown);
    next_->setEnabled(buttons & kWizNext);
    finish_->setVisible(finishShown);
    // The visible button of the shared slot becomes the default, so Return never goes to a hidden
    // button.
    finish_->setEnabled(buttons & kWizFinish);
    (finishShown ? finish_ : next_)->setDefault(true);
}

QPushButton* QtPropSheet::sheetButton(int id) const {
    switch (id) {
        case kSheetCancel:
            return cancel_;
        case kSheetBack:
            return back_;
        case kSheetNext:
            return next_;
        case kSheetFinish:
            return finish_;
        case kSheetHelp:
            return help_;
        default:
            // Any other id has no button here.
            return nullptr;
    }
}

void QtPropSheet::showSheetControl(int id, bool visible) {
    // An unknown id is ignored. Since the buttons keep their size when hidden, a hidden button
    // leaves its gap.
    if (QPushButton* button = sheetButton(id)) button->setVisible(visible);
}

// Only the two pages that own dialogs resolve to themselves; every other owner resolves to the
// sheet.
QWidget* QtPropSheet::ownerWindow(platform::Owner owner) {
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
    // Reached only for a value outside the enum, which gets the sheet.
    return this;
}

}  // namespace kestrova::ui
