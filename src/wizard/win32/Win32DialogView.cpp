/*
 * Reaches a dialog's controls by id through GetDlgItem and control messages. The dialog's template
 * plus its additions is the list of known ids: an id outside it yields no window. A control's kind
 * in that list chooses between list-box and combo-box messages, or between progress-bar and
 * up-down messages. Each change the view makes runs inside a Changing guard, so changingControls
 * is true while the notifications sent during that change reach the dialog procedure.
 */
#include "wizard/win32/Win32DialogView.h"

#include <commctrl.h>

#include "platform/WideText.h"

namespace kestrova::win32ui {

using platform::utf8FromWide;
using platform::wideFromUtf8;
using ui::ControlKind;

namespace {

// Counts the view's own changes for the dialog procedure.
class Changing {
  public:
    // Nested changes raise the count further, and the destructor lowers it even if the change
    // throws.
    explicit Changing(int& depth) : depth_(depth) { ++depth_; }
    ~Changing() { --depth_; }
    Changing(const Changing&) = delete;
    Changing& operator=(const Changing&) = delete;

  private:
    int& depth_;
};

}  // namespace

std::string windowText(HWND window) {
    if (!window) return {};
    const int length = GetWindowTextLengthW(window);
    // The length excludes the terminator, so one more character is reserved; the text is then cut
    // to what was copied, and is empty on failure.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    return utf8FromWide(text);
}

Win32DialogView::Win32DialogView(HWND dialog, const ui::DialogTemplate& layout)
    : dialog_(dialog), controls_(layout.controls) {
    // This is the same list DialogTemplateMemory builds the window from, so added controls are
    // found by id too.
    if (const ui::DialogAdditions* additions = ui::findDialogAdditions(layout.id))
        controls_.insert(controls_.end(), additions->controls.begin(), additions->controls.end());
}

HWND Win32DialogView::control(int id) const {
    // Controls without an id are created with 0xFFFF, so id 0 never names a control.
    if (id == 0) return nullptr;
    for (const ui::ControlTemplate& c : controls_) {
        if (c.id == id) return GetDlgItem(dialog_, id);
    }
    return nullptr;
}

ControlKind Win32DialogView::kind(int id) const {
    for (const ui::ControlTemplate& c : controls_) {
        if (c.id == id) return c.kind;
    }
    // An unknown id falls back to Static; its messages never go out, since send finds no window
    // for it.
    return ControlKind::Static;
}

LRESULT Win32DialogView::send(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
    HWND window = control(id);
    // -1 is the value LB_ERR and CB_ERR have, so a missing control reads as a failed call.
    return window ? SendMessageW(window, message, wParam, lParam) : -1;
}

std::string Win32DialogView::text(int id) const {
    return windowText(control(id));
}

void Win32DialogView::setText(int id, const std::string& text) {
    if (!control(id)) return;
    // SetDlgItemTextW sends WM_SETTEXT at once, so the EN_CHANGE it causes arrives while the guard
    // holds.
    Changing changing(changing_);
    SetDlgItemTextW(dialog_, id, wideFromUtf8(text).c_str());
}

void Win32DialogView::enable(int id, bool enabled) {
    if (HWND window = control(id)) EnableWindow(window, enabled);
}

bool Win32DialogView::isEnabled(int id) const {
    HWND window = control(id);
    return window && IsWindowEnabled(window);
}

void Win32DialogView::show(int id, bool visible) {
    if (HWND window = control(id)) ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
}

void Win32DialogView::clearItems(int id) {
    Changing changing(changing_);
    // Any kind other than a list box is treated as a drop-down list.
    send(id, kind(id) == ControlKind::ListBox ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
}

void Win32DialogView::appendItem(int id, const std::string& text) {
    Changing changing(changing_);
    const std::wstring wide = wideFromUtf8(text);
    // The pointer is valid only during the send below, while wide is alive.
    const auto item = reinterpret_cast<LPARAM>(wide.c_str());
    // Inserting at -1 puts the item at the end whatever the sorted style says.
    send(id, kind(id) == ControlKind::ListBox ? LB_INSERTSTRING : CB_INSERTSTRING,
         static_cast<WPARAM>(-1), item);
}

int Win32DialogView::itemCount(int id) const {
    const LRESULT count =
        send(id, kind(id) == ControlKind::ListBox ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
    // A missing control gives -1, which is reported as no items.
    return count < 0 ? 0 : static_cast<int>(count);
}

std::string Win32DialogView::itemText(int id, int index) const {
    const bool list = kind(id) == ControlKind::ListBox;
    const LRESULT length =
        send(id, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // An index past the end gives LB_ERR or CB_ERR (-1), and the result is an empty string.
    if (length < 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied = send(id, list ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(index),
                                reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    return utf8FromWide(text);
}

void Win32DialogView::selectItem(int id, int index) {
    Changing changing(changing_);
    send(id, kind(id) == ControlKind::ListBox ? LB_SETCURSEL : CB_SETCURSEL,
         static_cast<WPARAM>(index), 0);
}

int Win32DialogView::selectedItem(int id) const {
    const LRESULT index =
        send(id, kind(id) == ControlKind::ListBox ? LB_GETCURSEL : CB_GETCURSEL, 0, 0);
    // No selection and a missing control both come out as -1.
    return index < 0 ? -1 : static_cast<int>(index);
}

void Win32DialogView::setRange(int id, int low, int high) {
    Changing changing(changing_);
    // Every kind other than a progress bar is sent the up-down message.
    if (kind(id) == ControlKind::ProgressBar) {
        send(id, PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
    } else {
        send(id, UDM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
    }
}

void Win32DialogView::setPosition(int id, int position) {
    Changing changing(changing_);
    if (kind(id) == ControlKind::ProgressBar) {
        send(id, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    } else {
        // The up-down control takes its position in lParam, while the progress bar takes it in
        // wParam.
        send(id, UDM_SETPOS32, 0, static_cast<LPARAM>(position));
    }
}

int Win32DialogView::position(int id) const {
    // Without a control the position is 0, not send's -1.
    if (!control(id)) return 0;
    if (kind(id) == ControlKind::ProgressBar) return static_cast<int>(send(id, PBM_GETPOS, 0, 0));
    return static_cast<int>(send(id, UDM_GETPOS32, 0, 0));
}

void Win32DialogView::setFocus(int id) {
    if (HWND window = control(id)) SetFocus(window);
}

int Win32DialogView::focusedControl() const {
    HWND focus = GetFocus();
    // Focus on another window, or on no window at all, gives 0.
    if (!focus || !IsChild(dialog_, focus)) return 0;
    // The edit inside a drop-down list answers for its list.
    while (GetParent(focus) != dialog_) focus = GetParent(focus);
    return GetDlgCtrlID(focus);
}

void Win32DialogView::setCaption(const std::string& caption) {
    SetWindowTextW(dialog_, wideFromUtf8(caption).c_str());
}

void Win32DialogView::showDialog() {
    ShowWindow(dialog_, SW_SHOW);
}

}  // namespace kestrova::win32ui
