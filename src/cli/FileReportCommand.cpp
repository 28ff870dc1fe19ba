/*
 * Adds the `inspect` subcommand, which puts a firmware file through the same steps the wizard's
 * file page uses and reports the outcome. `inspect` opens the file, reads its header, validates
 * the header against the model list the reader returned and then validates the image, stopping at
 * the first step that fails. Dialog messages go to standard error through ConsoleMessageBoxes. The
 * callback asks noteCompleteness only about an accepted file, then prints either one JSON object
 * or a plain header and image report followed by the verdict. The exit status is 0 accepted, 2
 * rejected, or kExitCannotOpen when the file cannot be opened.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/CompletenessNote.h"
#include "cli/ConsoleMessageBoxes.h"
#include "cli/FirmwareHeaderJson.h"
#include "cli/ImageReportJson.h"
#include "cli/OutputLevel.h"
#include "firmware/FileDigest.h"
#include "firmware/FirmwareHeaderReader.h"
#include "firmware/FirmwareValidation.h"
#include "firmware/ImageFile.h"
#include "firmware/TextReader.h"

namespace kestrova::cli {
namespace {

// The same values as kExitUpdated and kExitFileRejected; here they mean the file passed or failed
// its checks.
constexpr int kExitAccepted = 0;
constexpr int kExitRejected = 2;

// Puts ", " before every item once the text is non-empty: {"A","B"} gives "A, B" and an empty list
// gives "". A leading empty item adds no separator, so {"", "B"} gives "B".
std::string joined(const std::vector<std::string>& list) {
    std::string text;
    for (const auto& item : list) text += (text.empty() ? "" : ", ") + item;
    return text;
}

void printHeader(std::ostream& out, const std::string& filePath, const FirmwareHeader& header) {
    // The rows print in this fixed order, with list fields joined by commas rather than shown as
    // arrays.
    const std::pair<const char*, std::string> rows[] = {
        {"file", filePath},
        {"headerlength", std::to_string(header.headerlength)},
        {"models", joined(header.models)},
        {"imagerev", header.imagerev},
        {"utilityrev", header.utilityrev},
        {"updatemethod", header.updatemethod},
        {"imagetype", header.imagetype},
        {"supportedio", header.supportedio},
        {"updatedescription", header.updatedescription},
        {"revsBelow", header.revsBelow},
        {"revsAbove", header.revsAbove},
        {"excludedRevs", joined(header.excludedRevs)},
        {"rangeLows", joined(header.rangeLows)},
        {"rangeHighs", joined(header.rangeHighs)},
        {"maxblocksize", header.maxblocksize},
        {"imageaddress", header.imageaddress},
        {"imagesize", header.imagesize},
        {"imagechecksum", header.imagechecksum},
    };
    for (const auto& [name, value] : rows) {
        // Pads every name to the same width so the values line up: "file" (4 characters) gets ":"
        // and 15 spaces, which makes 20 characters before its value. The longest name,
        // "updatedescription", has 17 characters, so 19 minus the length never goes below zero.
        out << name << ":" << std::string(19 - std::string(name).size(), ' ') << value << "\n";
    }
}

// What inspect found beyond the header: the image check, once the header was accepted.
struct ImageFindings {
    // Set only once the header has passed validation. report and sha256 mean nothing while it is
    // false.
    bool checked = false;
    ImageReport report;
    std::string sha256;
};

// Opens, reads and validates the file as the file selection page does after the user has
// chosen it, then checks its image. header keeps what the reader filled, also when the file
// is rejected.
int inspect(const std::string& filePath, FirmwareHeader& header, ImageFindings& image,
            platform::MessageBoxes& boxes) {
    FirmwareImage file;
    if (!file.open(filePath)) {
        boxes.show({"Cannot open the firmware file \"" + filePath + "\".", "Error",
                    platform::Buttons::Ok, platform::Icon::Exclamation,
                    platform::Owner::FileSelectionPage});
        return kExitCannotOpen;
    }
    std::vector<std::string> modelList;
    // A header that cannot be read or fails validation rejects the file before the image is looked
    // at, which leaves image.checked false.
    if (!file.readHeader(header, modelList, boxes)) return kExitRejected;
    if (!validateFirmwareHeader(header, modelList.size(), boxes)) return kExitRejected;
    // Set before the image check, so the image report is printed even when the image fails.
    image.checked = true;
    const bool passed = validateFirmwareImage(file, header, boxes);
    // The report and the digest are taken whether or not the image passed.
    image.report = file.report();
    image.sha256 = file.sha256();
    return passed ? kExitAccepted : kExitRejected;
}

}  // namespace

void addInspectCommand(CLI::App& app, int& exitCode) {
    auto* command = app.add_subcommand(
        "inspect",
        "read and check a firmware file (.xs) the way the wizard's file page does: its header, "
        "then its image of S-records");
    // Shared pointers keep the option targets alive after this function returns, because CLI11
    // fills them and runs the callback later, during parsing.
    auto filePath = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    command->add_option("FILE", *filePath, "firmware update file")->required();
    command->add_flag("--json", *json,
                      "print one JSON object with the outcome, the header and the image");
    // exitCode is captured by reference, so the caller's variable must outlive the parse.
    command->callback([&exitCode, filePath, json] {
        ConsoleMessageBoxes boxes(std::cerr);
        FirmwareHeader header;
        ImageFindings image;
        exitCode = inspect(*filePath, header, image, boxes);
        // Completeness is only checked for an accepted file. A rejected or unopened file reports
        // completenessProven as true, and noteCompleteness is not called for it.
        const bool proven =
            exitCode != kExitAccepted || noteCompleteness(notices(std::cerr), header, "");
        if (*json) {
            printJson(std::cout,
                      {{"accepted", exitCode == kExitAccepted},
                       {"filePath", *filePath},
                       {"messages", boxes.toJson()},
                       {"header", firmwareHeaderToJson(header)},
                       {"completenessProven", proven},
                       {"image", image.checked ? imageReportToJson(image.report, image.sha256)
                                               : nlohmann::json(nullptr)}});
        } else if (image.checked) {
            // Quiet mode leaves out the header and the image report, but the verdict line is still
            // printed.
            if (!quiet()) {
                printHeader(std::cout, *filePath, header);
                printImageReport(std::cout, image.report, image.sha256);
            }
            std::cout << (exitCode == kExitAccepted ? "accepted\n" : "rejected\n");
        } else {
            // With no image check, the file was either rejected at its header (2) or not opened
            // (kExitCannotOpen).
            std::cout << (exitCode == kExitRejected ? "rejected\n" : "not opened\n");
        }
    });
}

}  // namespace kestrova::cli
