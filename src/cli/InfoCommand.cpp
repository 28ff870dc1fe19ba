#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ConsoleMessageBoxes.h"
#include "cli/InfoReport.h"
#include "cli/SystemSurvey.h"
#include "history/HistoryPath.h"
#include "io/VisaEntryPoints.h"
#include "io/VisaLibrary.h"
#include "platform/InstallLayout.h"
#include "platform/WideText.h"

namespace kestrova::cli {
namespace {

// Attributes of the resource manager that name the library (published VISA values).
constexpr io::ViAttr kAttrManufacturerName = 0xBFFF0174u;
constexpr io::ViAttr kAttrImplementationVersion = 0x3FFF0003u;
constexpr io::ViAttr kAttrVisaStandardVersion = 0x3FFF0170u;
// Our library's own: the VISA installed on the machine that it passes GPIB and USB to.
constexpr io::ViAttr kAttrInstalledVisa = 0xBFFF8004u;

// VISA versions: major in bits 31-20, minor in 19-8, sub-minor in 7-0.
std::string versionText(io::ViUInt32 version) {
    return std::to_string(version >> 20) + "." + std::to_string((version >> 8) & 0xFFFu) + "." +
           std::to_string(version & 0xFFu);
}

std::vector<std::string> findResources(const io::VisaEntryPoints& visa, io::ViSession manager,
                                       const char* expression) {
    std::vector<std::string> found;
    io::ViFindList list = 0;
    io::ViUInt32 count = 0;
    char description[256] = {};
    if (visa.viFindRsrc(manager, expression, &list, &count, description) < 0) return found;
    // Bounded by the count the library gave, and by a sane limit on that.
    for (io::ViUInt32 i = 0; i < count && i < 1000; ++i) {
        if (i > 0 && visa.viFindNext(list, description) < 0) break;
        description[sizeof description - 1] = '\0';
        found.emplace_back(description);
    }
    visa.viClose(list);
    return found;
}

// The folders the module loader tries for the library, in its order (the loader's last
// resort, the system's own search, is named in words).
std::vector<std::string> searchedFolders() {
    std::vector<std::string> folders;
    for (const auto& candidate : platform::librarySearchPaths(platform::programFolder(), "x")) {
        folders.push_back(platform::utf8FromPath(candidate.parent_path().lexically_normal()));
    }
#ifdef _WIN32
    folders.emplace_back("System32 (never the current folder or PATH)");
#else
    folders.emplace_back("the system's library path");
#endif
    return folders;
}

VisaReport inspectVisaLibrary() {
    VisaReport report;
    io::unloadBackEnd();
    report.status = io::loadBackEnd();
    report.flavour = io::visaFlavour();
    report.file = io::loadedLibraryFile();
    report.searchedFolders = searchedFolders();
    const io::VisaEntryPoints* visa = io::loadedVisa();
    const io::ViSession manager = io::resourceManager();
    if (report.status == 0 && visa && manager != 0) {
        char text[256] = {};
        if (visa->viGetAttribute(manager, kAttrManufacturerName, text) >= 0) {
            text[sizeof text - 1] = '\0';
            report.manufacturer = text;
        }
        io::ViUInt32 version = 0;
        if (visa->viGetAttribute(manager, kAttrImplementationVersion, &version) >= 0) {
            report.implementationVersion = versionText(version);
        }
        if (visa->viGetAttribute(manager, kAttrVisaStandardVersion, &version) >= 0) {
            report.visaStandardVersion = versionText(version);
        }
        if (kThisPlatform == InfoPlatform::Windows) {
            // Our library passes GPIB and USB on; a generic one serves them itself.
            if (report.flavour != 1) {
                report.gpibUsbLibrary = report.file;
            } else if (visa->viGetAttribute(manager, kAttrInstalledVisa, text) >= 0) {
                text[sizeof text - 1] = '\0';
                report.gpibUsbLibrary = text;
            }
        }
        // On Windows USB instruments are there only through an installed VISA.
        if (kThisPlatform == InfoPlatform::Linux || !report.gpibUsbLibrary.empty()) {
            report.usbInstruments = findResources(*visa, manager, "USB?*INSTR");
        }
    }
    io::unloadBackEnd();
    return report;
}

}  // namespace

void addInfoCommand(CLI::App& app, int& exitCode) {
    auto* command = app.add_subcommand(
        "info", "show the VISA library the engine would load and what USB and GPIB need");
    auto json = std::make_shared<bool>(false);
    command->add_flag("--json", *json, "print one JSON object");
    command->callback([&exitCode, json] {
        InfoFacts facts;
        facts.visa = inspectVisaLibrary();
        facts.survey = surveySystem();
        facts.historyFile = history::historyFilePath();
        if (*json) {
            printJson(std::cout, infoJson(facts));
        } else {
            printInfo(std::cout, facts);
        }
        exitCode = 0;
    });
}

}  // namespace kestrova::cli
