/*
 * Names the application and sets its icon, then in initInstance runs the wizard sheet modally with
 * services built from the command-line arguments and the program path.
 */
#include "ui/CKestrovaApp.h"

#include "ui/AppIcon.h"
#include "ui/CMyPropSheet.h"
#include "ui/QtWizardServices.h"

namespace kestrova::ui {

CKestrovaApp::CKestrovaApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Kestrova"));
    setWindowIcon(appIcon());
}

bool CKestrovaApp::initInstance() {
    QtWizardServices services(arguments(), applicationFilePath());
    {
        CMyPropSheet sheet(services.services());
        services.attach(sheet);
        sheet.exec();
    }
    return false;
}

}  // namespace kestrova::ui
