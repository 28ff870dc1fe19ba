#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ConsoleMessageBoxes.h"
#include "cli/HistoryPath.h"
#include "cli/SystemSurvey.h"
#include "io/VisaEntryPoints.h"
#include "io/VisaLibrary.h"
#include "version/Version.h"

namespace kestrova::cli {
namespace {

// Attributes of the resource manager that name the library (published VISA values).
constexpr io::ViAttr kAttrManufacturerName = 0xBFFF0174u;
constexpr io::ViAttr kAttrImplementationVersion = 0x3FFF0003u;
constexpr io::ViAttr kAttrVisaStandardVersion = 0x3FFF0170u;

constexpr const char* kUdevReload = "sudo udevadm control --reload-rules && sudo udevadm trigger";

// The library the engine loads, and what it says about itself.
struct VisaReport {
    io::ViStatus status = 0;
    std::string file;
    std::int32_t flavour = 0;
    std::string manufacturer;
    std::string implementationVersion;
    std::string visaStandardVersion;
    std::vector<std::string> usbInstruments;
};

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

VisaReport inspectVisaLibrary() {
    VisaReport report;
    io::unloadBackEnd();
    report.status = io::loadBackEnd(io::kLibraryVisa);
    report.flavour = io::visaFlavour();
    report.file = io::loadedLibraryFile();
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
        report.usbInstruments = findResources(*visa, manager, "USB?*INSTR");
    }
    io::unloadBackEnd();
    return report;
}

std::string loadFailure(const VisaReport& visa) {
    if (visa.status == io::errCouldNotLoad) {
#ifdef _WIN32
        return "no VISA library could be loaded (vantrelvisa32.dll, visa32.dll)";
#else
        return "no VISA library could be loaded (libvantrelvisa.so.1, libvantrelvisa.so, "
               "libvisa.so)";
#endif
    }
    if (visa.status == io::errIncorrectVersion) return "the library lacks a VISA entry point";
    if (visa.status != 0) {
        return "viOpenDefaultRM returned status " + std::to_string(visa.status);
    }
    return {};
}

std::string pyvisaCall(const std::string& file) {
    return "pyvisa.ResourceManager(\"" + file + "\")";
}

std::string pyvisarc(const std::string& file) {
    return "[Paths]\nVISA library: " + file + "\n";
}

nlohmann::json toJson(const VisaReport& visa, const SystemSurvey& survey) {
    nlohmann::json devices = nlohmann::json::array();
    for (const auto& device : survey.usbtmcDevices) {
        devices.push_back(
            {{"path", device.path}, {"accessible", device.accessible}, {"problem", device.problem}});
    }
    nlohmann::json aliases = nlohmann::json::array();
    for (const auto& file : survey.aliasFiles) {
        aliases.push_back({{"path", file.path}, {"exists", file.exists}, {"readable", file.readable}});
    }
    const bool loaded = visa.status == 0;
    nlohmann::json result = {
        {"version", version::versionText()},
        {"visa",
         {{"loaded", loaded},
          {"status", visa.status},
          {"message", loadFailure(visa)},
          {"path", visa.file},
          {"flavour", visa.flavour},
          {"flavourName", visa.flavour == 1 ? "maker" : "generic"},
          {"manufacturer", visa.manufacturer},
          {"implementationVersion", visa.implementationVersion},
          {"visaStandardVersion", visa.visaStandardVersion},
          {"usbInstruments", visa.usbInstruments}}},
        {"gpib", {{"library", survey.gpibLibrary}, {"present", !survey.gpibLibrary.empty()}}},
        {"usbtmc",
         {{"driverLoaded", survey.usbtmcDriverLoaded},
          {"devices", devices},
          {"udevReload", kUdevReload}}},
        {"aliasFiles", aliases},
        {"historyFile", historyFilePath()},
        {"pyvisa", nullptr}};
    if (loaded && !visa.file.empty()) {
        result["pyvisa"] = {{"resourceManager", pyvisaCall(visa.file)},
                            {"pyvisarc", pyvisarc(visa.file)}};
    }
    return result;
}

void printText(std::ostream& out, const VisaReport& visa, const SystemSurvey& survey) {
    out << "kestrova-cli " << version::versionText() << "\n";
    if (visa.status == 0) {
        out << "VISA library:    " << visa.file << " ("
            << (visa.flavour == 1 ? "maker's build" : "generic build") << ")\n"
            << "  manufacturer:  " << visa.manufacturer << "\n"
            << "  version:       " << visa.implementationVersion << " (VISA "
            << visa.visaStandardVersion << ")\n";
        for (const auto& name : visa.usbInstruments) out << "  USB instrument: " << name << "\n";
    } else {
        out << "VISA library:    not loaded: " << loadFailure(visa) << "\n";
    }
    out << "linux-gpib:      "
        << (survey.gpibLibrary.empty() ? "not installed (GPIB unavailable)" : survey.gpibLibrary)
        << "\n";
    out << "usbtmc driver:   " << (survey.usbtmcDriverLoaded ? "loaded" : "not loaded") << "\n";
    for (const auto& device : survey.usbtmcDevices) {
        out << "  " << device.path << ": " << (device.accessible ? "accessible" : device.problem)
            << "\n";
    }
    bool denied = false;
    for (const auto& device : survey.usbtmcDevices) denied = denied || !device.accessible;
    if (denied) out << "  after installing the rule: " << kUdevReload << "\n";
    for (const auto& file : survey.aliasFiles) {
        out << "aliases:         " << file.path << " ("
            << (!file.exists ? "absent" : file.readable ? "read" : "not readable") << ")\n";
    }
    out << "history file:    " << historyFilePath() << "\n";
    if (visa.status == 0 && !visa.file.empty()) {
        out << "pyvisa:          " << pyvisaCall(visa.file) << "\n"
            << "  or in ~/.pyvisarc:\n";
        const std::string rc = pyvisarc(visa.file);
        for (std::size_t start = 0; start < rc.size();) {
            const std::size_t end = rc.find('\n', start);
            out << "    " << rc.substr(start, end - start) << "\n";
            start = end + 1;
        }
    }
}

}  // namespace

void addInfoCommand(CLI::App& app, int& exitCode) {
    auto* command = app.add_subcommand(
        "info", "show the VISA library the engine would load and what USB and GPIB need");
    auto json = std::make_shared<bool>(false);
    command->add_flag("--json", *json, "print one JSON object");
    command->callback([&exitCode, json] {
        const VisaReport visa = inspectVisaLibrary();
        const SystemSurvey survey = surveySystem();
        if (*json) {
            printJson(std::cout, toJson(visa, survey));
        } else {
            printText(std::cout, visa, survey);
        }
        exitCode = 0;
    });
}

}  // namespace kestrova::cli
