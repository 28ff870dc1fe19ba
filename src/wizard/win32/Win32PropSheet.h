#pragma once

#include <windows.h>

#include <array>
#include <memory>

#include "platform/MessageBoxes.h"
#include "wizard/pages/CMyPropSheet.h"
#include "wizard/pages/SheetView.h"
#include "wizard/win32/DialogTemplateMemory.h"
#include "wizard/win32/InputGate.h"
#include "wizard/win32/Win32DialogView.h"

namespace kestrova::win32ui {

// The wizard sheet on screen: PropertySheetW in wizard mode over the four pages, each page
// made from its program template (PSP_DLGINDIRECT). The sheet's notifications and the
// controls' messages go to the page logic; the pages set the buttons by posting
// PSM_SETWIZBUTTONS and press them by posting PSM_PRESSBUTTON, as on the original desktop.
class Win32PropSheet final : public ui::SheetView {
  public:
    Win32PropSheet(ui::WizardServices& services, InputGate& gate, HICON icon);
    Win32PropSheet(const Win32PropSheet&) = delete;
    Win32PropSheet& operator=(const Win32PropSheet&) = delete;

    ui::CMyPropSheet& logic() { return logic_; }
    // Shows the sheet until it ends; a file named here is opened once the sheet is up.
    void run(const std::string& fileToOpen);

    // The sheet's window while it runs, else nullptr.
    HWND window() const { return sheet_; }
    // The window that owns a message box or file dialog of the given owner.
    HWND ownerWindow(platform::Owner owner) const;

    // SheetView
    void postWizardButtons(int buttons) override;
    void showSheetControl(int id, bool visible) override;
    void pressButton(int button) override;
    void setInputBlocked(bool blocked) override;

  private:
    struct Page {
        Win32PropSheet* sheet = nullptr;
        ui::CWizardPage* logic = nullptr;
        const ui::DialogTemplate* layout = nullptr;
        std::unique_ptr<DialogTemplateMemory> memory;
        std::unique_ptr<Win32DialogView> view;
        HWND window = nullptr;
    };

    static INT_PTR CALLBACK pageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR pageMessage(Page& page, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR notification(Page& page, const NMHDR& header, LPARAM lParam);
    void command(Page& page, int id, int code);

    ui::CMyPropSheet logic_;
    InputGate& gate_;
    HICON icon_;
    std::array<Page, 4> pages_;
    HWND sheet_ = nullptr;
    std::string fileToOpen_;
};

}  // namespace kestrova::win32ui
