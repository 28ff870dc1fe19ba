/*
 * Turns the program's path into a help request, and that request into a topic file that exists.
 * helpRequestFor yields "DIR/KestrovaHelp.chm::Kestrovahtml.htm", helpTopicFile maps it to
 * "DIR/KestrovaHelp/Kestrovahtml.htm", and locateHelpFile searches for that file.
 */
#include <filesystem>
#include <system_error>

#include "platform/InstallLayout.h"
#include "wizard/pages/HelpViewer.h"

namespace kestrova::ui {
namespace {

// Windows paths separate their folders with backslashes as well as slashes.
#ifdef _WIN32
constexpr bool kBackslashSeparates = true;
#else
constexpr bool kBackslashSeparates = false;
#endif

}  // namespace

std::string helpRequestFor(const std::string& programPath) {
    std::string path = programPath;
    // Scans down to index 1 only, so a leading separator is never cut: "/opt/k/kestrova" gives
    // "/opt/k", while "kestrova" stays whole.
    for (std::size_t i = path.size(); i-- > 1;) {
        if (path[i] == '/' || (kBackslashSeparates && path[i] == '\\')) {
            path.resize(i);
            break;
        }
    }
    return path + "/KestrovaHelp.chm::Kestrovahtml.htm";
}

std::string helpTopicFile(const std::string& request) {
    const auto separator = request.rfind("::");
    // Without "::", npos keeps the whole request, and the topic stays empty.
    std::string file = request.substr(0, separator);
    const std::string topic =
        separator == std::string::npos ? std::string() : request.substr(separator + 2);
    const std::string extension = ".chm";
    if (file.size() >= extension.size() &&
        file.compare(file.size() - extension.size(), extension.size(), extension) == 0) {
        file.resize(file.size() - extension.size());
    }
    return topic.empty() ? file : file + "/" + topic;
}

std::string locateHelpFile(const std::string& topicFile) {
    const std::filesystem::path topic(topicFile);
    // The help folder and the topic inside it, below the program's folder.
    const std::filesystem::path relative = topic.parent_path().filename() / topic.filename();
    std::error_code error;
    for (const auto& candidate :
         platform::dataSearchPaths(topic.parent_path().parent_path(), relative)) {
        // The error-code overload does not throw, so a candidate that cannot be checked counts as
        // absent. The first regular file wins.
        if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
    }
    return topicFile;
}

}  // namespace kestrova::ui
