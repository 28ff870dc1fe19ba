/*
 * Loads DLLs with LoadLibraryExW under search flags that keep the current directory and PATH out
 * of the lookup, and wraps each HMODULE in a module that frees it once. A bare name first tries
 * the program-relative candidates by full path, then the restricted name search. A name with a
 * folder is made absolute first.
 */
#include <windows.h>

#include <string>

#include "platform/InstallLayout.h"
#include "platform/ModuleLoader.h"
#include "platform/WideText.h"

namespace kestrova::platform {
namespace {

// A DLL loaded by full path takes its own dependencies from its folder and System32 only.
constexpr DWORD kByPathFlags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
// A bare name is looked for in the program's folder and System32, never in the current
// directory or PATH.
constexpr DWORD kByNameFlags = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

class WindowsModule final : public Module {
  public:
    explicit WindowsModule(HMODULE handle) : handle_(handle) {}
    ~WindowsModule() override { release(); }
    WindowsModule(const WindowsModule&) = delete;
    WindowsModule& operator=(const WindowsModule&) = delete;

    void* resolve(const char* name) override {
        return handle_ ? reinterpret_cast<void*>(GetProcAddress(handle_, name)) : nullptr;
    }

    bool release() override {
        if (!handle_) return true;
        const bool freed = FreeLibrary(handle_) != 0;
        handle_ = nullptr;
        return freed;
    }

    std::string path() const override {
        if (!handle_) return {};
        std::wstring path(32768, L'\0');
        const DWORD length =
            GetModuleFileNameW(handle_, path.data(), static_cast<DWORD>(path.size()));
        // A length equal to the buffer means the name was cut short; the path is then reported as
        // unknown.
        if (length == 0 || length >= path.size()) return {};
        path.resize(length);
        return utf8FromWide(path);
    }

  private:
    HMODULE handle_;
};

bool hasFolder(const std::string& fileName) {
    // A colon counts as a folder, so a drive-relative name such as C:x.dll goes down the path
    // branch.
    return fileName.find_first_of("/\\:") != std::string::npos;
}

}  // namespace

SystemModuleLoader::SystemModuleLoader() : programFolder_(programFolder()) {}

SystemModuleLoader::SystemModuleLoader(std::filesystem::path folder)
    : programFolder_(std::move(folder)) {}

std::unique_ptr<Module> SystemModuleLoader::load(const std::string& fileName) {
    HMODULE handle = nullptr;
    if (!hasFolder(fileName)) {
        for (const auto& candidate : librarySearchPaths(programFolder_, fileName)) {
            handle = LoadLibraryExW(candidate.wstring().c_str(), nullptr, kByPathFlags);
            if (handle) break;
        }
        if (!handle) {
            handle = LoadLibraryExW(wideFromUtf8(fileName).c_str(), nullptr, kByNameFlags);
        }
    } else {
        std::error_code error;
        // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR needs a fully qualified path, so a relative name is
        // resolved against the current directory first; if that fails nothing is loaded.
        const auto full = std::filesystem::absolute(pathFromUtf8(fileName), error);
        if (!error) handle = LoadLibraryExW(full.wstring().c_str(), nullptr, kByPathFlags);
    }
    if (!handle) return nullptr;
    return std::make_unique<WindowsModule>(handle);
}

}  // namespace kestrova::platform
