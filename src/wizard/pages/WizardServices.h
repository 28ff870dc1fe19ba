#pragma once

#include <string>

#include "platform/Platform.h"

namespace kestrova::ui {

class FileDialog;
class HelpViewer;
class UpdateDispatcher;

// Everything the wizard asks of its surroundings. The program wires the Qt services; tests
// wire scripted ones. Every pointer must be set.
struct WizardServices {
    platform::Platform platform;
    FileDialog* fileDialog = nullptr;
    HelpViewer* helpViewer = nullptr;
    UpdateDispatcher* dispatcher = nullptr;
    std::string programPath;       // full path of the running program
    std::string currentDirectory;  // the process's current directory, the file dialog's start
    std::string fileToOpen;        // a firmware file named on the command line, or empty
};

}  // namespace kestrova::ui
