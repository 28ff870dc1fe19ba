/*
 * Puts the platform's message boxes, the open-file dialog and the help viewer on Windows' own
 * dialogs, converting UTF-8 text to wide strings at each call. The message boxes and the file
 * dialog ask a caller-set resolver for their owner window and use no owner when none is set. The
 * help viewer opens a topic's file through the shell. When that fails, it turns the system error
 * into text with helpFailureText and shows it through the message boxes it was given.
 */
#include "wizard/win32/Win32Dialogs.h"

#include <commdlg.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/WideText.h"

namespace kestrova::win32ui {

using platform::wideFromUtf8;

// The MessageBoxW style is one button set OR-ed with at most one icon flag, and Icon::None adds
// nothing; for example, OkCancel with Question gives MB_OKCANCEL | MB_ICONQUESTION.
platform::Answer Win32MessageBoxes::show(const platform::MessageBoxRequest& request) {
    UINT type = 0;
    switch (request.buttons) {
        case platform::Buttons::Ok:
            type |= MB_OK;
            break;
        case platform::Buttons::OkCancel:
            type |= MB_OKCANCEL;
            break;
        case platform::Buttons::YesNo:
            type |= MB_YESNO;
            break;
    }
    switch (request.icon) {
        case platform::Icon::None:
            break;
        case platform::Icon::Exclamation:
            type |= MB_ICONEXCLAMATION;
            break;
        case platform::Icon::Question:
            type |= MB_ICONQUESTION;
            break;
        case platform::Icon::Information:
            type |= MB_ICONINFORMATION;
            break;
    }
    HWND window = owner ? owner(request.owner) : nullptr;
    const int answer = MessageBoxW(window, wideFromUtf8(request.text).c_str(),
                                   wideFromUtf8(request.caption).c_str(), type);
    // Any result other than IDOK, IDYES or IDNO maps to Answer::Cancel, including IDCANCEL and the
    // 0 returned when the box cannot be shown.
    switch (answer) {
        case IDOK:
            return platform::Answer::Ok;
        case IDYES:
            return platform::Answer::Yes;
        case IDNO:
            return platform::Answer::No;
        default:
            return platform::Answer::Cancel;
    }
}

std::optional<std::string> Win32FileDialog::openFile(const ui::FileOpenRequest& request,
                                                     platform::Owner owner) {
    // "Firmware Files (*.xs)|*.xs|All Files (*.*)|*.*||" becomes the NUL-separated pairs
    // the dialog takes.
    std::wstring filter = wideFromUtf8(request.filter);
    for (wchar_t& c : filter) {
        if (c == L'|') c = L'\0';
    }
    // This extra NUL keeps the list double-terminated even when the filter does not end in '||'.
    filter.push_back(L'\0');
    const std::wstring extension = wideFromUtf8(request.defaultExtension);
    const std::wstring folder = wideFromUtf8(request.initialFolder);
    // The buffer must start empty because the dialog reads lpstrFile as the initial file name;
    // nMaxFile passes its 32768-character size so long paths fit.
    std::vector<wchar_t> file(32768, L'\0');

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = ownerResolver ? ownerResolver(owner) : nullptr;
    dialog.lpstrFilter = filter.c_str();
    // The filter index is one-based, so 1 selects the first text/pattern pair.
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    // Empty strings pass null, so the dialog picks its own starting folder and appends no
    // extension.
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (request.hideReadOnly) dialog.Flags |= OFN_HIDEREADONLY;
    if (request.fileMustExist) dialog.Flags |= OFN_FILEMUSTEXIST;
    // A cancel and a dialog failure both return false and both give nullopt, so the caller cannot
    // tell them apart.
    if (!GetOpenFileNameW(&dialog)) return std::nullopt;
    return platform::utf8FromWide(file.data());
}

// The two association errors share one text, and file-not-found and path-not-found share another.
// Any other code is shown as its decimal number; for example, error 5 gives "(Windows error 5)".
std::string helpFailureText(const std::string& file, DWORD error) {
    switch (error) {
        case ERROR_NO_ASSOCIATION:
        case ERROR_BAD_EXE_FORMAT:  // a file type nothing opens, tried as a program instead
            return "The help cannot be shown: no program on this computer opens web pages "
                   "(.htm files).\n\nOpen the help with a web browser:\n" +
                   file;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return "The help cannot be shown: its file is missing. Reinstall Kestrova to "
                   "restore it.\n\n" +
                   file;
        default:
            return "The help cannot be shown (Windows error " + std::to_string(error) + ").\n\n" +
                   file;
    }
}

void Win32HelpViewer::displayTopic(const std::string& request) {
    // The request becomes a topic's file name, then that file's full location, before the shell is
    // asked to open it.
    openFile(ui::locateHelpFile(ui::helpTopicFile(request)));
}

void Win32HelpViewer::openFile(const std::string& file) {
    const std::wstring path = wideFromUtf8(file);
    // No user interface of the shell's own: a file without an associated program comes
    // back as an error, which the box below explains.
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    // SEE_MASK_NOASYNC makes the call finish its work before it returns, so the result and the
    // last error describe this launch.
    execute.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    execute.lpVerb = L"open";
    execute.lpFile = path.c_str();
    execute.nShow = SW_SHOWNORMAL;
    // No process handle is requested, so a successful launch leaves nothing to close.
    if (ShellExecuteExW(&execute)) return;
    // The error is read at once, before any later call can overwrite it.
    DWORD error = GetLastError();
    if (error == ERROR_SUCCESS) {
        // Some shells report the failure in hInstApp only.
        switch (reinterpret_cast<INT_PTR>(execute.hInstApp)) {
            case SE_ERR_NOASSOC:
            case SE_ERR_ASSOCINCOMPLETE:
                error = ERROR_NO_ASSOCIATION;
                break;
            case SE_ERR_FNF:
                error = ERROR_FILE_NOT_FOUND;
                break;
            case SE_ERR_PNF:
                error = ERROR_PATH_NOT_FOUND;
                break;
            // An hInstApp code not listed here becomes ERROR_GEN_FAILURE, which helpFailureText
            // shows through its numeric default text.
            default:
                error = ERROR_GEN_FAILURE;
        }
    }
    // The box is owned by the sheet and offers only OK.
    boxes_.show({helpFailureText(file, error), "Kestrova Help", platform::Buttons::Ok,
                 platform::Icon::Exclamation, platform::Owner::Sheet});
}

}  // namespace kestrova::win32ui
