#pragma once

#include <windows.h>

#include <vector>

#include "wizard/pages/DialogTemplate.h"

namespace kestrova::win32ui {

// A dialog template of the program turned into the in-memory DLGTEMPLATE that
// CreateDialogIndirectParamW and PSP_DLGINDIRECT pages take: the same controls, ids,
// dialog-unit rectangles, styles and font, and below them the dialog's additions (the
// window grows by their height). A page is a child window with a caption (the
// sheet's title while it is active); a popup template is a window of its own.
class DialogTemplateMemory {
  public:
    explicit DialogTemplateMemory(const ui::DialogTemplate& dialog);
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

  private:
    std::vector<WORD> words_;
};

// The window class and style of one control of a template, as the template is built.
struct ControlClass {
    const wchar_t* className;
    DWORD style;
};
ControlClass controlClass(const ui::ControlTemplate& control);

// Whether a static's rectangle holds a single line of the templates' 8-point font (a line
// is 8 dialog units high; two need 16).
inline constexpr int kTwoLineHeight = 16;
bool holdsOneLine(const ui::ControlTemplate& control);

}  // namespace kestrova::win32ui
