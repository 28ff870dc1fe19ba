// Drives kestrova.exe through a whole update of the simulator from outside its process,
// the way a user's clicks arrive: the sheet's buttons pressed with PSM_PRESSBUTTON, a list
// selection with LB_SETCURSEL and its LBN_SELCHANGE, text typed key by key with WM_CHAR,
// Update with BM_CLICK, the message boxes answered by their buttons. The firmware file is
// given by a path with letters beyond ASCII. On the way each page is saved as a picture, its
// control rectangles are compared with the page's template, and every label's text is
// measured against its rectangle with the page's font.
//   kestrova-wizard-driver KESTROVA.EXE KESTROVA-SIM.EXE FIRMWARE.XS [PICTURE-FOLDER]
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LabelFit.h"
#include "WindowPicture.h"
#include "platform/ChildProcess.h"
#include "platform/WideText.h"
#include "support/SimulatorProcess.h"
#include "wizard/pages/DialogTemplate.h"
#include "wizard/win32/DialogTemplateMemory.h"

namespace {

using Clock = std::chrono::steady_clock;
// Each step waits for what it needs to see; this only guards against a hang (wine starts a
// program in seconds when the machine is quiet, in a minute or more when it is loaded).
constexpr auto kStepTimeout = std::chrono::minutes(5);

int failures = 0;

void fail(const std::string& what) {
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    ++failures;
}

// Polls until `found` gives a value or the step's time is up.
template <class T>
T waitFor(const char* what, const std::function<T()>& found) {
    const auto until = Clock::now() + kStepTimeout;
    while (Clock::now() < until) {
        if (T value = found()) return value;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    fail(std::string("timed out waiting for ") + what);
    return T{};
}

std::string text(HWND window) {
    wchar_t buffer[1024] = {};
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_BLOCK,
                        5000, nullptr);
    std::string narrow;
    for (const wchar_t* c = buffer; *c; ++c) narrow += static_cast<char>(*c < 128 ? *c : '?');
    return narrow;
}

struct Search {
    DWORD process;
    std::function<bool(HWND)> accept;
    HWND found = nullptr;
};

// A visible top-level window of the process that `accept` takes.
HWND topWindow(DWORD process, std::function<bool(HWND)> accept) {
    Search search{process, std::move(accept)};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != s.process || !IsWindowVisible(window) || !s.accept(window)) return TRUE;
            s.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND currentPage(HWND sheet) {
    return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// The active page once it is the page with that template (it holds that control).
HWND waitForPage(HWND sheet, int controlId, const char* name) {
    return waitFor<HWND>(name, [&]() -> HWND {
        HWND page = currentPage(sheet);
        return page && GetDlgItem(page, controlId) ? page : nullptr;
    });
}

// A dialog's template with the controls a front end adds below it (the status line, the
// transfer figures), as both views show it.
kestrova::ui::DialogTemplate withAdditions(int dialogId) {
    kestrova::ui::DialogTemplate layout = *kestrova::ui::findDialogTemplate(dialogId);
    if (const kestrova::ui::DialogAdditions* additions =
            kestrova::ui::findDialogAdditions(dialogId)) {
        layout.controls.insert(layout.controls.end(), additions->controls.begin(),
                               additions->controls.end());
        layout.height += additions->extraHeight;
    }
    return layout;
}

// The page's controls where the template puts them: each rectangle in dialog units turned
// into pixels by a dialog of this process with the templates' font (MapDialogRect), within
// two pixels.
void compareWithTemplate(HWND page, int dialogId) {
    static const kestrova::win32ui::DialogTemplateMemory reference(
        *kestrova::ui::findDialogTemplate(kestrova::ui::kDialogTransferProgress));
    static HWND units = CreateDialogIndirectParamW(
        GetModuleHandleW(nullptr), reference.get(), nullptr,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    const kestrova::ui::DialogTemplate layout = withAdditions(dialogId);
    for (const auto& c : layout.controls) {
        if (c.id == 0 || c.kind == kestrova::ui::ControlKind::UpDown) continue;
        HWND control = GetDlgItem(page, c.id);
        if (!control) {
            fail("page " + std::to_string(dialogId) + " has no control " + std::to_string(c.id));
            continue;
        }
        RECT expected{c.x, c.y, c.x + c.width, c.y + c.height};
        MapDialogRect(units, &expected);
        RECT actual;
        GetWindowRect(control, &actual);
        MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&actual), 2);
        // A drop-down list's template height is its open list's; a list box without
        // LBS_NOINTEGRALHEIGHT drops the part of a line that does not fit.
        const bool listShrinks = c.kind == kestrova::ui::ControlKind::ListBox &&
                                 !(c.style & kestrova::ui::kNoIntegralHeight) &&
                                 actual.bottom <= expected.bottom;
        const bool height = c.kind != kestrova::ui::ControlKind::DropDownList && !listShrinks;
        if (std::abs(actual.left - expected.left) > 2 || std::abs(actual.top - expected.top) > 2 ||
            std::abs(actual.right - expected.right) > 2 ||
            (height && std::abs(actual.bottom - expected.bottom) > 2)) {
            fail("control " + std::to_string(c.id) + " of page " + std::to_string(dialogId) +
                 " is at " + std::to_string(actual.left) + "," + std::to_string(actual.top) + " " +
                 std::to_string(actual.right - actual.left) + "x" +
                 std::to_string(actual.bottom - actual.top) + ", its template at " +
                 std::to_string(expected.left) + "," + std::to_string(expected.top) + " " +
                 std::to_string(expected.right - expected.left) + "x" +
                 std::to_string(expected.bottom - expected.top));
        }
    }
}

std::wstring wideText(HWND window) {
    wchar_t buffer[1024] = {};
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_BLOCK,
                        5000, nullptr);
    return buffer;
}

