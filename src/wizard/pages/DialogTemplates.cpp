/*
 * Holds the program's dialog templates as static tables, plus the controls a front end adds under
 * two of them. The helpers ctl and page fill one control or one dialog with its defaults. Each
 * builder lists one dialog's controls in order, and findDialogTemplate and findDialogAdditions
 * look these tables up by id.
 */
#include "wizard/pages/DialogTemplate.h"

namespace kestrova::ui {
namespace {

using K = ControlKind;

// Defaults give a control no text, no style and visibility, as most controls here need.
ControlTemplate ctl(int id, ControlKind kind, int x, int y, int w, int h, std::string text = {},
                    unsigned style = kStyleNone, bool visible = true) {
    ControlTemplate c;
    c.id = id;
    c.kind = kind;
    c.x = x, c.y = y, c.width = w, c.height = h;
    c.text = std::move(text);
    c.style = style;
    c.visible = visible;
    return c;
}

// Every template gets the same font and 8-point size; popup stays false unless a builder sets it.
DialogTemplate page(int id, std::string caption, int w, int h) {
    DialogTemplate d;
    d.id = id;
    d.caption = std::move(caption);
    d.width = w, d.height = h;
    d.fontFamily = "MS Sans Serif";
    d.fontPointSize = 8;
    return d;
}

// Labels are wider than their text needs with the classic 8-point font, so that wider
// dialog fonts (other systems, other versions) show every word; the list shows its three
// methods whole with them too.
DialogTemplate commMethodPage() {
    // The list box 1043 notifies selection changes; statics 1033 and 1034 carry no text in the
    // template, so whatever shows there is set later.
    DialogTemplate d = page(kDialogCommMethod, "Kestrova - Communication Method", 285, 119);
    d.controls = {
        ctl(0, K::Static, 152, 23, 80, 8, "Please Select One:"),
        ctl(1043, K::ListBox, 152, 33, 74, 36, {}, kNotify),
        ctl(1033, K::Static, 43, 38, 85, 19, {}, kCentre),
        ctl(1034, K::Static, 53, 75, 146, 18),
    };
    return d;
}

// Edit 1007 is read-only, so the file name changes only through code. List 1009 is sorted in
// style, but items appended at the end keep the file's order.
DialogTemplate fileSelectionPage() {
    DialogTemplate d = page(kDialogFileSelection, "Kestrova - Firmware File Selection", 280, 174);
    d.controls = {
        ctl(0, K::GroupBox, 12, 11, 258, 48, "Select a file to download"),
        ctl(0, K::Static, 28, 24, 50, 8, "File Name:"),
        ctl(1007, K::Edit, 28, 35, 180, 14, {}, kReadOnly | kAutoHScroll),
        ctl(1008, K::PushButton, 215, 35, 40, 14, "Browse"),
        ctl(0, K::GroupBox, 12, 62, 258, 101, "Firmware File Information"),
        ctl(0, K::Static, 34, 82, 70, 8, "Applicable Model"),
        ctl(0, K::Static, 117, 73, 77, 8, "Firmware Revision"),
        ctl(1009, K::ListBox, 34, 93, 49, 51, {}, kVScroll | kNotify | kSorted | kNoIntegralHeight),
        ctl(1000, K::Edit, 117, 85, 77, 14, {}, kReadOnly),
        ctl(0, K::Static, 117, 108, 60, 8, "Description:"),
        ctl(1011, K::Edit, 117, 119, 135, 37, {}, kMultiLine | kReadOnly | kVScroll),
    };
    return d;
}

DialogTemplate manualDetectPage() {
    DialogTemplate d =
        page(kDialogManualDetect, "Kestrova - Instrument Detection and Update", 243, 175);
    // Each up-down takes the control listed just before it as its buddy, so the order below
    // matters: 1016 after 1013, 1047 after 1032, 1017 after 1014.
    const unsigned upDown = kAutoBuddy | kArrowKeys;
    // The drop-down starts with the single item "VISA".
    ControlTemplate library = ctl(1012, K::DropDownList, 24, 39, 58, 48);
    library.initialItems = {"VISA"};
    // Several controls share a rectangle: 1013 and 1032, 1016 and 1047, 1036 and 1052. Of those,
    // only 1013 is visible in the template and the rest start hidden. Only 1017 writes its
    // position into its buddy as a number.
    d.controls = {
        ctl(0, K::GroupBox, 16, 15, 140, 70, "Connection Information"),
        ctl(0, K::Static, 26, 30, 30, 8, "Library"),
        library,
        ctl(1049, K::Static, 89, 30, 62, 8, "Interface Name"),
        ctl(1013, K::Edit, 89, 39, 40, 13, {}, kReadOnly),
        ctl(1016, K::UpDown, 129, 38, 11, 14, {}, upDown, false),
        ctl(1032, K::Edit, 89, 39, 40, 13, {}, kReadOnly, false),
        ctl(1047, K::UpDown, 129, 38, 11, 14, {}, upDown, false),
        ctl(1044, K::Static, 44, 56, 77, 8, "GPIB Address", kCentre),
        ctl(1014, K::Edit, 61, 65, 40, 14, {}, kReadOnly),
        ctl(1017, K::UpDown, 101, 65, 11, 14, {}, upDown | kSetBuddyInt),
        ctl(1035, K::Static, 45, 55, 80, 8, {}, kCentre, false),
        ctl(1036, K::Edit, 53, 66, 62, 13, {}, kStyleNone, false),
        ctl(1052, K::Edit, 53, 66, 62, 13, {}, kStyleNone, false),
        ctl(1051, K::Static, 117, 67, 27, 8, "::INSTR", kStyleNone, false),
        ctl(0, K::Static, 173, 15, 38, 17, "Update to Revision:"),
        ctl(1000, K::Static, 167, 33, 49, 12, {}, kCentre | kSunken),
        ctl(0, K::Static, 16, 91, 90, 8, "The update results:"),
        ctl(1003, K::Edit, 16, 100, 187, 30, {}, kMultiLine | kReadOnly | kVScroll),
        ctl(0, K::Static, 15, 134, 187, 8, "NOTE: Please see help for further details."),
        ctl(1002, K::PushButton, 96, 149, 40, 19, "U&pdate"),
    };
    return d;
}

DialogTemplate transferProgress() {
    // The only dialog marked popup, so it gets a window of its own instead of being a page.
    DialogTemplate d = page(kDialogTransferProgress, "File Transfer In Progress", 171, 42);
    d.popup = true;
    // Only Cancel 1004 and status 1028 start visible; 1028's text is replaced on WM_INITDIALOG.
    // The other statics overlap it and start hidden.
    d.controls = {
        ctl(1020, K::ProgressBar, 6, 5, 157, 20, {}, kBorder, false),
        ctl(1021, K::Static, 39, 28, 84, 11, "Please Wait . . .", kCentre, false),
        ctl(1004, K::PushButton, 129, 27, 42, 15, "&Cancel"),
        ctl(1028, K::Static, 8, 9, 143, 14, "Please Wait . . ."),
        ctl(1039, K::Static, 41, 28, 84, 11, "Updating Firmware . . .", kCentre, false),
        ctl(1040, K::Static, 6, 7, 160, 19,
            "Preparing the instrument for update.   This may take a few minutes . . .", kCentre,
            false),
        ctl(1050, K::Static, 14, 9, 130, 19,
            "Verifying the firmware update was successful.  Please wait . . .", kCentre, false),
    };
    return d;
}

DialogTemplate splashPage() {
    DialogTemplate d = page(kDialogSplash, "Kestrova", 248, 102);
    // Every control has id 0, so no code can address the splash page's controls.
    d.controls = {
        ctl(0, K::Icon, 35, 28, 20, 20),
        ctl(0, K::Static, 69, 25, 73, 8, "Kestrova", kNoPrefix),
        ctl(0, K::Static, 69, 38, 140, 8, "Version B.01.09"),
        ctl(0, K::Static, 69, 50, 140, 8, "Vantrel instrument firmware update"),
    };
    return d;
}

}  // namespace

const DialogTemplate* findDialogTemplate(int id) {
    // The function-local static array is built once, on the first call; the returned pointers stay
    // valid for the rest of the program.
    static const DialogTemplate templates[] = {commMethodPage(), fileSelectionPage(),
                                               manualDetectPage(), transferProgress(),
                                               splashPage()};
    // A linear search over the five templates; an id not among them falls through to nullptr.
    for (const DialogTemplate& t : templates) {
        if (t.id == id) return &t;
    }
    return nullptr;
}

const DialogAdditions* findDialogAdditions(int id) {
    // The manual detection page grows from 175 to 192 dialog units; the status line spans y 173 to
    // 189 inside it. The transfer window grows from 42 to 53, with the figures at y 43 to 51.
    static const DialogAdditions manualDetect{17, {ctl(kStatusLine, K::Static, 16, 173, 211, 16)}};
    static const DialogAdditions transferProgress{
        11, {ctl(kTransferFigures, K::Static, 6, 43, 160, 8, {}, kCentre)}};
    // Only the manual detection page (131) and the transfer window (133) have additions.
    switch (id) {
        case kDialogManualDetect:
            return &manualDetect;
        case kDialogTransferProgress:
            return &transferProgress;
        default:
            return nullptr;
    }
}

}  // namespace kestrova::ui
