#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "wizard/pages/DialogTemplate.h"
#include "wizard/pages/DialogView.h"

namespace kestrova::win32ui {

// The controls of one dialog window made from a program template, by id, through the
// dialog functions and control messages. The template tells which messages a control
// takes. While the view changes a control it marks itself busy, so that the dialog
// procedure can tell the program's own changes (EN_CHANGE) from the user's.
class Win32DialogView final : public ui::DialogView {
  public:
    Win32DialogView(HWND dialog, const ui::DialogTemplate& layout);

    HWND window() const { return dialog_; }
    bool changingControls() const { return changing_ > 0; }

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
    // The control of that id, or nullptr when neither the template nor its additions have it.
    HWND control(int id) const;
    ui::ControlKind kind(int id) const;
    LRESULT send(int id, UINT message, WPARAM wParam, LPARAM lParam) const;

    HWND dialog_;
    // The template's controls and those added below it (see DialogTemplateMemory).
    std::vector<ui::ControlTemplate> controls_;
    int changing_ = 0;
};

// UTF-16 window text of any window, as UTF-8.
std::string windowText(HWND window);

}  // namespace kestrova::win32ui
