#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "wizard/pages/DialogTemplate.h"

namespace kestrova::testing {

// The labels of a dialog template whose text does not fit their rectangle when drawn with
// the font the template gives: a one-line static wider than its rectangle, a wrapping static
// whose lines fall below it or whose longest word is wider than it, a group box or button
// caption wider than its frame, a list box too low for its items. `units` is a dialog of
// this process made from the template (its font and its dialog-unit scale); `textOf` gives
// the text a control shows now (the template's text when it is empty), `itemsOf` the items
// of a list box. Each entry names the control and its measures.
std::vector<std::string> labelsThatDoNotFit(
    HWND units, const ui::DialogTemplate& layout,
    const std::function<std::wstring(const ui::ControlTemplate&)>& textOf,
    const std::function<std::vector<std::wstring>(const ui::ControlTemplate&)>& itemsOf);

}  // namespace kestrova::testing
