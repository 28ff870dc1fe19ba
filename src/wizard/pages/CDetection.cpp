/*
 * Runs the communication method page. It lists only the table's methods whose search word occurs
 * in the header's supportedio, selects the remembered method or the first one listed, and writes
 * the user's choice to the job's commMethod. The name and hint under the list come from the string
 * table and reach the controls through updateData.
 */
#include "wizard/pages/CDetection.h"

#include <string>
#include <string_view>

#include "platform/TextCompare.h"
#include "wizard/pages/CMyPropSheet.h"
#include "wizard/pages/DialogTemplate.h"
#include "wizard/pages/DialogView.h"
#include "wizard/pages/SheetView.h"
#include "wizard/pages/StringTable.h"
#include "wizard/pages/WizardButtons.h"

namespace kestrova::ui {
namespace {

// Links a method code to its list text, to the lowercase word searched in supportedio and matched
// against item text, and to its name and hint string ids.
struct Method {
    int code;
    const char* itemText;
    const char* searchWord;
    int nameId;
    int hintId;
};

// In the order the list offers them.
constexpr Method kMethods[] = {
    {kCommGpib, "GPIB", "gpib", 1, 2},
    {kCommLan, "LAN", "lan", 3, 4},
    {kCommUsb, "USB", "usb", 5, 6},
};

// A linear search that returns null for any code not in the table, so showMethod then leaves the
// name and hint as they were.
const Method* methodByCode(int code) {
    for (const Method& method : kMethods) {
        if (method.code == code) return &method;
    }
    return nullptr;
}

}  // namespace

CDetection::CDetection(CMyPropSheet& sheet) : CWizardPage(sheet, kDialogCommMethod) {}

void CDetection::doDataExchange(bool saveAndValidate) {
    exchangeText(saveAndValidate, kMethodName, methodName_);
    exchangeText(saveAndValidate, kHint, hint_);
}

void CDetection::showMethod(int method) {
    if (const Method* m = methodByCode(method)) {
        methodName_ = loadString(m->nameId);
        hint_ = loadString(m->hintId);
    }
}

bool CDetection::onSetActive() {
    UpdateJob& job = sheet().job();
    const int remembered = job.commMethod;
    sheet().view().postWizardButtons(kWizBack | kWizNext);

    view().clearItems(kMethodList);
    int firstFound = kCommNone;
    for (const Method& method : kMethods) {
        // This is a case-sensitive substring search, so the word must appear in lowercase in
        // supportedio.
        if (job.header.supportedio.find(method.searchWord) == std::string::npos) continue;
        view().appendItem(kMethodList, method.itemText);
        if (firstFound == kCommNone) firstFound = method.code;
    }

    // With nothing remembered, the first listed method is taken. If the file supports none,
    // firstFound stays kCommNone and so does the job.
    if (remembered == kCommNone) {
        if (view().itemCount(kMethodList) > 0) view().selectItem(kMethodList, 0);
        job.commMethod = firstFound;
    } else if (const Method* method = methodByCode(remembered)) {
        // The remembered method is found by the item text's prefix. If it is no longer listed,
        // nothing is selected, but commMethod keeps its value.
        for (int item = 0; item < view().itemCount(kMethodList); ++item) {
            if (startsWithIgnoringCase(view().itemText(kMethodList, item), method->searchWord)) {
                view().selectItem(kMethodList, item);
                break;
            }
        }
    }
    showMethod(job.commMethod);
    sheet().view().showSheetControl(kSheetCancel, true);
    updateData(false);
    // The keyboard belongs to the list: arrows choose a method and Return goes on with Next,
    // instead of moving along the sheet's buttons from the one that brought the user here.
    view().setFocus(kMethodList);
    return CWizardPage::onSetActive();
}

void CDetection::onSelectionChange(int id) {
    if (id != kMethodList) return;
    const int item = view().selectedItem(kMethodList);
    if (item < 0) return;
    const std::string text = view().itemText(kMethodList, item);
    for (const Method& method : kMethods) {
        if (equalsIgnoringCase(text, method.searchWord)) {
            showMethod(method.code);
            sheet().job().commMethod = method.code;
        }
    }
    updateData(false);
}

}  // namespace kestrova::ui
