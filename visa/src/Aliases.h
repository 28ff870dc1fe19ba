#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ResourceName.h"

namespace vantrelvisa {

// Alias files, one `alias = resource name` per line; blank lines and lines starting with
// '#' are skipped. Alias names are compared without regard to case. The files are read in
// order and the first one that defines an alias wins, so a user's file overrides the
// system-wide one.
struct AliasMatch {
    std::string resource;
    std::filesystem::path file;  // where the alias was found
};
std::optional<AliasMatch> lookUpAlias(std::string_view alias,
                                      const std::vector<std::filesystem::path>& files);

// $XDG_CONFIG_HOME/vantrelvisa/aliases (or ~/.config/vantrelvisa/aliases), then
// /etc/vantrelvisa/aliases. On Windows %APPDATA%\vantrelvisa\aliases, then
// %ProgramData%\vantrelvisa\aliases.
std::vector<std::filesystem::path> defaultAliasFiles();

// Parses `text` as a resource name, first trying it as an alias when it has no "::".
// `alias` receives the alias that was expanded, or is left empty. Starts a new open by
// clearing the previous failure detail; records one when an alias is unknown or maps to a
// name that does not parse.
ViStatus parseResourceOrAlias(std::string_view text, ResourceName& out, std::string& alias,
                              const std::vector<std::filesystem::path>& files);
ViStatus parseResourceOrAlias(std::string_view text, ResourceName& out, std::string& alias);

}  // namespace vantrelvisa