// Every label of the page shows its whole text, as it reads now, with the page's font: a
// dialog of this process made from a template measures it.
void checkLabels(HWND page, int dialogId) {
    const kestrova::ui::DialogTemplate* layout = kestrova::ui::findDialogTemplate(dialogId);
    kestrova::ui::DialogTemplate popup = *layout;
    popup.popup = true;
    const kestrova::win32ui::DialogTemplateMemory memory(popup);
    HWND units = CreateDialogIndirectParamW(
        GetModuleHandleW(nullptr), memory.get(), nullptr,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    const auto textOf = [page](const kestrova::ui::ControlTemplate& c) {
        HWND control = c.id ? GetDlgItem(page, c.id) : nullptr;
        return control && IsWindowVisible(control) ? wideText(control) : std::wstring();
    };
    const auto itemsOf = [page](const kestrova::ui::ControlTemplate& c) {
        std::vector<std::wstring> items;
        HWND list = c.id ? GetDlgItem(page, c.id) : nullptr;
        const LRESULT count = list ? SendMessageW(list, LB_GETCOUNT, 0, 0) : 0;
        for (LRESULT i = 0; i < count && i < 64; ++i) {
            wchar_t item[256] = {};
            if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < 256) {
                SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item));
            }
            items.emplace_back(item);
        }
        return items;
    };
    for (const std::string& fault :
         kestrova::testing::labelsThatDoNotFit(units, withAdditions(dialogId), textOf, itemsOf)) {
        fail("a label does not fit: " + fault);
    }
    DestroyWindow(units);
}

// Types text into an edit control one character at a time, as a keyboard does (WM_CHAR
// goes through the control's own limits, which WM_SETTEXT would pass by), after clearing it
// with a selection and Backspace.
void typeInto(HWND edit, const std::string& typed) {
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_CHAR, VK_BACK, 1);
    for (char c : typed) SendMessageW(edit, WM_CHAR, static_cast<WPARAM>(c), 1);
}

// The sample under a folder and name with letters beyond ASCII, as a user's downloads are
// ("C:\Users\Jürgen\Downloads\Prüfung.xs"); removed again by its destructor.
struct NonAsciiCopy {
    explicit NonAsciiCopy(const std::string& source) {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder =
            std::wstring(temp) + L"kestrova-J\u00fcrgen-" + std::to_wstring(GetCurrentProcessId());
        file = folder + L"\\Pr\u00fcfung.xs";
        CreateDirectoryW(folder.c_str(), nullptr);
        if (!CopyFileW(kestrova::platform::wideFromUtf8(source).c_str(), file.c_str(), FALSE)) {
            file.clear();
        }
    }
    ~NonAsciiCopy() {
        if (!file.empty()) DeleteFileW(file.c_str());
        RemoveDirectoryW(folder.c_str());
    }
    std::wstring folder;
    std::wstring file;
};

