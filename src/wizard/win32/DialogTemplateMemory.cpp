#include "wizard/win32/DialogTemplateMemory.h"

#include <commctrl.h>

#include "platform/WideText.h"

namespace kestrova::win32ui {
namespace {

using ui::ControlKind;

void appendText(std::vector<WORD>& words, const std::string& text) {
    for (wchar_t c : platform::wideFromUtf8(text)) words.push_back(static_cast<WORD>(c));
    words.push_back(0);
}

void appendDword(std::vector<WORD>& words, DWORD value) {
    words.push_back(LOWORD(value));
    words.push_back(HIWORD(value));
}

void alignToDword(std::vector<WORD>& words) {
    if (words.size() % 2) words.push_back(0);
}

}  // namespace

bool holdsOneLine(const ui::ControlTemplate& c) {
    return c.height < kTwoLineHeight;
}

ControlClass controlClass(const ui::ControlTemplate& c) {
    DWORD style = WS_CHILD | (c.visible ? WS_VISIBLE : 0);
    switch (c.kind) {
        case ControlKind::Static:
            if (holdsOneLine(c)) {
                // One line: never wrapped (a wrapped word would fall below the rectangle and
                // vanish), and cut with an ellipsis where a font is wider than the template's.
                style |= ((c.style & ui::kCentre) ? SS_CENTER : SS_LEFTNOWORDWRAP) | SS_ENDELLIPSIS;
            } else {
                style |= (c.style & ui::kCentre) ? SS_CENTER : SS_LEFT;
            }
            if (c.style & ui::kSunken) style |= SS_SUNKEN;
            if (c.style & ui::kNoPrefix) style |= SS_NOPREFIX;
            return {L"STATIC", style};
        case ControlKind::GroupBox:
            return {L"BUTTON", style | BS_GROUPBOX};
        case ControlKind::Edit:
            style |= WS_BORDER | WS_TABSTOP;
            if (c.style & ui::kReadOnly) style |= ES_READONLY;
            if (c.style & ui::kMultiLine) style |= ES_MULTILINE;
            // A single-line field the user types into takes text beyond its visible width:
            // an address longer than the box must never be cut short.
            if ((c.style & ui::kAutoHScroll) || !(c.style & (ui::kMultiLine | ui::kReadOnly))) {
                style |= ES_AUTOHSCROLL;
            }
            if (c.style & ui::kVScroll) style |= WS_VSCROLL;
            return {L"EDIT", style};
        case ControlKind::PushButton:
            return {L"BUTTON", style | BS_PUSHBUTTON | WS_TABSTOP};
        case ControlKind::ListBox:
            style |= WS_BORDER | WS_TABSTOP;
            if (c.style & ui::kVScroll) style |= WS_VSCROLL;
            if (c.style & ui::kNotify) style |= LBS_NOTIFY;
            if (c.style & ui::kSorted) style |= LBS_SORT;
            if (c.style & ui::kNoIntegralHeight) style |= LBS_NOINTEGRALHEIGHT;
            return {L"LISTBOX", style};
        case ControlKind::DropDownList:
            return {L"COMBOBOX", style | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP};
        case ControlKind::Icon:
            return {L"STATIC", style | SS_ICON};
        case ControlKind::UpDown:
            if (c.style & ui::kAutoBuddy) style |= UDS_AUTOBUDDY;
            if (c.style & ui::kArrowKeys) style |= UDS_ARROWKEYS;
            if (c.style & ui::kSetBuddyInt) style |= UDS_SETBUDDYINT;
            return {UPDOWN_CLASSW, style};
        case ControlKind::ProgressBar:
            if (c.style & ui::kBorder) style |= WS_BORDER;
            return {PROGRESS_CLASSW, style};
    }
    return {L"STATIC", style};
}

DialogTemplateMemory::DialogTemplateMemory(const ui::DialogTemplate& dialog) {
    // The controls a front end adds below the template (the manual detection page's status
    // line, the progress window's figures) go into the same template, which grows for them.
    const ui::DialogAdditions* additions = ui::findDialogAdditions(dialog.id);
    std::vector<ui::ControlTemplate> controls = dialog.controls;
    int height = dialog.height;
    if (additions) {
        controls.insert(controls.end(), additions->controls.begin(), additions->controls.end());
        height += additions->extraHeight;
    }
    const DWORD style = dialog.popup ? DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
                                     : DS_SETFONT | WS_CHILD | WS_DISABLED | WS_CAPTION;
    appendDword(words_, style);
    appendDword(words_, 0);
    words_.push_back(static_cast<WORD>(controls.size()));
    for (int value : {0, 0, dialog.width, height}) words_.push_back(static_cast<WORD>(value));
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the dialog class
    appendText(words_, dialog.caption);
    words_.push_back(static_cast<WORD>(dialog.fontPointSize));
    appendText(words_, dialog.fontFamily);

    for (const ui::ControlTemplate& c : controls) {
        alignToDword(words_);
        const ControlClass kind = controlClass(c);
        appendDword(words_, kind.style);
        appendDword(words_, 0);
        for (int value : {c.x, c.y, c.width, c.height}) words_.push_back(static_cast<WORD>(value));
        words_.push_back(static_cast<WORD>(c.id == 0 ? 0xFFFF : c.id));
        appendText(words_, platform::utf8FromWide(kind.className));
        appendText(words_, c.text);
        words_.push_back(0);  // no creation data
    }
}

}  // namespace kestrova::win32ui
