/*
 * Measures each label, button, group box and list box of a dialog template in pixels with the font
 * of a live dialog made from it, and collects one message per text that overflows. Dialog units
 * are mapped to pixels through that dialog, and text is measured with DrawTextW in calculate-only
 * mode. Text comes from the caller's textOf, falling back to the template, and list items come
 * from itemsOf.
 */
#include "LabelFit.h"

#include "platform/WideText.h"
#include "wizard/win32/DialogTemplateMemory.h"

namespace kestrova::testing {
namespace {

using ui::ControlKind;

// Pixels a control's frame and the system's drawing take from its rectangle's width.
constexpr int kSunkenBorder = 2 * 1;
// The caption starts inside the frame, so its width plus this indent must fit.
constexpr int kGroupCaptionIndent = 2 * 8;
// The button's edges and focus frame; a 60-pixel caption needs 68 pixels of button.
constexpr int kButtonMargin = 2 * 4;
constexpr int kListBorder = 2 * 1;

// DT_CALCRECT only measures. With DT_SINGLELINE the result is the full line width even past
// `width`; with DT_WORDBREAK lines wrap at `width`, so a wider result means one word alone exceeds
// it.
SIZE textSize(HDC dc, const std::wstring& text, UINT format, int width) {
    RECT r{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
    return {r.right - r.left, r.bottom - r.top};
}

// Messages name the control by id and its UTF-8 text.
std::string describe(const ui::ControlTemplate& c, const std::wstring& text) {
    return "control " + std::to_string(c.id) + " \"" + platform::utf8FromWide(text) + "\"";
}

}  // namespace

std::vector<std::string> labelsThatDoNotFit(
    HWND units, const ui::DialogTemplate& layout,
    const std::function<std::wstring(const ui::ControlTemplate&)>& textOf,
    const std::function<std::vector<std::wstring>(const ui::ControlTemplate&)>& itemsOf) {
    std::vector<std::string> faults;
    // The dialog's own font is selected into its DC so measurements match what it draws; the old
    // object is put back before the DC is released.
    HDC dc = GetDC(units);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(units, WM_GETFONT, 0, 0)));
    for (const ui::ControlTemplate& c : layout.controls) {
        RECT box{c.x, c.y, c.x + c.width, c.y + c.height};
        // Converts the template's dialog units to this dialog's pixels, using its font.
        MapDialogRect(units, &box);
        const int width = box.right - box.left;
        const int height = box.bottom - box.top;
        std::wstring text = textOf(c);
        // Current text overrides the template text only when non-empty.
        if (text.empty()) text = platform::wideFromUtf8(c.text);
        const UINT prefix = (c.style & ui::kNoPrefix) ? DT_NOPREFIX : 0;
        const auto fault = [&](const std::string& what, int need, int have) {
            faults.push_back(describe(c, text) + " of dialog " + std::to_string(layout.id) + ": " +
                             what + " needs " + std::to_string(need) + " pixels, has " +
                             std::to_string(have));
        };
        switch (c.kind) {
            case ControlKind::Static: {
                if (text.empty()) break;
                // A sunken frame takes its border from the width available to the text.
                const int room = width - ((c.style & ui::kSunken) ? kSunkenBorder : 0);
                if (win32ui::holdsOneLine(c)) {
                    const SIZE size = textSize(dc, text, DT_SINGLELINE | prefix, room);
                    if (size.cx > room) fault("its line", size.cx, room);
                } else {
                    const SIZE size = textSize(dc, text, DT_WORDBREAK | prefix, room);
                    if (size.cx > room) fault("its longest word", size.cx, room);
                    if (size.cy > height) fault("its lines' height", size.cy, height);
                }
                break;
            }
            case ControlKind::GroupBox: {
                const SIZE size = textSize(dc, text, DT_SINGLELINE | prefix, width);
                if (size.cx + kGroupCaptionIndent > width) {
                    fault("its caption", size.cx + kGroupCaptionIndent, width);
                }
                break;
            }
            case ControlKind::PushButton: {
                const SIZE size = textSize(dc, text, DT_SINGLELINE | prefix, width);
                if (size.cx + kButtonMargin > width)
                    fault("its caption", size.cx + kButtonMargin, width);
                break;
            }
            case ControlKind::ListBox: {
                const std::vector<std::wstring> items = itemsOf(c);
                if (items.empty()) break;
                int widest = 0;
                for (const std::wstring& item : items) {
                    widest = std::max<int>(widest, textSize(dc, item, DT_SINGLELINE, width).cx);
                }
                // "Xg" gives a line height that covers both ascenders and descenders.
                const int lineHeight = textSize(dc, L"Xg", DT_SINGLELINE, width).cy;
                const int need = lineHeight * static_cast<int>(items.size()) + kListBorder;
                // A vertical scroll bar narrows the space left for item text.
                const int room = width - kListBorder -
                                 ((c.style & ui::kVScroll) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
                // A list with a scroll bar may scroll; one without must show every item.
                if (!(c.style & ui::kVScroll) && need > height)
                    fault("its items' height", need, height);
                if (widest > room) fault("its widest item", widest, room);
                break;
            }
            default:
                break;
        }
    }
    // Restores the DC's original font before releasing it.
    SelectObject(dc, old);
    ReleaseDC(units, dc);
    return faults;
}

}  // namespace kestrova::testing
