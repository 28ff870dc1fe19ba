/*
 * First wizard page: each activation posts Next as the only enabled button, then runs the base
 * page's activation.
 */
#include "ui/CSplash.h"

#include "ui/CMyPropSheet.h"
#include "ui/DialogTemplate.h"
#include "ui/SheetView.h"
#include "ui/WizardButtons.h"

namespace kestrova::ui {

CSplash::CSplash(CMyPropSheet& sheet) : CWizardPage(sheet, kDialogSplash) {}

bool CSplash::onSetActive() {
    sheet().view().postWizardButtons(kWizNext);
    return CWizardPage::onSetActive();
}

}  // namespace kestrova::ui
