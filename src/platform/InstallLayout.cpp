#include "platform/InstallLayout.h"

#include <unistd.h>

#include <array>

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
    return {folder / relativePath, (folder / installedFolder / relativePath).lexically_normal()};
}

}  // namespace

std::filesystem::path programFolder() {
    std::array<char, 4096> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return {};
    return std::filesystem::path(std::string(path.data(), static_cast<size_t>(length)))
        .parent_path();
}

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
