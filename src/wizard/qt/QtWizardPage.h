#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "wizard/qt/DialogBuilder.h"

namespace kestrova::ui {

class CWizardPage;
class QtDialogView;

// The window of one wizard page: the controls of the page's template, drawn by Qt, with
// the user's actions on them handed to the page logic.
class QtWizardPage final : public QWidget {
  public:
    explicit QtWizardPage(CWizardPage& logic);
    ~QtWizardPage() override;

    CWizardPage& logic() const { return logic_; }
    QString caption() const;

    // Builds the controls from the template, attaches them to the page logic and runs its
    // initialisation; once only.
    void create();

    // The control of that id, as the given widget type.
    template <class T>
    T* control(int id) const {
        return controls_.get<T>(id);
    }
    QWidget* control(int id) const { return controls_.find(id); }

  private:
    void connectControl(int id, QWidget* widget);

    CWizardPage& logic_;
    DialogControls controls_;
    std::unique_ptr<QtDialogView> view_;
};

}  // namespace kestrova::ui
