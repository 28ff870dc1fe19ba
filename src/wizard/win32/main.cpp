// kestrova.exe: the firmware update wizard as a native Windows program, the pages of the
// program's templates in a PropertySheetW wizard.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/ModuleLoader.h"
#include "platform/WideText.h"
#include "wizard/pages/CommandLine.h"
#include "wizard/pages/EngineDispatcher.h"
#include "wizard/pages/ProgramInformation.h"
#include "wizard/win32/Win32Dialogs.h"
#include "wizard/win32/Win32Host.h"
#include "wizard/win32/Win32PropSheet.h"
#include "wizard/win32/Win32TransferProgress.h"

namespace {

using namespace kestrova;

// The command line as UTF-8 words, the program's own path first.
std::vector<std::string> commandLineWords() {
    std::vector<std::string> words;
    int count = 0;
    // If the split fails, words stays empty, which the rest of the program treats as no program
    // path and no arguments.
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) words.push_back(platform::utf8FromWide(wide[i]));
        // The array returned by CommandLineToArgvW is freed with LocalFree once its words have
        // been copied.
        LocalFree(wide);
    }
    return words;
}

std::string modulePath() {
    std::wstring path(32768, L'\0');
    // The returned length excludes the terminator and trims the buffer; a failure returns 0 and
    // leaves an empty path.
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return platform::utf8FromWide(path);
}

std::string currentFolder() {
    std::wstring folder(32768, L'\0');
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    // A length at least the buffer size means the buffer was too small, and a failure gives 0;
    // either way the folder is empty.
    folder.resize(length < folder.size() ? length : 0);
    return platform::utf8FromWide(folder);
}

int runWizard(const std::vector<std::string>& words) {
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));

    // The program's own path is skipped; an empty list stays empty instead of stepping past its
    // end.
    const std::vector<std::string> arguments(words.begin() + (words.empty() ? 0 : 1), words.end());
    win32ui::InputGate gate;
    win32ui::Win32MessageBoxes messageBoxes;
    win32ui::Win32ProgressWindows progressWindows(messageBoxes);
    win32ui::Win32MessagePump pump(gate);
    win32ui::Win32Clock clock(pump);
    platform::SystemModuleLoader moduleLoader;
    win32ui::Win32WaitCursor waitCursor;
    const std::string programPath = modulePath();
    win32ui::Win32ProgramInfo program(arguments, programPath);
    win32ui::Win32FileDialog fileDialog;
    win32ui::Win32HelpViewer helpViewer(messageBoxes);
    ui::EngineDispatcher dispatcher;

    ui::WizardServices services;
    platform::Platform& p = services.platform;
    p.messageBoxes = &messageBoxes;
    p.progressWindows = &progressWindows;
    p.pump = &pump;
    p.clock = &clock;
    p.moduleLoader = &moduleLoader;
    p.waitCursor = &waitCursor;
    p.program = &program;
    services.fileDialog = &fileDialog;
    services.helpViewer = &helpViewer;
    services.dispatcher = &dispatcher;
    services.programPath = programPath;
    services.currentDirectory = currentFolder();
    // The file to open is taken from the arguments together with the folder the program was
    // started in.
    services.fileToOpen = ui::firmwareFileArgument(arguments, services.currentDirectory);

    win32ui::Win32PropSheet sheet(services, gate, icon);
    // A request for the progress dialog as owner gets that window while it exists; every other
    // owner, and that one when no progress window exists, is resolved by the sheet.
    const auto owner = [&sheet, &progressWindows](platform::Owner o) -> HWND {
        if (o == platform::Owner::ProgressDialog && progressWindows.current()) {
            return progressWindows.current();
        }
        return sheet.ownerWindow(o);
    };
    messageBoxes.owner = owner;
    fileDialog.ownerResolver = owner;
    // These lambdas capture locals by reference, so they are valid only while run below keeps this
    // frame alive.
    progressWindows.mainWindow = [&sheet] { return sheet.window(); };
    pump.modelessDialog = [&progressWindows] { return progressWindows.current(); };
    // run blocks until the sheet closes, and runWizard then returns 0 whatever the wizard did.
    sheet.run(services.fileToOpen);
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::vector<std::string> words = commandLineWords();
    std::vector<char*> argv;
    std::vector<std::string> copies = words;
    // argv points into copies, so words stays untouched and the pointers stay valid while the
    // request is answered; the list ends with a null pointer, like a C argv.
    for (std::string& word : copies) argv.push_back(word.data());
    argv.push_back(nullptr);
    // When the arguments ask for program information, that answer's exit code ends the program
    // before any window or mutex exists.
    if (const auto done =
            ui::answerInformationRequest(static_cast<int>(words.size()), argv.data())) {
        return *done;
    }
    // Held while the wizard runs: the installer waits for it to be released before it
    // replaces the program's files.
    const HANDLE running = CreateMutexW(nullptr, FALSE, L"Global\\Kestrova.Wizard");
    const int exitCode = runWizard(words);
    if (running) CloseHandle(running);
    return exitCode;
}
