/*
 * Finds the running program's folder and builds the candidate paths for its library and data
 * files. Each file is tried beside the program first, then under the install folders the build
 * sets relative to it. Both search functions share searchPaths and differ only in which install
 * folder they add.
 */
#include "platform/InstallLayout.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <array>
#include <string>

// The build passes the install folders relative to the programs' folder.
#ifndef KESTROVA_LIBDIR_FROM_BINDIR
#define KESTROVA_LIBDIR_FROM_BINDIR "../lib"
#endif
#ifndef KESTROVA_DATADIR_FROM_BINDIR
#define KESTROVA_DATADIR_FROM_BINDIR "../share/kestrova"
#endif

namespace kestrova::platform {
namespace {

std::vector<std::filesystem::path> searchPaths(const std::filesystem::path& folder,
                                               const std::filesystem::path& relativePath,
                                               const char* installedFolder) {
    if (folder.empty()) return {};
    // lexically_normal folds the ".." away without touching the disk: folder /opt/k/bin, file
    // libx.so and "../lib" give /opt/k/bin/libx.so, then /opt/k/lib/libx.so.
    return {folder / relativePath, (folder / installedFolder / relativePath).lexically_normal()};
}

}  // namespace

#ifdef _WIN32
std::filesystem::path programFolder() {
    // 32768 wide characters covers the longest extended-length path; a result that fills the
    // buffer means it was cut short, so the folder is reported as unknown.
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    return std::filesystem::path(path).parent_path();
}
#else
std::filesystem::path programFolder() {
    std::array<char, 4096> path{};
    // readlink adds no terminator, so the returned length builds the string; one byte of the
    // buffer is kept free.
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return {};
    return std::filesystem::path(std::string(path.data(), static_cast<size_t>(length)))
        .parent_path();
}
#endif

std::vector<std::filesystem::path> librarySearchPaths(const std::filesystem::path& folder,
                                                      const std::string& fileName) {
    return searchPaths(folder, fileName, installedLibraryFolder());
}

std::vector<std::filesystem::path> dataSearchPaths(const std::filesystem::path& folder,
                                                   const std::filesystem::path& relativePath) {
    return searchPaths(folder, relativePath, installedDataFolder());
}

const char* installedLibraryFolder() {
    return KESTROVA_LIBDIR_FROM_BINDIR;
}

const char* installedDataFolder() {
    return KESTROVA_DATADIR_FROM_BINDIR;
}

}  // namespace kestrova::platform
