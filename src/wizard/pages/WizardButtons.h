#pragma once

namespace kestrova::ui {

// The property-sheet message that sets the wizard buttons, and its button bits.
inline constexpr int kPsmSetWizButtons = 1136;  // WM_USER + 112
inline constexpr int kWizBack = 1;
inline constexpr int kWizNext = 2;
inline constexpr int kWizFinish = 4;
inline constexpr int kWizDisabledFinish = 8;

// The sheet's own controls, by id.
inline constexpr int kSheetCancel = 2;
inline constexpr int kSheetBack = 3;
inline constexpr int kSheetNext = 4;
inline constexpr int kSheetFinish = 5;
inline constexpr int kSheetHelp = 9;

// The buttons PSM_PRESSBUTTON presses.
inline constexpr int kPressBack = 0;
inline constexpr int kPressNext = 1;
inline constexpr int kPressFinish = 2;

// Help contexts: a page's dialog id plus this base.
inline constexpr unsigned kHelpContextBase = 0x20000;

}  // namespace kestrova::ui
