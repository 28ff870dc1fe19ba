/*
 * Runs the wizard as a Windows property sheet whose four pages are built in memory from dialog
 * templates and driven by the CMyPropSheet logic. The constructor pairs each page slot with a
 * logic page and its template. run then creates the page handles and blocks in PropertySheetW
 * until the sheet closes. Every page message comes through the static pageProc, which finds the
 * page slot in the window's user data and hands the message to pageMessage, command or
 * notification; these turn it into calls on the page logic. sheet_ is set on the first page's
 * WM_INITDIALOG and cleared when run ends, and the SheetView methods do nothing while it is null.
 */
#include "wizard/win32/Win32PropSheet.h"

#include <commctrl.h>
#include <prsht.h>

#include "wizard/pages/WizardButtons.h"

namespace kestrova::win32ui {
namespace {

// Posted to the first page once the sheet is up: opens the file named on the command line.
constexpr UINT kOpenFileAtStart = WM_APP + 1;

// DWLP_MSGRESULT carries a dialog procedure's answer to a notification, and the procedure must
// also return TRUE for that answer to be read.
void setResult(HWND window, LONG_PTR result) {
    SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
}

}  // namespace

Win32PropSheet::Win32PropSheet(ui::WizardServices& services, InputGate& gate, HICON icon)
    : logic_(services), gate_(gate), icon_(icon) {
    logic_.attach(*this);
    // logicPages is indexed by page slot, so logic_.pages() must supply at least four pages in
    // sheet order.
    const auto logicPages = logic_.pages();
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        Page& page = pages_[i];
        page.sheet = this;
        page.logic = logicPages[i];
        page.layout = ui::findDialogTemplate(page.logic->dialogId());
        page.memory = std::make_unique<DialogTemplateMemory>(*page.layout);
    }
}

void Win32PropSheet::run(const std::string& fileToOpen) {
    fileToOpen_ = fileToOpen;
    std::array<HPROPSHEETPAGE, 4> handles{};
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        PROPSHEETPAGEW page{};
        page.dwSize = sizeof page;
        page.dwFlags = PSP_DLGINDIRECT | PSP_HASHELP;
        page.pResource = pages_[i].memory->get();
        page.pfnDlgProc = &Win32PropSheet::pageProc;
        // lParam carries the page slot's address, which pageProc reads back at WM_INITDIALOG, so
        // each Page must stay at this address while the sheet runs.
        page.lParam = reinterpret_cast<LPARAM>(&pages_[i]);
        handles[i] = CreatePropertySheetPageW(&page);
        // If any page cannot be created, run returns without showing the sheet.
        if (!handles[i]) return;
    }
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_WIZARD | PSH_HASHELP | PSH_USEHICON;
    header.hInstance = GetModuleHandleW(nullptr);
    header.hIcon = icon_;
    header.nPages = static_cast<UINT>(handles.size());
    header.phpage = handles.data();
    PropertySheetW(&header);
    // Clearing sheet_ once PropertySheetW returns tells window() and the posting methods that no
    // sheet exists.
    sheet_ = nullptr;
}

INT_PTR CALLBACK Win32PropSheet::pageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_INITDIALOG is the first message that carries the page slot; messages that arrive before
    // it find null user data and return FALSE.
    if (message == WM_INITDIALOG) {
        const auto* sheetPage = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        auto* page = reinterpret_cast<Page*>(sheetPage->lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(page));
        page->window = window;
    }
    auto* page = reinterpret_cast<Page*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return page ? page->sheet->pageMessage(*page, message, wParam, lParam) : FALSE;
}

INT_PTR Win32PropSheet::pageMessage(Page& page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // Only the first page to initialise records the sheet and posts the start-up open. The
            // file is therefore opened once, and only after the sheet's own message loop is
            // running.
            if (!sheet_) {
                sheet_ = GetParent(page.window);
                if (!fileToOpen_.empty()) PostMessageW(page.window, kOpenFileAtStart, 0, 0);
            }
            page.view = std::make_unique<Win32DialogView>(page.window, *page.layout);
            for (const ui::ControlTemplate& c : page.layout->controls) {
                for (const std::string& item : c.initialItems) page.view->appendItem(c.id, item);
                // The icon goes into the first STATIC control that has the SS_ICON style, because
                // that control has no id to find it by; without a loaded icon, the template's
                // control is left as it is.
                if (c.kind == ui::ControlKind::Icon && icon_) {
                    // The icon control of the first page has no id of its own: the only one.
                    HWND iconControl = FindWindowExW(page.window, nullptr, L"STATIC", nullptr);
                    while (iconControl && !(GetWindowLongW(iconControl, GWL_STYLE) & SS_ICON)) {
                        iconControl = FindWindowExW(page.window, iconControl, L"STATIC", nullptr);
                    }
                    if (iconControl) {
                        SendMessageW(iconControl, STM_SETICON, reinterpret_cast<WPARAM>(icon_), 0);
                    }
                }
            }
            // The view is attached before onInitDialog so that the logic's initialisation can
            // reach its controls.
            page.logic->attach(*page.view);
            page.logic->onInitDialog();
            return TRUE;
        }
        case kOpenFileAtStart:
            logic_.openFileAtStart(fileToOpen_);
            return TRUE;
        case WM_COMMAND:
            // LOWORD is the control id and HIWORD the notification code.
            command(page, LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_NOTIFY:
            return notification(page, *reinterpret_cast<const NMHDR*>(lParam), lParam);
        default:
            return FALSE;
    }
}

