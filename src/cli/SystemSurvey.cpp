/*
 * Gathers the machine facts that info reports besides the library itself. On Linux it tries to
 * load linux-gpib's library, looks for the usbtmc module and the /dev/usbtmc* nodes, and checks
 * each node for read and write access. It also checks the alias files and follows the libvisa.so
 * link, reading each path under a root so tests can supply a fake tree. On Windows only the alias
 * files named by the environment are checked.
 */
#include "cli/SystemSurvey.h"

#ifdef _WIN32
#include "platform/WideText.h"
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

namespace kestrova::cli {
namespace {

#ifdef _WIN32
// A folder named by the wide environment, or empty when the variable is unset or empty.
std::string folderFromEnvironment(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    // An unset and an empty variable both give an empty folder, and aliasFilePaths then leaves
    // that file out.
    return value && *value ? platform::utf8FromWide(value) : std::string();
}
#else
std::filesystem::path under(const std::filesystem::path& root, const std::string& path) {
    return root / std::filesystem::path(path).relative_path();
}

// linux-gpib's library, loaded by libvantrelvisa only when a GPIB resource is opened.
std::string loadableGpibLibrary() {
    // Loading tests what the dynamic loader would actually find; RTLD_LOCAL keeps its symbols out
    // of the global scope, and the handle is closed at once.
    void* handle = dlopen("libgpib.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return {};
    dlclose(handle);
    return "libgpib.so.0";
}

UsbtmcDevice checkDevice(const std::filesystem::path& node, const std::string& shownPath) {
    UsbtmcDevice device{shownPath, true, {}};
    // access tests with the real user and group ids whether the node may be both read and written.
    if (access(node.c_str(), R_OK | W_OK) == 0) return device;
    device.accessible = false;
    // EACCES gets advice; any other failure, such as ENOENT, is shown as the system's own text.
    device.problem = errno == EACCES ? "no read and write access: install the udev rule "
                                       "(60-kestrova-usbtmc.rules) or join the group that owns it"
                                     : std::strerror(errno);
    return device;
}
#endif

}  // namespace

#ifdef _WIN32
std::vector<std::string> aliasFilePaths() {
    std::vector<std::string> files;
    for (const wchar_t* variable : {L"APPDATA", L"ProgramData"}) {
        const std::string folder = folderFromEnvironment(variable);
        if (!folder.empty()) files.push_back(folder + "\\vantrelvisa\\aliases");
    }
    return files;
}
#else
std::vector<std::string> aliasFilePaths() {
    std::vector<std::string> files;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // XDG_CONFIG_HOME wins when set and nonempty; HOME is used only otherwise, and with neither
    // set only the system file is listed.
    if (config && config[0] != '\0') {
        files.push_back(std::string(config) + "/vantrelvisa/aliases");
    } else if (home && home[0] != '\0') {
        files.push_back(std::string(home) + "/.config/vantrelvisa/aliases");
    }
    // The system-wide file is always listed, and always last.
    files.emplace_back("/etc/vantrelvisa/aliases");
    return files;
}
#endif

#ifdef _WIN32
// On Windows USB and GPIB go to the installed VISA, which info learns from the library itself:
// only the alias files are looked at here. They are named by drive letters, so they are
// checked where they are, not under root.
SystemSurvey surveySystem(const std::filesystem::path&) {
    SystemSurvey survey;
    std::error_code error;
    for (const auto& path : aliasFilePaths()) {
        const auto file = platform::pathFromUtf8(path);
        // error is overwritten by each call; a failed test just counts as absent or unreadable.
        const bool exists = std::filesystem::exists(file, error);
        // Readable means it is a regular file that opens for reading.
        const bool readable = exists && std::filesystem::is_regular_file(file, error) &&
                              std::ifstream(file).is_open();
        survey.aliasFiles.push_back({path, exists, readable});
    }
    return survey;
}
#else
SystemSurvey surveySystem(const std::filesystem::path& root) {
    SystemSurvey survey;
    // Unlike every other check here, this asks the real dynamic loader and ignores root.
    survey.gpibLibrary = loadableGpibLibrary();

    std::error_code error;
    // The kernel shows each loaded module as a folder under /sys/module.
    survey.usbtmcDriverLoaded =
        std::filesystem::is_directory(under(root, "/sys/module/usbtmc"), error);

    std::vector<std::string> names;
    // If /dev cannot be opened, this form yields an end iterator and the loop body never runs.
    for (const auto& entry : std::filesystem::directory_iterator(under(root, "/dev"), error)) {
        const std::string name = entry.path().filename().string();
        // rfind at position 0 is a prefix test, matching usbtmc0, usbtmc1 and so on.
        if (name.rfind("usbtmc", 0) == 0) names.push_back(name);
    }
    // Sorting is by text, so usbtmc10 comes before usbtmc2.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        // The node is tested under root but reported by its real /dev path.
        survey.usbtmcDevices.push_back(checkDevice(under(root, "/dev/" + name), "/dev/" + name));
    }

    for (const auto& path : aliasFilePaths()) {
        const auto file = under(root, path);
        const bool exists = std::filesystem::exists(file, error);
        // Readability is asked only when the file exists; access with R_OK tests it for this user.
        survey.aliasFiles.push_back({path, exists, exists && access(file.c_str(), R_OK) == 0});
    }
    survey.machineVisa = findMachineVisa(root, machineVisaLink());
    return survey;
}
#endif

}  // namespace kestrova::cli
