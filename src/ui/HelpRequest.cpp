/*
 * Builds the help request for the program's folder, and turns such a request into the path of its
 * topic file.
 */
#include "ui/HelpViewer.h"

namespace kestrova::ui {

std::string helpRequestFor(const std::string& programPath) {
    std::string path = programPath;
    // Scans back for the last slash past index 0 and cuts there, so a path with no such slash
    // stays whole.
    for (std::size_t i = path.size(); i-- > 1;) {
        if (path[i] == '/') {
            path.resize(i);
            break;
        }
    }
    return path + "/KestrovaHelp.chm::Kestrovahtml.htm";
}

std::string helpTopicFile(const std::string& request) {
    const auto separator = request.rfind("::");
    std::string file = request.substr(0, separator);
    const std::string topic =
        separator == std::string::npos ? std::string() : request.substr(separator + 2);
    const std::string extension = ".chm";
    if (file.size() >= extension.size() &&
        file.compare(file.size() - extension.size(), extension.size(), extension) == 0) {
        file.resize(file.size() - extension.size());
    }
    // For "/opt/k/KestrovaHelp.chm::Kestrovahtml.htm" this gives
    // "/opt/k/KestrovaHelp/Kestrovahtml.htm"; without "::", substr(0, npos) keeps the whole
    // request and the topic stays empty.
    return topic.empty() ? file : file + "/" + topic;
}

}  // namespace kestrova::ui
