#pragma once

#include <QStringList>

#include "platform/Clock.h"
#include "platform/ModuleLoader.h"
#include "wizard/pages/EngineDispatcher.h"
#include "wizard/pages/WizardServices.h"
#include "wizard/qt/QtBlockingCalls.h"
#include "wizard/qt/QtFileDialog.h"
#include "wizard/qt/QtHelpViewer.h"
#include "wizard/qt/QtHost.h"
#include "wizard/qt/QtMessageBoxes.h"
#include "wizard/qt/QtProgressWindows.h"

namespace kestrova::ui {

class QtPropSheet;

// The services of the real program: Qt windows, the machine's clock, dlopen, the update
// engine with its blocking calls beside the windows, and the file named on the command line.
class QtWizardServices {
  public:
    QtWizardServices(const QStringList& arguments, const QString& programPath);
    WizardServices& services() { return services_; }
    // Lets message boxes, file dialogs and progress windows find their owners in the sheet.
    void attach(QtPropSheet& sheet);

  private:
    QtMessageBoxes messageBoxes_;
    QtProgressWindows progressWindows_{messageBoxes_};
    QtMessagePump pump_;
    QtClock clock_;
    platform::DlopenModuleLoader moduleLoader_;
    QtWaitCursor waitCursor_;
    QtProgramInfo program_;
    QtBlockingCalls blockingCalls_;
    QtFileDialog fileDialog_;
    QtHelpViewer helpViewer_;
    EngineDispatcher dispatcher_;
    WizardServices services_;
};

}  // namespace kestrova::ui
