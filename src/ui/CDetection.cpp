/*
 * Runs the wizard page where the user picks how to reach the instrument. On activation it lists
 * only the methods that the firmware header's supportedio text names, then restores or defaults
 * the job's commMethod. It also shows that method's name and hint from the string table. Later
 * selections in the list update both the job and the shown texts.
 */
#include "ui/CDetection.h"

#include <QLabel>
#include <QListWidget>
#include <string>

#include "ui/CMyPropSheet.h"
#include "ui/DialogTemplate.h"
#include "ui/StringTable.h"
#include "ui/WizardButtons.h"

namespace kestrova::ui {
namespace {

// Ties a method's code to its list text, the lower-case word searched for in supportedio and list
// items, and the string ids of its name and hint.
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

const Method* methodByCode(int code) {
    for (const Method& method : kMethods) {
        if (method.code == code) return &method;
    }
    return nullptr;
}

}  // namespace

CDetection::CDetection(CMyPropSheet& sheet) : CWizardPage(sheet, kDialogCommMethod) {}

void CDetection::connectControls() {
    connect(control<QListWidget>(kMethodList), &QListWidget::itemSelectionChanged, this,
            [this] { onSelectionChange(); });
}

void CDetection::doDataExchange(bool saveAndValidate) {
    exchangeText(saveAndValidate, kMethodName, methodName_);
    exchangeText(saveAndValidate, kHint, hint_);
}

void CDetection::showMethod(int method) {
    if (const Method* m = methodByCode(method)) {
        methodName_ = QString::fromStdString(loadString(m->nameId));
        hint_ = QString::fromStdString(loadString(m->hintId));
    }
}

bool CDetection::onSetActive() {
    JobState& job = sheet().job();
    const int remembered = job.commMethod;
    sheet().postWizardButtons(kWizBack | kWizNext);

    auto* list = control<QListWidget>(kMethodList);
    const QSignalBlocker quiet(list);  // filling the list is not the user's choice
    list->clear();
    int firstFound = -1;
    for (const Method& method : kMethods) {
        // The find is case-sensitive: supportedio "lan,usb" lists LAN and USB, and firstFound
        // becomes kCommLan.
        if (job.header.supportedio.find(method.searchWord) == std::string::npos) continue;
        list->addItem(QString::fromLatin1(method.itemText));
        if (firstFound == -1) firstFound = method.code;
    }

    // -1 means nothing was chosen yet: the first listed method becomes the choice, or -1 stays
    // when none is listed.
    if (remembered == -1) {
        if (list->count() > 0) list->setCurrentRow(0);
        job.commMethod = firstFound;
    } else if (const Method* method = methodByCode(remembered)) {
        const QString word = QString::fromLatin1(method->searchWord);
        for (int row = 0; row < list->count(); ++row) {
            // "LAN" starts with "lan" when case is ignored; a remembered method no longer listed
            // leaves no row selected and commMethod unchanged.
            if (list->item(row)->text().startsWith(word, Qt::CaseInsensitive)) {
                list->setCurrentRow(row);
                break;
            }
        }
    }
    showMethod(job.commMethod);
    sheet().showCancel(true);
    updateData(false);
    return CWizardPage::onSetActive();
}

void CDetection::onSelectionChange() {
    auto* list = control<QListWidget>(kMethodList);
    const QListWidgetItem* item = list->currentItem();
    if (!item || !item->isSelected()) return;
    for (const Method& method : kMethods) {
        // The whole item text must equal the word, e.g. "USB" against "usb"; the codes differ, so
        // at most one method matches.
        if (item->text().compare(QString::fromLatin1(method.searchWord), Qt::CaseInsensitive) ==
            0) {
            showMethod(method.code);
            sheet().job().commMethod = method.code;
        }
    }
    updateData(false);
}

}  // namespace kestrova::ui
