#pragma once

namespace kestrova::ui {

// What the pages ask of the wizard sheet's window, the property sheet in wizard mode that
// a front end shows around them.
class SheetView {
  public:
    virtual ~SheetView() = default;

    // Posts (not sends) PSM_SETWIZBUTTONS with these button bits (WizardButtons.h): the
    // buttons change when the sheet's window next processes its messages.
    virtual void postWizardButtons(int buttons) = 0;

    // Shows or hides a control of the sheet itself, such as its Cancel button (id 2).
    virtual void showSheetControl(int id, bool visible) = 0;

    // Presses one of the sheet's buttons as the user would (PSM_PRESSBUTTON). The sheet may
    // carry the press out later, when it next processes its messages.
    virtual void pressButton(int button) = 0;

    // While blocked, the user's input to the sheet and to the program's modeless windows is
    // thrown away (message boxes still get theirs), and so are requests to close the sheet.
    // Unblocking first throws away input still queued, so that nothing given while the
    // program was busy is replayed once it is idle. Blocks do not nest.
    virtual void setInputBlocked(bool blocked) = 0;
};

}  // namespace kestrova::ui
