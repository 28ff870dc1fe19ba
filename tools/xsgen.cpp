// kestrova-xsgen: writes a firmware update file (.xs) that the header reader accepts, with
// an image of pseudo-random bytes as S-records. The same options and seed give the same file.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "XsFile.h"
#include "platform/Terminal.h"
#include "version/ProgramCommandLine.h"

namespace {

// Splits at the first '=', so the value may hold more: "a=b=c" gives key "a" and value "b=c". An
// empty key is refused; an empty value is allowed.
bool splitKeyValue(const std::string& text, std::string& key, std::string& value) {
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    key = text.substr(0, equals);
    value = text.substr(equals + 1);
    return true;
}

// The header reader takes a line in pieces of at most 99 characters, LF included, and counts
// every piece as a header line; a line end inside a value starts a line of its own. Either
// would make the headerlength count wrong and the file would silently not be what it claims.
constexpr std::size_t kLongestHeaderLine = 98;

// Measures each comment and key line as it will be written, without its line end, and returns the
// first fault, or an empty string when all fit. 98 characters plus LF make the 99 the reader
// takes.
std::string headerLineFault(const kestrova::xsgen::XsFileLayout& layout) {
    std::vector<std::string> lines = layout.comments;
    for (const auto& [key, value] : layout.fields) lines.push_back("%" + key + "=" + value);
    for (const auto& line : lines) {
        if (line.find_first_of("\r\n") != std::string::npos) {
            return "header line holds a line end: " + line;
        }
        if (line.size() > kLongestHeaderLine) {
            return "header line longer than " + std::to_string(kLongestHeaderLine) +
                   " characters: " + line;
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrova::xsgen;
    CLI::App app{kestrova::version::describeProgram(
        "kestrova-xsgen", "write a firmware update file (.xs) with a generated image")};
    kestrova::version::addVersionFlag(app, "kestrova-xsgen");
    std::string output;
    std::string method = "tarvik";
    std::string imagetype = "instrumentimage";
    std::size_t bytes = 8192;
    std::uint32_t seed = 1;
    std::size_t recordBytes = 32;
    std::vector<std::string> models;
    std::string imagerev;
    std::string imageaddress;
    std::vector<std::string> sets;
    std::vector<std::string> adds;
    std::vector<std::string> omits;
    std::vector<std::string> comments;
    bool crlf = false;

    app.add_option("-o,--output", output, "file to write (standard output when absent)");
    app.add_option("--method", method, "updatemethod: durnel, durnelRamBased, tarvik, pelvorandrim")
        ->capture_default_str();
    app.add_option("--imagetype", imagetype, "imagetype: instrumentimage or updateimage")
        ->capture_default_str();
    app.add_option("--bytes", bytes, "data bytes of the image")->capture_default_str();
    app.add_option("--seed", seed, "seed of the image bytes")->capture_default_str();
    // The same 1 to 250 range that makeImage clamps to, so an out-of-range value is refused rather
    // than silently changed.
    app.add_option("--record-bytes", recordBytes, "data bytes per S3 record")
        ->check(CLI::Range(1, 250))
        ->capture_default_str();
    app.add_option("--model", models, "model line(s), replacing VX2040 and VX2060");
    app.add_option("--imagerev", imagerev, "imagerev field and S0 record text (A.02.00)");
    app.add_option("--imageaddress", imageaddress,
                   "hexadecimal address of the first record (00100000)")
        ->check([](const std::string& text) {
            return text.empty() || text.size() > 8 ||
                           text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos
                       ? std::string("must be 1 to 8 hexadecimal digits")
                       : std::string();
        });
    app.add_option("--set", sets, "KEY=VALUE: set a header field (replaces, else appends)");
    app.add_option("--add", adds, "KEY=VALUE: append one more header line");
    app.add_option("--omit", omits, "KEY: leave every line of this key out");
    app.add_option("--comment", comments, "a header line that is not a key line");
    app.add_flag("--crlf", crlf, "CR LF line ends");
    // A value here is an exit code: parsing has ended the run, so main returns it.
    if (const auto done = kestrova::version::parseCommandLine(app, argc, argv)) return *done;

    // Options are applied in a fixed order: models, imagerev, imageaddress, --set, --add, then
    // --omit. So --omit removes lines that any earlier step wrote, and --add lines come after
    // every other field.
    XsFileLayout layout = defaultLayout(method, imagetype, bytes);
    layout.seed = seed;
    layout.recordBytes = recordBytes;
    layout.crlf = crlf;
    layout.comments = comments;
    if (!models.empty()) {
        // All default model lines are removed, and the given ones are appended after the remaining
        // default fields.
        removeField(layout, "model");
        for (const auto& model : models) layout.fields.emplace_back("model", model);
    }
    if (!imagerev.empty()) {
        // The revision text feeds both the S0 record and the imagerev field.
        layout.imageRevision = imagerev;
        setField(layout, "imagerev", imagerev);
    }
    if (!imageaddress.empty()) {
        // The field keeps the digits as typed, while the records use the parsed value: "1000"
        // becomes 0x1000.
        layout.imageAddress = static_cast<std::uint32_t>(std::stoul(imageaddress, nullptr, 16));
        setField(layout, "imageaddress", imageaddress);
    }
    std::string key, value;
    // --set goes through setField, so it replaces the first line of a key or appends one; two
    // --set options for one key leave the last value.
    for (const auto& text : sets) {
        if (!splitKeyValue(text, key, value)) {
            std::cerr << "--set needs KEY=VALUE: " << text << "\n";
            return kestrova::version::kExitUsage;
        }
        setField(layout, key, value);
    }
    for (const auto& text : adds) {
        if (!splitKeyValue(text, key, value)) {
            std::cerr << "--add needs KEY=VALUE: " << text << "\n";
            return kestrova::version::kExitUsage;
        }
        layout.fields.emplace_back(key, value);
    }
    for (const auto& omitted : omits) removeField(layout, omitted);
    // Checked after every edit, so lines from every option are measured.
    if (const std::string fault = headerLineFault(layout); !fault.empty()) {
        std::cerr << fault << "\n";
        return kestrova::version::kExitUsage;
    }

    const std::string text = makeXsFile(layout);
    if (output.empty()) {
        kestrova::platform::binaryStandardOutput();
        std::fwrite(text.data(), 1, text.size(), stdout);
        // A failed flush of standard output makes the exit status 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::ofstream file(output, std::ios::binary);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer first, so a failed write shows in the stream state tested next.
    file.close();
    if (!file) {
        std::cerr << "cannot write " << output << "\n";
        return 1;
    }
    return 0;
}
