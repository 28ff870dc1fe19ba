#pragma once

#include "wizard/pages/DialogView.h"
#include "wizard/qt/DialogBuilder.h"

class QWidget;

namespace kestrova::ui {

// The controls made from a dialog template, as the page logic sees them. Changes made
// through this view are the program's, not the user's: they raise no notification of the
// page logic, as on the desktop the templates come from.
class QtDialogView final : public DialogView {
  public:
    QtDialogView(QWidget& dialog, const DialogControls& controls)
        : dialog_(dialog), controls_(controls) {}

    std::string text(int id) const override;
    void setText(int id, const std::string& text) override;
    void enable(int id, bool enabled) override;
    bool isEnabled(int id) const override;
    void show(int id, bool visible) override;
    void clearItems(int id) override;
    void appendItem(int id, const std::string& text) override;
    int itemCount(int id) const override;
    std::string itemText(int id, int index) const override;
    void selectItem(int id, int index) override;
    int selectedItem(int id) const override;
    void setRange(int id, int low, int high) override;
    void setPosition(int id, int position) override;
    int position(int id) const override;
    void setFocus(int id) override;
    int focusedControl() const override;
    void setCaption(const std::string& caption) override;
    void showDialog() override;

  private:
    QWidget& dialog_;
    const DialogControls& controls_;
};

}  // namespace kestrova::ui
