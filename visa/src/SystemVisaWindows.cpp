#include <windows.h>

#include <optional>
#include <vector>

#include "SystemVisa.h"

namespace vantrelvisa {
namespace {

// The file name the build writes into this library's version information; a copy of the
// library keeps it whatever the copy is called.
constexpr wchar_t kOwnFileName[] = L"vantrelvisa32.dll";

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            size, nullptr, nullptr);
    return out;
}

std::wstring systemFolder() {
    std::wstring folder(MAX_PATH, L'\0');
    UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length >= folder.size()) {
        folder.resize(length);
        length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    }
    folder.resize(length < folder.size() ? length : 0);
    return folder;
}

// The installed VISA's files in the order they are tried: a 64-bit process takes visa64.dll
// first, and a 64-bit installation's visa32.dll is a 64-bit library too.
std::vector<std::wstring> fileNames() {
    if (sizeof(void*) == 8) return {L"visa64.dll", L"visa32.dll"};
    return {L"visa32.dll"};
}

// The OriginalFilename of a library's version information, read without running any of its
// code.
std::wstring originalFileName(const std::wstring& path) {
    HMODULE image = LoadLibraryExW(path.c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!image) image = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!image) return {};
    std::wstring name;
    HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16) /* RT_VERSION */);
    HGLOBAL loaded = found ? LoadResource(image, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = found ? SizeofResource(image, found) : 0;
    if (data && size > 0) {
        // VerQueryValueW may write into the block it is given: it reads a copy.
        std::vector<unsigned char> copy(static_cast<const unsigned char*>(data),
                                        static_cast<const unsigned char*>(data) + size);
        struct Translation {
            WORD language;
            WORD codePage;
        };
        Translation* translations = nullptr;
        UINT translationBytes = 0;
        if (VerQueryValueW(copy.data(), L"\\VarFileInfo\\Translation",
                           reinterpret_cast<void**>(&translations), &translationBytes) &&
            translationBytes >= sizeof(Translation)) {
            wchar_t query[64];
            swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\OriginalFilename",
                     translations->language, translations->codePage);
            wchar_t* value = nullptr;
            UINT length = 0;
            if (VerQueryValueW(copy.data(), query, reinterpret_cast<void**>(&value), &length) &&
                value && length > 0)
                name.assign(value, wcsnlen(value, length));
        }
    }
    FreeLibrary(image);
    return name;
}

// The module this code runs in: this library, or a program the library is linked into.
HMODULE ownModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ownModule), &module);
    return module;
}

template <typename Function>
bool resolve(HMODULE module, const char* name, Function& entry) {
    entry = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return entry != nullptr;
}

bool resolveAll(HMODULE module, SystemVisaCalls& c) {
    const bool required =
        resolve(module, "viOpenDefaultRM", c.openDefaultRM) && resolve(module, "viOpen", c.open) &&
        resolve(module, "viClose", c.close) && resolve(module, "viRead", c.read) &&
        resolve(module, "viWrite", c.write) && resolve(module, "viSetAttribute", c.setAttribute);
    if (!required) return false;
    resolve(module, "viFindRsrc", c.findRsrc);
    resolve(module, "viFindNext", c.findNext);
    resolve(module, "viStatusDesc", c.statusDesc);
    resolve(module, "viParseRsrcEx", c.parseRsrcEx);
    resolve(module, "viClear", c.clear);
    resolve(module, "viReadSTB", c.readSTB);
    resolve(module, "viAssertTrigger", c.assertTrigger);
    resolve(module, "viTerminate", c.terminate);
    resolve(module, "viLock", c.lock);
    resolve(module, "viUnlock", c.unlock);
    resolve(module, "viGpibControlREN", c.gpibControlREN);
    resolve(module, "viUsbControlIn", c.usbControlIn);
    resolve(module, "viUsbControlOut", c.usbControlOut);
    return true;
}

struct Search {
    std::optional<SystemVisa> visa;
    std::string text;  // what was looked for, and why a file that exists was not taken
};

Search searchSystemFolder() {
    Search search;
    const std::wstring folder = systemFolder();
    const std::vector<std::wstring> names = fileNames();
    std::wstring looked;
    for (size_t i = 0; i < names.size(); ++i)
        looked += (i == 0 ? L"" : i + 1 == names.size() ? L" and " : L", ") + names[i];
    search.text = utf8(looked) + " in " + (folder.empty() ? "the system folder" : utf8(folder));
    if (folder.empty()) return search;
    for (const std::wstring& name : names) {
        const std::wstring path = folder + L"\\" + name;
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        // A copy of this library under the installed VISA's name would pass every call back
        // to itself.
        if (_wcsicmp(originalFileName(path).c_str(), kOwnFileName) == 0) {
            search.text += "; " + utf8(path) + " is a copy of this library, not an installed VISA";
            continue;
        }
        // By full path; its own dependencies come from the system folder only.
        HMODULE module = LoadLibraryExW(
            path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module) {
            search.text += "; " + utf8(path) + " could not be loaded";
            continue;
        }
        SystemVisa visa;
        visa.path = utf8(path);
        if (module == ownModule()) {
            search.text += "; " + visa.path + " is this library";
            FreeLibrary(module);
            continue;
        }
        if (!resolveAll(module, visa.calls)) {
            search.text += "; " + visa.path + " lacks a VISA entry point";
            FreeLibrary(module);
            continue;
        }
        // Loaded for the rest of the process: sessions of it may outlive any one caller.
        search.visa = std::move(visa);
        return search;
    }
    return search;
}

const Search& search() {
    static const Search result = searchSystemFolder();
    return result;
}

}  // namespace

const SystemVisa* systemVisa() {
    const Search& s = search();
    return s.visa ? &*s.visa : nullptr;
}

std::string systemVisaSearchText() {
    return search().text;
}

}  // namespace vantrelvisa
