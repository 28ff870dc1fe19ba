/*
 * Owns the Qt versions of every platform service and hands their addresses to one WizardServices,
 * so the wizard reaches windows, clock, cursor and dialogs only through it. The program path and
 * current directory are stored alongside, and the file to open is taken from the arguments. attach
 * must come once the sheet exists, so owners can be resolved to its windows.
 */
#include "wizard/qt/QtWizardServices.h"

#include <QDir>

#include "wizard/pages/CommandLine.h"
#include "wizard/qt/QtPropSheet.h"
#include "wizard/qt/QtTransferProgress.h"

namespace kestrova::ui {

QtWizardServices::QtWizardServices(const QStringList& arguments, const QString& programPath)
    : program_(arguments, programPath) {
    // The services hold pointers to members of this object, which must outlive every user of
    // services().
    platform::Platform& p = services_.platform;
    p.messageBoxes = &messageBoxes_;
    p.progressWindows = &progressWindows_;
    p.pump = &pump_;
    p.clock = &clock_;
    p.moduleLoader = &moduleLoader_;
    p.waitCursor = &waitCursor_;
    p.program = &program_;
    p.blockingCalls = &blockingCalls_;
    services_.fileDialog = &fileDialog_;
    services_.helpViewer = &helpViewer_;
    services_.dispatcher = &dispatcher_;
    services_.programPath = programPath.toStdString();
    services_.currentDirectory = QDir::currentPath().toStdString();
    std::vector<std::string> words;
    // The first argument is the program's own path, so it is left out.
    for (const QString& argument : arguments.mid(1)) words.push_back(argument.toStdString());
    // A relative file name is resolved against the current directory captured just above.
    services_.fileToOpen = firmwareFileArgument(words, services_.currentDirectory);
}

void QtWizardServices::attach(QtPropSheet& sheet) {
    progressWindows_.setMainWindow(&sheet);
    helpViewer_.setParentWindow(&sheet);
    const auto ownerWindow = [this, &sheet](platform::Owner owner) -> QWidget* {
        // A box owned by the progress dialog goes on the running transfer window if there is one,
        // else falls back to the sheet.
        if (owner == platform::Owner::ProgressDialog && progressWindows_.current()) {
            return progressWindows_.current();
        }
        return sheet.ownerWindow(owner);
    };
    // Message boxes and file dialogs share one resolver, so both land on the same windows.
    messageBoxes_.setOwnerResolver(ownerWindow);
    fileDialog_.setOwnerResolver(ownerWindow);
}

}  // namespace kestrova::ui
