#pragma once

#include <string>
#include <vector>

namespace kestrova::ui {

// The control kinds the program's dialogs use.
enum class ControlKind {
    Static,
    GroupBox,
    Edit,
    PushButton,
    ListBox,
    DropDownList,
    Icon,
    UpDown,
    ProgressBar
};

// Style bits of a control, the ones that change how the program's dialogs look or behave.
enum ControlStyle : unsigned {
    kStyleNone = 0,
    kCentre = 1u << 0,       // static: centred text
    kSunken = 1u << 1,       // static: sunken border
    kNoPrefix = 1u << 2,     // static: '&' shown as it is
    kReadOnly = 1u << 3,     // edit
    kMultiLine = 1u << 4,    // edit
    kAutoHScroll = 1u << 5,  // edit: scrolls horizontally
    kVScroll = 1u << 6,      // edit, list box: vertical scroll bar
    kNotify = 1u << 7,       // list box: notifies selection changes
    kSorted = 1u << 8,       // list box: sorted style (inserting at the end keeps file order)
    kNoIntegralHeight = 1u << 9,
    kBorder = 1u << 10,       // progress bar
    kAutoBuddy = 1u << 11,    // up-down: the control before it is its buddy
    kArrowKeys = 1u << 12,    // up-down: the arrow keys in the buddy step it
    kSetBuddyInt = 1u << 13,  // up-down: writes its position into the buddy
};

// One control of a dialog template. Positions are in dialog units; id 0 means the control
// has no identifier of its own.
struct ControlTemplate {
    int id = 0;
    ControlKind kind = ControlKind::Static;
    int x = 0, y = 0, width = 0, height = 0;
    std::string text;
    unsigned style = kStyleNone;
    bool visible = true;
    std::vector<std::string> initialItems;  // a combo box's initialisation data
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    int width = 0, height = 0;  // dialog units
    std::string fontFamily;
    int fontPointSize = 8;
    bool popup = false;  // a window of its own (title bar, no system menu) instead of a page
    std::vector<ControlTemplate> controls;
};

// The program's dialog templates by id: 129, 130, 131, 133 and 134. Throws nothing; an
// unknown id gives nullptr.
const DialogTemplate* findDialogTemplate(int id);

// Controls a front end adds below a dialog's template, which stays as it is: the window grows
// by extraHeight dialog units and holds these controls there.
struct DialogAdditions {
    int extraHeight = 0;
    std::vector<ControlTemplate> controls;
};

// The additions of a dialog, or nullptr when it has none.
const DialogAdditions* findDialogAdditions(int id);

// The status line under the manual detection page's results: what an update is waiting for,
// a plain sentence for a raw status code, or the summary of a successful update.
inline constexpr int kStatusLine = 1100;
// The transfer progress window's percentage, rate and time left.
inline constexpr int kTransferFigures = 1101;

inline constexpr int kDialogCommMethod = 129;
inline constexpr int kDialogFileSelection = 130;
inline constexpr int kDialogManualDetect = 131;
inline constexpr int kDialogTransferProgress = 133;
inline constexpr int kDialogSplash = 134;

}  // namespace kestrova::ui
