#include "wizard/qt/CKestrovaApp.h"

#include <QTimer>

#include "wizard/qt/AppIcon.h"
#include "wizard/qt/QtPropSheet.h"
#include "wizard/qt/QtWizardServices.h"

namespace kestrova::ui {

CKestrovaApp::CKestrovaApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Kestrova"));
    setWindowIcon(appIcon());
}

bool CKestrovaApp::initInstance() {
    QtWizardServices services(arguments(), applicationFilePath());
    {
        QtPropSheet sheet(services.services());
        services.attach(sheet);
        const std::string file = services.services().fileToOpen;
        if (!file.empty()) {
            // Once the sheet is on screen, so that the file page's messages have their owner.
            QTimer::singleShot(0, &sheet, [&sheet, file] { sheet.logic().openFileAtStart(file); });
        }
        sheet.exec();
    }
    return false;
}

}  // namespace kestrova::ui
