#pragma once

#include <string>

#include "platform/MessageBoxes.h"

namespace kestrova::ui {

class CMyPropSheet;
class DialogView;

// A page of the wizard sheet, bound to a dialog template by id: the page's behaviour, over
// its controls through a DialogView. The front end creates the page's window the first
// time the page becomes active, attaches its view and calls onInitDialog; the page object
// keeps its members across visits. The virtual operations answer the sheet's
// notifications, with the defaults of a property page; the on... notifications of controls
// come from the user's actions only.
class CWizardPage {
  public:
    // boxOwner names the page's window to the message boxes it shows.
    CWizardPage(CMyPropSheet& sheet, int dialogId,
                platform::Owner boxOwner = platform::Owner::Sheet);
    virtual ~CWizardPage() = default;
    CWizardPage(const CWizardPage&) = delete;
    CWizardPage& operator=(const CWizardPage&) = delete;

    int dialogId() const { return dialogId_; }
    // The controls of the page's window, once the front end has created it.
    void attach(DialogView& view) { view_ = &view; }

    // Copies the members into the controls (false) or the controls into the members (true).
    bool updateData(bool saveAndValidate);

    // WM_INITDIALOG: the members go into the controls.
    virtual bool onInitDialog();
    // PSN_SETACTIVE and PSN_KILLACTIVE.
    virtual bool onSetActive();
    virtual bool onKillActive();
    // PSN_WIZNEXT, PSN_WIZBACK, PSN_WIZFINISH: false keeps the wizard on this page.
    virtual bool onWizardNext() { return true; }
    virtual bool onWizardBack() { return true; }
    virtual bool onWizardFinish() { return true; }
    // PSN_QUERYCANCEL: false refuses the cancel request.
    virtual bool onQueryCancel() { return true; }

    // A push button was clicked (BN_CLICKED).
    virtual void onClicked(int id) { (void)id; }
    // The user chose another item of a list box or drop-down list (LBN_ / CBN_SELCHANGE).
    virtual void onSelectionChange(int id) { (void)id; }
    // The user changed the text of an edit (EN_CHANGE).
    virtual void onTextEdited(int id) { (void)id; }
    // An up-down control is about to move from position by delta (UDN_DELTAPOS); false
    // refuses the move.
    virtual bool onDeltaPos(int id, int position, int delta) {
        (void)id, (void)position, (void)delta;
        return true;
    }

  protected:
    virtual void doDataExchange(bool saveAndValidate) { (void)saveAndValidate; }
    // Exchanges a member with the text of a control, in the direction asked.
    void exchangeText(bool saveAndValidate, int id, std::string& member);
    // Exchanges an integer member with a control's text, written in decimal; reading takes
    // the number the text begins with, 0 when it begins with none.
    void exchangeInt(bool saveAndValidate, int id, int& member);

    // A message box owned by this page.
    platform::Answer messageBox(const std::string& text, const char* caption,
                                platform::Buttons buttons, platform::Icon icon) const;

    CMyPropSheet& sheet() const { return *sheet_; }
    DialogView& view() const { return *view_; }

  private:
    CMyPropSheet* sheet_;
    int dialogId_;
    platform::Owner boxOwner_;
    DialogView* view_ = nullptr;
    bool firstSetActive_ = true;
};

}  // namespace kestrova::ui
