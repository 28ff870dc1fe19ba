#include "wizard/pages/CommandLine.h"

#include <filesystem>

namespace kestrova::ui {

std::string firmwareFileArgument(const std::vector<std::string>& arguments,
                                 const std::string& currentDirectory) {
    for (const std::string& argument : arguments) {
        if (argument.empty()) continue;
        if (argument.size() == 2 && argument[0] == '/' &&
            (argument[1] == 'b' || argument[1] == 'B')) {
            continue;
        }
        std::filesystem::path path(argument);
        if (path.is_relative()) path = std::filesystem::path(currentDirectory) / path;
        return path.lexically_normal().string();
    }
    return {};
}

std::string argumentsText(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty()) text += ' ';
        if (argument.find_first_of(" \t\"") == std::string::npos) {
            text += argument;
            continue;
        }
        text += '"';
        for (const char c : argument) {
            text += c;
            if (c == '"') text += '"';
        }
        text += '"';
    }
    return text;
}

}  // namespace kestrova::ui
