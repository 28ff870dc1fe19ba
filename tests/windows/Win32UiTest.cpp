// The Win32 front end's own behaviour: how template controls become windows (fields that
// take more than they show, labels that never wrap a word out of sight), labels that fit
// with the dialogs' font, and help that says why it cannot open.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "LabelFit.h"
#include "platform/WideText.h"
#include "support/ScriptedPlatform.h"
#include "wizard/pages/DialogTemplate.h"
#include "wizard/win32/DialogTemplateMemory.h"
#include "wizard/win32/Win32Dialogs.h"
#include "wizard/win32/Win32TransferProgress.h"

namespace kestrova {
namespace {

using ::testing::HasSubstr;
using ui::ControlKind;

const int kDialogs[] = {ui::kDialogCommMethod, ui::kDialogFileSelection, ui::kDialogManualDetect,
                        ui::kDialogTransferProgress, ui::kDialogSplash};

// Every field a user types into scrolls sideways, so a machine name or a USB resource name
// longer than the box is taken whole; the read-only and multi-line ones keep their styles.
TEST(ControlStyles, TypedFieldsTakeTextBeyondTheirWidth) {
    int typed = 0;
    for (int id : kDialogs) {
        for (const ui::ControlTemplate& c : ui::findDialogTemplate(id)->controls) {
            if (c.kind != ControlKind::Edit) continue;
            const DWORD style = win32ui::controlClass(c).style;
            const bool typedInto = !(c.style & (ui::kReadOnly | ui::kMultiLine));
            if (typedInto) ++typed;
            if (typedInto || (c.style & ui::kAutoHScroll)) {
                EXPECT_TRUE(style & ES_AUTOHSCROLL) << "edit " << c.id << " of dialog " << id;
            }
            EXPECT_EQ(static_cast<bool>(style & ES_READONLY),
                      static_cast<bool>(c.style & ui::kReadOnly));
            EXPECT_EQ(static_cast<bool>(style & ES_MULTILINE),
                      static_cast<bool>(c.style & ui::kMultiLine));
        }
    }
    EXPECT_GE(typed, 2) << "the machine-name and USB fields";
}

// A one-line label never wraps (its second line would be cut off below the rectangle) and
// ends in an ellipsis where a font is wider; labels of two lines wrap.
TEST(ControlStyles, OneLineLabelsNeverWrapAndTwoLineLabelsDo) {
    for (int id : kDialogs) {
        for (const ui::ControlTemplate& c : ui::findDialogTemplate(id)->controls) {
            if (c.kind != ControlKind::Static) continue;
            const DWORD style = win32ui::controlClass(c).style;
            const DWORD type = style & SS_TYPEMASK;
            const std::string name = "static " + std::to_string(c.id) + " \"" + c.text + "\"";
            if (win32ui::holdsOneLine(c)) {
                EXPECT_TRUE(type == SS_LEFTNOWORDWRAP || type == SS_CENTER) << name;
                EXPECT_TRUE(style & SS_ENDELLIPSIS) << name;
                EXPECT_EQ(type == SS_CENTER, static_cast<bool>(c.style & ui::kCentre)) << name;
            } else {
                EXPECT_TRUE(type == SS_LEFT || type == SS_CENTER) << name;
                EXPECT_FALSE(style & SS_ELLIPSISMASK) << name;
            }
        }
    }
}

// Every label's template text fits its rectangle with the dialog's own font. Needs a display
// (the lane runs it under an X server of its own).
TEST(LabelFit, EveryTemplateTextFitsWithTheDialogFont) {
    for (int id : kDialogs) {
        const ui::DialogTemplate& layout = *ui::findDialogTemplate(id);
        ui::DialogTemplate shown = layout;
        shown.popup = true;  // a window of its own: a page needs its sheet
        const win32ui::DialogTemplateMemory memory(shown);
        HWND dialog = CreateDialogIndirectParamW(
            GetModuleHandleW(nullptr), memory.get(), nullptr,
            [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
        if (!dialog) GTEST_SKIP() << "no display to make windows on";
        const auto none = [](const ui::ControlTemplate&) { return std::wstring(); };
        const auto items = [](const ui::ControlTemplate& c) {
            std::vector<std::wstring> words;
            // The communication list's items, as the page fills it.
            if (c.id == 1043) words = {L"GPIB", L"LAN", L"USB"};
            return words;
        };
        for (const std::string& fault : testing::labelsThatDoNotFit(dialog, layout, none, items)) {
            ADD_FAILURE() << fault;
        }
        DestroyWindow(dialog);
    }
}

// A path of the system wine runs on ("/work/...") as wine's drive Z: sees it.
std::wstring hostPath(const std::string& path) {
    std::wstring wide = platform::wideFromUtf8(path);
    if (!wide.empty() && wide[0] == L'/') wide = L"Z:" + wide;
    for (wchar_t& c : wide) {
        if (c == L'/') c = L'\\';
    }
    return wide;
}

// Every program's manifest lets it use paths beyond the classic 260 characters (where the
// system enables them) and makes its narrow file API UTF-8.
TEST(ProgramManifests, AllowLongPathsAndUtf8) {
    for (const char* program :
         {KESTROVA_WIZARD_EXE, KESTROVA_CLI_EXE, KESTROVA_SIM_EXE, KESTROVA_XSGEN_EXE}) {
        HMODULE module = LoadLibraryExW(hostPath(program).c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_TRUE(module) << program;
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
        ASSERT_TRUE(found) << program << " has no application manifest";
        const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
        const std::string manifest(data, SizeofResource(module, found));
        FreeLibrary(module);
        EXPECT_THAT(manifest, HasSubstr(">true</longPathAware>")) << program;
        EXPECT_THAT(manifest, HasSubstr(">UTF-8</activeCodePage>")) << program;
    }
}

// The transfer's window shows its figures under the bar, as the Linux view does: the control
// added below the template exists and takes the text the page logic gives it.
TEST(TransferProgressWindow, ShowsTheTransferFigures) {
    testing::ScriptedMessageBoxes boxes;
    win32ui::Win32ProgressWindows windows(boxes);
    std::unique_ptr<platform::ProgressWindow> window = windows.create();
    if (!window) GTEST_SKIP() << "no window can be made here (no display)";
    HWND figures = GetDlgItem(windows.current(), ui::kTransferFigures);
    ASSERT_NE(figures, nullptr);
    window->setProgressBytes(512, 1024);
    wchar_t text[64] = {};
    GetWindowTextW(figures, text, 64);
    EXPECT_EQ(platform::utf8FromWide(text).rfind("50 %", 0), 0u) << platform::utf8FromWide(text);
}

class HelpWithoutItsProgram : public ::testing::Test {
  protected:
    void TearDown() override {
        if (!file.empty()) DeleteFileW(platform::wideFromUtf8(file).c_str());
    }
    std::string file;
    testing::ScriptedMessageBoxes boxes;
};

// A file no program opens: the box says so and names the file, instead of nothing at all.
TEST_F(HelpWithoutItsProgram, SaysNoProgramOpensIt) {
    wchar_t folder[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    file = platform::utf8FromWide(folder) + "kestrova-help-" +
           std::to_string(GetCurrentProcessId()) + ".kestrova-no-program";
    std::FILE* made = _wfopen(platform::wideFromUtf8(file).c_str(), L"wb");
    ASSERT_TRUE(made);
    std::fclose(made);

    win32ui::Win32HelpViewer(boxes).openFile(file);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_THAT(boxes.shown[0].request.text, HasSubstr("no program"));
    EXPECT_THAT(boxes.shown[0].request.text, HasSubstr(file));
    EXPECT_EQ(boxes.shown[0].request.icon, platform::Icon::Exclamation);
    EXPECT_EQ(boxes.shown[0].request.owner, platform::Owner::Sheet);
}

TEST_F(HelpWithoutItsProgram, SaysTheFileIsMissing) {
    const std::string missing = "C:\\kestrova-no-such-folder\\KestrovaHelp\\Kestrovahtml.htm";
    win32ui::Win32HelpViewer(boxes).openFile(missing);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_THAT(boxes.shown[0].request.text, HasSubstr("missing"));
    EXPECT_THAT(boxes.shown[0].request.text, HasSubstr(missing));
}

TEST(HelpFailureText, NamesTheCauseAndTheFile) {
    struct Case {
        DWORD error;
        const char* says;
    };
    for (const Case& c :
         {Case{ERROR_NO_ASSOCIATION, "no program"}, Case{ERROR_BAD_EXE_FORMAT, "no program"},
          Case{ERROR_FILE_NOT_FOUND, "missing"}, Case{ERROR_PATH_NOT_FOUND, "missing"},
          Case{ERROR_ACCESS_DENIED, "Windows error 5"}}) {
        const std::string text = win32ui::helpFailureText("C:\\h\\x.htm", c.error);
        EXPECT_THAT(text, HasSubstr(c.says)) << c.error;
        EXPECT_THAT(text, HasSubstr("C:\\h\\x.htm")) << c.error;
    }
}

}  // namespace
}  // namespace kestrova
