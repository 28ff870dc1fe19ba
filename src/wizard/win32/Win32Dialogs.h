#pragma once

#include <windows.h>

#include <functional>

#include "platform/MessageBoxes.h"
#include "wizard/pages/FileDialog.h"
#include "wizard/pages/HelpViewer.h"

namespace kestrova::win32ui {

// Finds the window that stands for an owner while the wizard runs.
using OwnerResolver = std::function<HWND(platform::Owner)>;

// MessageBoxW, owned by the window of the request's owner.
class Win32MessageBoxes final : public platform::MessageBoxes {
  public:
    platform::Answer show(const platform::MessageBoxRequest& request) override;
    OwnerResolver owner;
};

// GetOpenFileNameW with the request's filter ("text|pattern|...||"), default extension,
// initial folder and flags; the process's current folder stays as it was.
class Win32FileDialog final : public ui::FileDialog {
  public:
    std::optional<std::string> openFile(const ui::FileOpenRequest& request,
                                        platform::Owner owner) override;
    OwnerResolver ownerResolver;
};

// Opens the shipped help topic (the HTML folder beside the program named after the help
// file) with the program the desktop associates with it. When that cannot be done (no
// program for .htm files, the file missing) a message box says why and names the file.
class Win32HelpViewer final : public ui::HelpViewer {
  public:
    explicit Win32HelpViewer(platform::MessageBoxes& boxes) : boxes_(boxes) {}
    void displayTopic(const std::string& request) override;
    // Opens one file with its associated program, or explains in a box why not.
    void openFile(const std::string& file);

  private:
    platform::MessageBoxes& boxes_;
};

// The text of the box for a help file that could not be opened, from the system's error.
std::string helpFailureText(const std::string& file, DWORD error);

}  // namespace kestrova::win32ui
