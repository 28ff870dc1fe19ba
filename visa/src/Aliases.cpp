/*
 * Turns the text a caller opens into a parsed ResourceName, expanding aliases on the way. Text
 * containing "::" is parsed directly. Otherwise the trimmed text is looked up in the alias files
 * in order, and the first file that defines it wins. If no file defines it, the text is parsed as
 * it stands, and a VI_ERROR_RSRC_NFOUND result falls back to the installed system VISA's own alias
 * expansion. The `alias` out-parameter receives the trimmed text only when an expansion was used,
 * and a failure detail is recorded when nothing resolves.
 */
#include "Aliases.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

#include "FailureDetail.h"
#include "SystemVisa.h"
#include "TextCase.h"

namespace vantrelvisa {
namespace {

// Each character is cast to unsigned char before std::isspace, because passing a negative char
// value to it is undefined.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A missing or unreadable file yields no lines and so std::nullopt. Key and value are both trimmed
// and split at the first '=', so a value may itself contain '='. For example, the line "  Scope =
// GPIB0::5::INSTR " matches alias "scope" and yields "GPIB0::5::INSTR". The first matching line in
// a file wins.
std::optional<std::string> lookUpInFile(std::string_view alias, const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::string_view text = trim(line);
        if (text.empty() || text.front() == '#') continue;
        size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        if (equalsIgnoringCase(trim(text.substr(0, equals)), alias))
            return std::string(trim(text.substr(equals + 1)));
    }
    return std::nullopt;
}

// Joins the paths for the error message: two files give "a or b", and an empty list gives an empty
// string.
std::string fileList(const std::vector<std::filesystem::path>& files) {
    std::string list;
    for (const auto& file : files) list += (list.empty() ? "" : " or ") + file.string();
    return list;
}

// The text in double quotes. Built by appending: GCC 12 at -O3 cannot prove the buffers of
// a literal + temporary string apart (-Wrestrict).
std::string quoted(std::string_view text) {
    std::string result = "\"";
    result.append(text);
    result += '"';
    return result;
}

}  // namespace

std::optional<AliasMatch> lookUpAlias(std::string_view alias,
                                      const std::vector<std::filesystem::path>& files) {
    alias = trim(alias);
    // An empty or all-blank alias returns before any file is opened.
    if (alias.empty()) return std::nullopt;
    for (const auto& file : files)
        if (auto resource = lookUpInFile(alias, file)) return AliasMatch{*resource, file};
    return std::nullopt;
}

#ifdef _WIN32
// The user's roaming application data, then the machine's: the places Windows programs keep
// per-user and machine-wide settings (read as wide text: the folders may be non-ASCII).
std::vector<std::filesystem::path> defaultAliasFiles() {
    std::vector<std::filesystem::path> files;
    for (const wchar_t* variable : {L"APPDATA", L"ProgramData"}) {
        const wchar_t* folder = _wgetenv(variable);
        if (folder && *folder)
            files.push_back(std::filesystem::path(folder) / "vantrelvisa" / "aliases");
    }
    return files;
}
#else
// The per-user file comes before the system-wide one, so a user's alias overrides /etc. When
// neither XDG_CONFIG_HOME nor HOME is set, only /etc is searched.
std::vector<std::filesystem::path> defaultAliasFiles() {
    std::vector<std::filesystem::path> files;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (configHome && *configHome)
        files.push_back(std::filesystem::path(configHome) / "vantrelvisa" / "aliases");
    else if (home && *home)
        files.push_back(std::filesystem::path(home) / ".config" / "vantrelvisa" / "aliases");
    files.emplace_back("/etc/vantrelvisa/aliases");
    return files;
}
#endif

ViStatus parseResourceOrAlias(std::string_view text, ResourceName& out, std::string& alias,
                              const std::vector<std::filesystem::path>& files) {
    clearFailureDetail();
    alias.clear();
    // Any text with "::" skips alias lookup entirely, so an alias name containing "::" can never
    // be used.
    if (text.find("::") != std::string_view::npos) return parseResourceName(text, out);
    auto match = lookUpAlias(text, files);
    if (!match) {
        ViStatus status = parseResourceName(text, out);
        // An alias of the VISA installed on the machine, kept with its own tools.
        const SystemVisa* visa = systemVisa();
        // The system VISA is asked only when parsing the plain text reported VI_ERROR_RSRC_NFOUND.
        // Any other parse status is returned as is.
        const std::string expanded = status == VI_ERROR_RSRC_NFOUND && visa
                                         ? expandOnSystemVisa(*visa, std::string(trim(text)))
                                         : std::string();
        if (!expanded.empty() && parseResourceName(expanded, out) == VI_SUCCESS) {
            alias = trim(text);
            return VI_SUCCESS;
        }
        // Only the not-found case gets a detail here, and it lists every alias file that was
        // searched.
        if (status == VI_ERROR_RSRC_NFOUND)
            recordFailureDetail(status, quoted(trim(text)) +
                                            " is neither a resource name nor an alias in " +
                                            fileList(files) + ".");
        return status;
    }
    // `alias` is set before the expansion is parsed, so it stays set even when the mapped name
    // turns out to be invalid.
    alias = trim(text);
    ViStatus status = parseResourceName(match->resource, out);
    if (status != VI_SUCCESS)
        recordFailureDetail(status, "The alias \"" + alias + "\" in " + match->file.string() +
                                        " stands for \"" + match->resource +
                                        "\", which is not a valid resource name.");
    return status;
}

ViStatus parseResourceOrAlias(std::string_view text, ResourceName& out, std::string& alias) {
    return parseResourceOrAlias(text, out, alias, defaultAliasFiles());
}

}  // namespace vantrelvisa