void picture(HWND window, const std::string& folder, const char* name) {
    if (folder.empty()) return;
    if (!savePicture(window, folder + "\\" + name + ".png")) fail(std::string("picture ") + name);
}

// Answers a message box of the process: Yes where it asks, else OK. Returns its text.
std::string answerBox(DWORD process, HWND sheet, HWND progress) {
    HWND box = topWindow(process, [&](HWND w) {
        wchar_t cls[32] = {};
        GetClassNameW(w, cls, 32);
        return w != sheet && w != progress && std::wstring(cls) == L"#32770" &&
               (GetDlgItem(w, IDYES) || GetDlgItem(w, IDOK)) && !GetDlgItem(w, 1020);
    });
    if (!box) return {};
    const std::string message = text(GetDlgItem(box, 0xFFFF));
    PostMessageW(box, WM_COMMAND, GetDlgItem(box, IDYES) ? IDYES : IDOK, 0);
    return message.empty() ? "?" : message;
}

// A path given in the form of the system wine runs on ("/work/...") as wine's drive Z: sees it.
std::string windowsPath(std::string path) {
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s KESTROVA.EXE KESTROVA-SIM.EXE FIRMWARE.XS [FOLDER]\n",
                     argv[0]);
        return 2;
    }
    const std::string folder = argc > 4 ? windowsPath(argv[4]) : "";
    kestrova::testing::SimulatorProcess sim(
        windowsPath(argv[2]),
        {"--family", "tarvik", "--hislip", "0", "--vxi11", "0", "--socket", "0"}, 3);
    std::string address = sim.resource("hislip");
    if (address.empty()) {
        std::fprintf(stderr, "FAIL: the simulator reported no HiSLIP resource\n");
        return 1;
    }
    // "TCPIP0::HOST::hislip0,PORT::INSTR": the page takes HOST::hislip0,PORT.
    address = address.substr(address.find("::") + 2);
    address.resize(address.rfind("::INSTR"));

    kestrova::testing::ChildProcess::Options streams;
    streams.output = streams.error = kestrova::testing::ChildProcess::Stream::Inherit;
    const NonAsciiCopy firmware(windowsPath(argv[3]));
    if (firmware.file.empty()) {
        std::fprintf(stderr, "FAIL: the sample could not be copied under a non-ASCII name\n");
        return 1;
    }
    kestrova::testing::ChildProcess wizard(
        windowsPath(argv[1]), {kestrova::platform::utf8FromWide(firmware.file)}, streams);
    if (!wizard.started()) {
        std::fprintf(stderr, "FAIL: kestrova.exe did not start: %s\n", wizard.startError().c_str());
        return 1;
    }
    const DWORD process = static_cast<DWORD>(wizard.id());

    HWND sheet = waitFor<HWND>("the wizard sheet", [&] {
        return topWindow(process, [](HWND w) { return currentPage(w) != nullptr; });
    });
    if (sheet) {
        // The file named on the command line moves the wizard to the file page and opens it.
        HWND page = waitForPage(sheet, 1007, "the file page");
        waitFor<bool>("the file's revision", [&] { return !text(GetDlgItem(page, 1000)).empty(); });
        compareWithTemplate(page, kestrova::ui::kDialogFileSelection);
        checkLabels(page, kestrova::ui::kDialogFileSelection);
        if (wideText(GetDlgItem(page, 1007)) != firmware.file) {
            fail("the file page names the file otherwise: " + text(GetDlgItem(page, 1007)));
        }
        picture(sheet, folder, "file-page");

        PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_BACK, 0);
        waitFor<bool>("the first page", [&] { return !GetDlgItem(currentPage(sheet), 1007); });
        checkLabels(currentPage(sheet), kestrova::ui::kDialogSplash);
        picture(sheet, folder, "splash-page");
        PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        waitForPage(sheet, 1007, "the file page again");
        PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);

        page = waitForPage(sheet, 1043, "the communication page");
        compareWithTemplate(page, kestrova::ui::kDialogCommMethod);
        checkLabels(page, kestrova::ui::kDialogCommMethod);
        HWND list = GetDlgItem(page, 1043);
        const int lan = static_cast<int>(SendMessageW(
            list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"LAN")));
        if (lan < 0) fail("the communication list has no LAN");
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(lan), 0);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(1043, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        checkLabels(page, kestrova::ui::kDialogCommMethod);
        picture(sheet, folder, "comm-method-page");
        PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);

        page = waitForPage(sheet, 1002, "the detection page");
        compareWithTemplate(page, kestrova::ui::kDialogManualDetect);
        // A machine name longer than the field is shows is taken whole.
        HWND machine = GetDlgItem(page, 1052);
        const std::string longName = "bench-scope-170.lab.example.com::hislip0";
        typeInto(machine, longName);
        if (text(machine) != longName) fail("the machine-name field kept only " + text(machine));
        typeInto(machine, address);
        if (text(machine) != address) fail("the machine-name field kept only " + text(machine));
        checkLabels(page, kestrova::ui::kDialogManualDetect);
        picture(sheet, folder, "manual-detect-page");
        PostMessageW(GetDlgItem(page, 1002), BM_CLICK, 0, 0);

        // Through the update: the boxes answered, the progress window seen once.
        std::vector<std::string> boxes;
        bool progressSeen = false;
        const auto until = Clock::now() + kStepTimeout;
        HWND results = GetDlgItem(page, 1003);
        while (Clock::now() < until && text(results).empty()) {
            HWND progress =
                topWindow(process, [](HWND w) { return GetDlgItem(w, 1020) != nullptr; });
            if (progress && !progressSeen) {
                progressSeen = true;
                // The percentage, rate and time left under the bar, as the Linux view shows.
                if (!GetDlgItem(progress, kestrova::ui::kTransferFigures))
                    fail("the progress window has no transfer figures");
                picture(progress, folder, "transfer-progress");
            }
            const std::string box = answerBox(process, sheet, progress);
            if (!box.empty()) boxes.push_back(box);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The last box may come after the result.
        for (int i = 0; i < 10; ++i) {
            const std::string box = answerBox(process, sheet, nullptr);
            if (!box.empty()) boxes.push_back(box);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        const std::string result = text(results);
        std::printf("result: %s\n", result.c_str());
        for (const std::string& box : boxes) std::printf("box: %s\n", box.c_str());
        if (result != "The firmware update was successful.") fail("the update did not succeed");
        // Under the results: model, serial, revision before -> after and the time taken.
        HWND statusLine = GetDlgItem(page, kestrova::ui::kStatusLine);
        const std::string summary = statusLine ? text(statusLine) : std::string();
        std::printf("status line: %s\n", summary.c_str());
        if (!statusLine || !IsWindowVisible(statusLine) ||
            summary.find(" -> ") == std::string::npos)
            fail("the status line does not show the update's summary");
        if (boxes.empty() || boxes[0] != "Are you sure you want to update the unit?") {
            fail("the update was not confirmed first");
        }
        // A small image goes over the loopback in a moment: the window may come and go
        // between two looks.
        if (!progressSeen) std::printf("note: the transfer's progress window was not caught\n");
        if (topWindow(process, [](HWND w) { return GetDlgItem(w, 1020) != nullptr; })) {
            fail("the transfer's progress window outlived the update");
        }
        checkLabels(page, kestrova::ui::kDialogManualDetect);
        picture(sheet, folder, "manual-detect-done");
        PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
        for (int i = 0; i < 20 && wizard.wait(std::chrono::milliseconds(250)) == -1; ++i) {
            answerBox(process, sheet, nullptr);
        }
    }
    if (wizard.wait(kStepTimeout) == -1) {
        fail("the wizard did not end");
        wizard.kill();
    }
    std::printf("%s\n", failures ? "FAILED" : "PASSED");
    return failures ? 1 : 0;
}
