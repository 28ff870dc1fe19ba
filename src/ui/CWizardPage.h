#pragma once

#include <QString>
#include <QWidget>

#include "ui/DialogBuilder.h"

namespace kestrova::ui {

class CMyPropSheet;

// A page of the wizard sheet, bound to a dialog template. The sheet creates the page's
// controls the first time the page becomes active; the page object keeps its members across
// visits. The virtual operations are the page's answers to the sheet, with the platform's
// defaults.
class CWizardPage : public QWidget {
  public:
    CWizardPage(CMyPropSheet& sheet, int dialogId);

    int dialogId() const { return dialogId_; }
    QString caption() const;
    bool isCreated() const { return created_; }

    // Builds the controls from the template and runs the page's initialisation.
    void create();

    // The control of that id, as the given widget type.
    template <class T>
    T* control(int id) const {
        return controls_.get<T>(id);
    }
    QWidget* control(int id) const { return controls_.find(id); }

    // Copies members into the controls (false) or controls into the members (true).
    bool updateData(bool saveAndValidate);

    virtual bool onInitDialog();
    virtual bool onSetActive();
    virtual bool onKillActive();
    // False keeps the wizard on this page.
    virtual bool onWizardNext() { return true; }
    virtual bool onWizardBack() { return true; }
    virtual bool onWizardFinish() { return true; }
    // False refuses the cancel request.
    virtual bool onQueryCancel() { return true; }

  protected:
    virtual void doDataExchange(bool saveAndValidate) { (void)saveAndValidate; }
    // Exchanges a member text with an edit or a static, in the direction asked.
    void exchangeText(bool saveAndValidate, int id, QString& member) const;
    virtual void connectControls() {}
    CMyPropSheet& sheet() const { return *sheet_; }

  private:
    int dialogId_;
    bool created_ = false;
    bool firstSetActive_ = true;
    CMyPropSheet* sheet_;
    DialogControls controls_;
};

}  // namespace kestrova::ui
