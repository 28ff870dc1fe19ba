/*
 * Activating the splash page posts the Next button state to the sheet view.
 */
#include "wizard/pages/CSplash.h"

#include "wizard/pages/CMyPropSheet.h"
#include "wizard/pages/DialogTemplate.h"
#include "wizard/pages/SheetView.h"
#include "wizard/pages/WizardButtons.h"

namespace kestrova::ui {

CSplash::CSplash(CMyPropSheet& sheet) : CWizardPage(sheet, kDialogSplash) {}

bool CSplash::onSetActive() {
    sheet().view().postWizardButtons(kWizNext);
    // The base call records this page as the sheet's active page.
    return CWizardPage::onSetActive();
}

}  // namespace kestrova::ui
