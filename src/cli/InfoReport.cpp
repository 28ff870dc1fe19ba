/*
 * Formats the facts gathered about the VISA library and the system, either as JSON or as aligned
 * text, reading no system state itself. On Windows it reports one loaded library, plus the
 * installed VISA that GPIB and USB need. On other platforms it reports the machine's VISA,
 * linux-gpib, the usbtmc driver and its device nodes. Both forms share the load-failure text and
 * the pyvisa hints, which are given only when a library loaded from a known file.
 */
#include "cli/InfoReport.h"

#include "io/VisaLibrary.h"
#include "version/Version.h"

namespace kestrova::cli {
namespace {

// Shown after device lists so that a newly installed udev rule takes effect on present devices.
constexpr const char* kUdevReload = "sudo udevadm control --reload-rules && sudo udevadm trigger";
constexpr const char* kNoInstalledVisa =
    "no installed VISA (visa64.dll or visa32.dll in System32); GPIB and USB instruments need one";

bool windows(const InfoFacts& facts) {
    return facts.platform == InfoPlatform::Windows;
}

// The two known load errors get fixed texts listing the files tried on that platform, and any
// other nonzero status is shown raw. Status 0 gives an empty text, so the JSON message is then "".
std::string loadFailure(const InfoFacts& facts) {
    const std::int32_t status = facts.visa.status;
    if (status == io::errCouldNotLoad) {
        return windows(facts) ? "no VISA library could be loaded (vantrelvisa32.dll, visa32.dll)"
                              : "no VISA library could be loaded (libvantrelvisa.so.1, "
                                "libvantrelvisa.so, libvisa.so)";
    }
    if (status == io::errIncorrectVersion) return "the library lacks a VISA entry point";
    if (status != 0) return "viOpenDefaultRM returned status " + std::to_string(status);
    return {};
}

// A Python string literal: raw on Windows, where a folder such as C:\Users would otherwise
// hold the escape \U.
std::string pyvisaCall(const InfoFacts& facts) {
    // For example, on Windows the file C:\v\x.dll gives pyvisa.ResourceManager(r"C:\v\x.dll").
    return std::string("pyvisa.ResourceManager(") + (windows(facts) ? "r\"" : "\"") +
           facts.visa.file + "\")";
}

std::string pyvisarc(const std::string& file) {
    return "[Paths]\nVISA library: " + file + "\n";
}

// The machine's VISA in words: the file standard programs get, and how it got there.
std::string machineVisaText(const MachineVisa& visa) {
    // With no target, the recorded problem is shown, or "no <link>" when none was recorded.
    if (visa.target.empty()) {
        return "none (" + (visa.problem.empty() ? "no " + visa.link : visa.problem) + ")";
    }
    // A target equal to the link path means the link path is a plain file, not a symbolic link.
    if (visa.target == visa.link) return visa.target + " (a file, not through update-alternatives)";
    return visa.target + " (" + visa.link +
           (visa.alternative.empty() ? ", not through update-alternatives)"
                                     : " through update-alternatives " + visa.alternative + ")");
}

std::string searchedText(const std::vector<std::string>& folders) {
    std::string text;
    // For example, folders a and b give "a, then b".
    for (const auto& folder : folders) text += (text.empty() ? "" : ", then ") + folder;
    return text;
}

}  // namespace

nlohmann::json infoJson(const InfoFacts& facts) {
    const VisaReport& visa = facts.visa;
    nlohmann::json aliases = nlohmann::json::array();
    for (const auto& file : facts.survey.aliasFiles) {
        aliases.push_back(
            {{"path", file.path}, {"exists", file.exists}, {"readable", file.readable}});
    }
    const bool loaded = visa.status == 0;
    nlohmann::json result = {{"version", version::versionText()},
                             {"visa",
                              {{"loaded", loaded},
                               {"status", visa.status},
                               {"message", loadFailure(facts)},
                               {"path", visa.file},
                               {"flavour", visa.flavour},
                               {"flavourName", visa.flavour == 1 ? "maker" : "generic"},
                               {"manufacturer", visa.manufacturer},
                               {"implementationVersion", visa.implementationVersion},
                               {"visaStandardVersion", visa.visaStandardVersion},
                               {"usbInstruments", visa.usbInstruments},
                               {"searched", visa.searchedFolders}}},
                             {"aliasFiles", aliases},
                             {"historyFile", facts.historyFile},
                             {"pyvisa", nullptr}};
    if (windows(facts)) {
        const std::string& library = visa.gpibUsbLibrary;
        const std::string message = library.empty() ? kNoInstalledVisa : "";
        // On Windows both GPIB and USB depend on the one installed library, so available and
        // present carry the same value.
        result["gpib"] = {{"available", !library.empty()},
                          {"present", !library.empty()},
                          {"library", library},
                          {"message", message}};
        result["usbtmc"] = {
            {"available", !library.empty()}, {"library", library}, {"message", message}};
        // The machine VISA exists only on other platforms, so it is null here to keep the key
        // present.
        result["machineVisa"] = nullptr;
    } else {
        nlohmann::json devices = nlohmann::json::array();
        for (const auto& device : facts.survey.usbtmcDevices) {
            devices.push_back({{"path", device.path},
                               {"accessible", device.accessible},
                               {"problem", device.problem}});
        }
        const MachineVisa& machine = facts.survey.machineVisa;
        result["machineVisa"] = {
            {"link", machine.link},
            {"path", machine.target.empty() ? nlohmann::json() : nlohmann::json(machine.target)},
            {"alternative",
             machine.alternative.empty() ? nlohmann::json() : nlohmann::json(machine.alternative)},
            {"message", machine.problem}};
        const std::string& gpib = facts.survey.gpibLibrary;
        // GPIB counts as available on other platforms; present records whether a linux-gpib
        // library was found.
        result["gpib"] = {{"available", true}, {"library", gpib}, {"present", !gpib.empty()}};
        result["usbtmc"] = {{"available", true},
                            {"driverLoaded", facts.survey.usbtmcDriverLoaded},
                            {"devices", devices},
                            {"udevReload", kUdevReload}};
    }
    // pyvisa stays null unless the library loaded and its file is known.
    if (loaded && !visa.file.empty()) {
        result["pyvisa"] = {{"resourceManager", pyvisaCall(facts)},
                            {"pyvisarc", pyvisarc(visa.file)}};
    }
    return result;
}

void printInfo(std::ostream& out, const InfoFacts& facts) {
    const VisaReport& visa = facts.visa;
    const SystemSurvey& survey = facts.survey;
    out << "kestrova-cli " << version::versionText() << "\n";
    if (visa.status == 0) {
        out << "VISA library:    " << visa.file << " ("
            << (visa.flavour == 1 ? "maker's build" : "generic build") << ")\n"
            << "  manufacturer:  " << visa.manufacturer << "\n"
            << "  version:       " << visa.implementationVersion << " (VISA "
            << visa.visaStandardVersion << ")\n";
        for (const auto& name : visa.usbInstruments) out << "  USB instrument: " << name << "\n";
    } else {
        out << "VISA library:    not loaded: " << loadFailure(facts) << "\n";
    }
    if (!visa.searchedFolders.empty()) {
        out << "  searched:      " << searchedText(visa.searchedFolders) << "\n";
    }
    if (windows(facts)) {
        if (visa.status == 0) {
            // On Windows the loaded library serves LAN protocols itself.
            out << "LAN:             " << visa.file << " (VXI-11, HiSLIP, SOCKET)\n";
            // With the maker's build the library hands GPIB and USB to the installed VISA, which
            // is named here.
            out << "GPIB and USB:    "
                << (visa.gpibUsbLibrary.empty()
                        ? std::string(kNoInstalledVisa)
                        : visa.gpibUsbLibrary + (visa.flavour == 1 ? " (the installed VISA)" : ""))
                << "\n";
        } else {
            out << "GPIB and USB:    not available: no VISA library is loaded\n";
        }
    } else {
        out << "machine VISA:    " << machineVisaText(survey.machineVisa) << "\n";
        out << "linux-gpib:      "
            << (survey.gpibLibrary.empty() ? "not installed (GPIB unavailable)"
                                           : survey.gpibLibrary)
            << "\n";
        out << "usbtmc driver:   " << (survey.usbtmcDriverLoaded ? "loaded" : "not loaded") << "\n";
        // Set when any device is inaccessible; the reload command is then printed once, after the
        // whole list.
        bool denied = false;
        for (const auto& device : survey.usbtmcDevices) {
            out << "  " << device.path << ": "
                << (device.accessible ? "accessible" : device.problem) << "\n";
            denied = denied || !device.accessible;
        }
        if (denied) out << "  after installing the rule: " << kUdevReload << "\n";
    }
    for (const auto& file : survey.aliasFiles) {
        out << "aliases:         " << file.path << " ("
            << (!file.exists    ? "absent"
                : file.readable ? "read"
                                : "not readable")
            << ")\n";
    }
    out << "history file:    " << facts.historyFile << "\n";
    if (visa.status == 0 && !visa.file.empty()) {
        out << "pyvisa:          " << pyvisaCall(facts) << "\n"
            << (windows(facts) ? "  or in %USERPROFILE%\\.pyvisarc:\n" : "  or in ~/.pyvisarc:\n");
        const std::string rc = pyvisarc(visa.file);
        // The rc text always ends in a newline, so find never returns npos and the loop stops once
        // start passes the final newline; each line is printed indented by four spaces.
        for (std::size_t start = 0; start < rc.size();) {
            const std::size_t end = rc.find('\n', start);
            out << "    " << rc.substr(start, end - start) << "\n";
            start = end + 1;
        }
    }
}

}  // namespace kestrova::cli