void Win32PropSheet::command(Page& page, int id, int code) {
    if (!page.view) return;
    for (const ui::ControlTemplate& c : page.layout->controls) {
        // Id 0 never matches, so controls without an id of their own receive nothing.
        if (c.id != id || id == 0) continue;
        switch (c.kind) {
            case ui::ControlKind::PushButton:
                if (code == BN_CLICKED) page.logic->onClicked(id);
                return;
            case ui::ControlKind::ListBox:
                if (code == LBN_SELCHANGE) page.logic->onSelectionChange(id);
                return;
            case ui::ControlKind::DropDownList:
                if (code == CBN_SELCHANGE) page.logic->onSelectionChange(id);
                return;
            case ui::ControlKind::Edit:
                // The program's own changes notify as well; only the user's reach the page.
                if (code == EN_CHANGE && !page.view->changingControls()) {
                    page.logic->onTextEdited(id);
                }
                return;
            default:
                return;
        }
    }
}

INT_PTR Win32PropSheet::notification(Page& page, const NMHDR& header, LPARAM lParam) {
    HWND window = page.window;
    // UDN_DELTAPOS is handled before the switch because it comes from an up-down control, not from
    // the sheet; a TRUE result makes the control refuse the change.
    if (header.code == UDN_DELTAPOS) {
        const auto& upDown = *reinterpret_cast<const NMUPDOWN*>(lParam);
        const bool allowed =
            page.logic->onDeltaPos(static_cast<int>(header.idFrom), upDown.iPos, upDown.iDelta);
        setResult(window, allowed ? FALSE : TRUE);
        return TRUE;
    }
    switch (header.code) {
        case PSN_SETACTIVE:
            page.logic->onSetActive();
            setResult(window, 0);
            return TRUE;
        case PSN_KILLACTIVE:
            // PSN_KILLACTIVE and PSN_WIZFINISH take TRUE to keep the page or the sheet open, so a
            // false answer from the logic becomes TRUE.
            setResult(window, page.logic->onKillActive() ? FALSE : TRUE);
            return TRUE;
        case PSN_WIZNEXT:
            // For Next and Back, 0 lets the sheet move and -1 keeps the current page.
            setResult(window, page.logic->onWizardNext() ? 0 : -1);
            return TRUE;
        case PSN_WIZBACK:
            setResult(window, page.logic->onWizardBack() ? 0 : -1);
            return TRUE;
        case PSN_WIZFINISH:
            setResult(window, page.logic->onWizardFinish() ? FALSE : TRUE);
            return TRUE;
        case PSN_QUERYCANCEL:
            // A cancel request while the wizard is busy is thrown away, as input is.
            setResult(window, gate_.blocked || !page.logic->onQueryCancel() ? TRUE : FALSE);
            return TRUE;
        case PSN_HELP:
            // The help context is the base plus the page's dialog id.
            logic_.winHelp(ui::kHelpContextBase + static_cast<unsigned>(page.logic->dialogId()), 0);
            return TRUE;
        default:
            return FALSE;
    }
}

HWND Win32PropSheet::ownerWindow(platform::Owner owner) const {
    switch (owner) {
        case platform::Owner::None:
            return nullptr;
        case platform::Owner::FileSelectionPage:
            // Slots 1 and 3 own their boxes once their windows exist; before that, the sheet owns
            // them.
            return pages_[1].window ? pages_[1].window : sheet_;
        case platform::Owner::ManualDetectPage:
            return pages_[3].window ? pages_[3].window : sheet_;
        case platform::Owner::Sheet:
        case platform::Owner::Application:
        case platform::Owner::ProgressDialog:
            return sheet_;
    }
    // This line is reached only for an owner value outside the listed cases.
    return sheet_;
}

void Win32PropSheet::postWizardButtons(int buttons) {
    // The message is posted, so the buttons change when the sheet next reads its queue rather than
    // during this call.
    if (sheet_) PostMessageW(sheet_, PSM_SETWIZBUTTONS, 0, buttons);
}

void Win32PropSheet::showSheetControl(int id, bool visible) {
    // The id is looked up among the sheet's own child windows, not among the page's controls.
    if (HWND control = sheet_ ? GetDlgItem(sheet_, id) : nullptr) {
        ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
    }
}

void Win32PropSheet::pressButton(int button) {
    if (sheet_) PostMessageW(sheet_, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0);
}

void Win32PropSheet::setInputBlocked(bool blocked) {
    // Queued input is discarded only when a shut gate opens, so clicks made during the busy time
    // are not delivered afterwards.
    if (!blocked && gate_.blocked) InputGate::discardQueuedInput();
    gate_.blocked = blocked;
}

}  // namespace kestrova::win32ui
