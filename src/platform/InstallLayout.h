#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::platform {

// The folder of the running program; empty when the system does not tell.
std::filesystem::path programFolder();

// Where the programs look for their library and data files, relative to their own folder:
// beside the program first (the build tree, a portable folder), then the installed layout
// (bin/ next to lib/<multiarch>/ and share/kestrova/, as the build's install folders place
// them). Candidates are full paths, in the order they are tried; an empty program folder
// gives none.
std::vector<std::filesystem::path> librarySearchPaths(const std::filesystem::path& programFolder,
                                                      const std::string& fileName);
std::vector<std::filesystem::path> dataSearchPaths(const std::filesystem::path& programFolder,
                                                   const std::filesystem::path& relativePath);

// The installed folders relative to the programs' folder, e.g. "../lib/x86_64-linux-gnu"
// and "../share/kestrova".
const char* installedLibraryFolder();
const char* installedDataFolder();

}  // namespace kestrova::platform
