/*
 * Turns the program's arguments into the firmware file to open and into one quoted text for the
 * bypass check.
 */
#include "wizard/pages/CommandLine.h"

#include <filesystem>

#include "platform/WideText.h"

namespace kestrova::ui {

std::string firmwareFileArgument(const std::vector<std::string>& arguments,
                                 const std::string& currentDirectory) {
    for (const std::string& argument : arguments) {
        // Empty arguments name no file and are skipped.
        if (argument.empty()) continue;
        // Only "/b" and "/B" exactly are skipped; "/bx" would be taken as a file.
        if (argument.size() == 2 && argument[0] == '/' &&
            (argument[1] == 'b' || argument[1] == 'B')) {
            continue;
        }
        // The words are UTF-8 whatever the system's narrow code page: converted as such, a
        // name like "Prüfung.xs" comes back as it went in.
        std::filesystem::path path = platform::pathFromUtf8(argument);
        // For example "fw/a.xs" in "/home/u" becomes "/home/u/fw/a.xs"; lexically_normal then
        // removes "." and ".." parts.
        if (path.is_relative()) path = platform::pathFromUtf8(currentDirectory) / path;
        return platform::utf8FromPath(path.lexically_normal());
    }
    return {};
}

std::string argumentsText(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty()) text += ' ';
        // Worked case: the argument say "hi" becomes "say ""hi""", one word with its inner quotes
        // doubled.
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
