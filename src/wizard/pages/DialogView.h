#pragma once

#include <string>

namespace kestrova::ui {

// The controls of one dialog (a wizard page or the transfer progress window) as the page
// logic sees them: addressed by their numeric ids from the dialog templates, holding plain
// values. A front end implements it over its own windows; each operation is one call of a
// dialog on the desktop the templates were written for (named beside it). Texts are UTF-8.
// An id the dialog does not have is ignored, and reads give an empty text, 0 or -1.
class DialogView {
  public:
    virtual ~DialogView() = default;

    // The text of an edit, a static or a button; of a drop-down list, its selected item
    // (GetDlgItemText / SetDlgItemText).
    virtual std::string text(int id) const = 0;
    virtual void setText(int id, const std::string& text) = 0;

    // EnableWindow / IsWindowEnabled, ShowWindow.
    virtual void enable(int id, bool enabled) = 0;
    virtual bool isEnabled(int id) const = 0;
    virtual void show(int id, bool visible) = 0;

    // The items of a list box or a drop-down list (LB_ and CB_ messages). Items go in at
    // the end whatever the control's sorted style says (LB_INSERTSTRING at -1); index -1
    // selects nothing, and selectedItem gives -1 when nothing is selected.
    virtual void clearItems(int id) = 0;
    virtual void appendItem(int id, const std::string& text) = 0;
    virtual int itemCount(int id) const = 0;
    virtual std::string itemText(int id, int index) const = 0;
    virtual void selectItem(int id, int index) = 0;
    virtual int selectedItem(int id) const = 0;

    // The range and position of an up-down control (UDM_SETRANGE32, UDM_SETPOS32,
    // UDM_GETPOS32) or a progress bar (PBM_SETRANGE32, PBM_SETPOS, PBM_GETPOS).
    virtual void setRange(int id, int low, int high) = 0;
    virtual void setPosition(int id, int position) = 0;
    virtual int position(int id) const = 0;

    // Keyboard focus (SetFocus); focusedControl is the id of the control of this dialog that
    // has it, or 0.
    virtual void setFocus(int id) = 0;
    virtual int focusedControl() const = 0;

    // The dialog window itself: its caption (SetWindowText) and showing it (ShowWindow).
    virtual void setCaption(const std::string& caption) = 0;
    virtual void showDialog() = 0;
};

}  // namespace kestrova::ui
