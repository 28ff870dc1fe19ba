#include "cli/DiscoverCommand.h"

#include <algorithm>
#include <atomic>
#include <iomanip>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/Commands.h"
#include "cli/ConsoleMessageBoxes.h"
#include "cli/TerminalText.h"
#include "io/ConnectionSteps.h"
#include "io/Instrument.h"
#include "io/VisaEntryPoints.h"
#include "io/VisaLibrary.h"
#include "platform/ModuleLoader.h"

namespace kestrova::cli {
namespace {

constexpr int kExitFound = 0;
constexpr int kExitNothingFound = 1;
constexpr unsigned kMostAtOnce = 32;
constexpr unsigned kIdentityLength = 256;
// libvantrelvisa's own attributes: how long viFindRsrc searches (resource manager), and why
// a way of searching was not used (find list).
constexpr io::ViAttr kFindTimeoutAttribute = 0x3FFF8001;
constexpr io::ViAttr kFindNotesAttribute = 0xBFFF8002;

std::string trimmed(std::string text) {
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

void identify(DiscoveredUnit& unit, double timeoutSeconds) {
    io::Instrument session;
    // An empty interface name makes the address the whole resource name.
    std::int32_t status = session.open("", unit.resource, timeoutSeconds);
    std::string reply;
    if (status == 0) status = session.sendCommand("*idn?");
    if (status == 0) status = session.readReply(reply, kIdentityLength);
    if (status != 0) {
        session.errorText(status, unit.message);
        return;
    }
    unit.identified = readIdentity(reply, unit);
}

std::vector<std::string> findResources(double timeoutSeconds, std::string& note) {
    std::vector<std::string> names;
    const io::VisaEntryPoints* visa = io::loadedVisa();
    const io::ViSession manager = io::resourceManager();
    // A library without the attribute searches for as long as it always does.
    visa->viSetAttribute(manager, kFindTimeoutAttribute,
                         static_cast<io::ViAttrState>(timeoutSeconds * 1000.0));
    io::ViFindList list = 0;
    io::ViUInt32 count = 0;
    char name[256] = {};
    const io::ViStatus status = visa->viFindRsrc(manager, "?*", &list, &count, name);
    if (status < 0) {
        char description[io::kViStatusDescLength + 1] = {};
        if (visa->viStatusDesc(0, status, description) == io::kViSuccess) note = description;
        return names;
    }
    char notes[256] = {};
    if (visa->viGetAttribute(list, kFindNotesAttribute, notes) == io::kViSuccess) note = notes;
    names.emplace_back(name);
    for (io::ViUInt32 i = 1; i < count && visa->viFindNext(list, name) >= 0; ++i)
        names.emplace_back(name);
    visa->viClose(list);
    return names;
}

void printTable(std::ostream& out, const std::vector<DiscoveredUnit>& units) {
    std::size_t width = 8;
    for (const auto& unit : units) width = std::max(width, unit.resource.size());
    out << std::left << std::setw(static_cast<int>(width) + 2) << "RESOURCE" << std::setw(24)
        << "MANUFACTURER" << std::setw(14) << "MODEL" << std::setw(14) << "SERIAL" << std::setw(14)
        << "REVISION"
        << "UPDATABLE\n";
    // Names and identities came from the network: shown with control characters masked.
    for (const auto& unit : units) {
        out << std::setw(static_cast<int>(width) + 2) << terminalLine(unit.resource);
        if (!unit.identified) {
            out << "(not identified: " << terminalLine(unit.message) << ")\n";
            continue;
        }
        out << std::setw(24) << terminalLine(unit.manufacturer) << std::setw(14)
            << terminalLine(unit.model) << std::setw(14) << terminalLine(unit.serial)
            << std::setw(14) << terminalLine(unit.revision) << (unit.updatable ? "yes" : "no")
            << "\n";
    }
}

}  // namespace

bool readIdentity(const std::string& reply, DiscoveredUnit& unit) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (fields.size() < 4) {
        const std::size_t comma = reply.find(',', start);
        fields.push_back(trimmed(
            reply.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (fields.size() < 4 || fields[0].empty() || fields[1].empty()) {
        unit.message = "the *idn? reply is not maker,model,serial,revision: " + reply;
        return false;
    }
    unit.manufacturer = fields[0];
    unit.model = fields[1];
    unit.serial = fields[2];
    unit.revision = fields[3];
    unit.updatable = io::isMakersInstrument(unit.manufacturer);
    return true;
}

int runDiscover(const DiscoverRequest& request, std::ostream& out) {
    if (io::loadBackEnd(io::kLibraryVisa) != 0) {
        io::unloadBackEnd();
        if (request.json)
            printJson(out, {{"units", nlohmann::json::array()}, {"note", io::kLibraryMissingText}});
        else
            std::cerr << io::kLibraryMissingText << "\n";
        return kExitNothingFound;
    }
    std::string note;
    const std::vector<std::string> names = findResources(request.timeoutSeconds, note);
    std::vector<DiscoveredUnit> units(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) units[i].resource = names[i];

    if (!request.resourcesOnly) {
        std::atomic<std::size_t> next{0};
        auto worker = [&] {
            for (std::size_t i; (i = next++) < units.size();)
                identify(units[i], request.timeoutSeconds);
        };
        std::vector<std::jthread> workers;
        const std::size_t threads = std::min<std::size_t>(units.size(), kMostAtOnce);
        for (std::size_t i = 0; i < threads; ++i) workers.emplace_back(worker);
    }
    io::unloadBackEnd();

    if (request.resourcesOnly && !request.json) {
        for (const auto& unit : units) out << terminalLine(unit.resource) << "\n";
    } else if (request.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& unit : units) {
            nlohmann::json entry = {{"resource", unit.resource}};
            if (!request.resourcesOnly) {
                entry["identified"] = unit.identified;
                entry["manufacturer"] = unit.manufacturer;
                entry["model"] = unit.model;
                entry["serial"] = unit.serial;
                entry["revision"] = unit.revision;
                entry["updatable"] = unit.updatable;
                if (!unit.identified) entry["message"] = unit.message;
            }
            list.push_back(std::move(entry));
        }
        nlohmann::json document = {{"units", std::move(list)}};
        if (!note.empty()) document["note"] = note;
        printJson(out, document);
    } else {
        if (units.empty())
            out << "No instrument found.\n";
        else
            printTable(out, units);
        if (!note.empty()) out << note << "\n";
    }
    return units.empty() ? kExitNothingFound : kExitFound;
}

void addDiscoverCommand(CLI::App& app, int& exitCode) {
    auto* command = app.add_subcommand(
        "discover", "list the instruments the VISA library finds, and identify each with *idn?");
    auto request = std::make_shared<DiscoverRequest>();
    command->add_flag("--json", request->json, "print one JSON object");
    command
        ->add_option("--timeout", request->timeoutSeconds,
                     "seconds to search, and to wait for each identity (default 1)")
        ->check(CLI::Range(0.0, 3600.0));
    command->add_flag("--resources", request->resourcesOnly,
                      "print only the resource names, one a line, without identifying them");
    command->callback([&exitCode, request] {
        platform::SystemModuleLoader loader;
        io::setModuleLoader(&loader);
        exitCode = runDiscover(*request, std::cout);
        io::setModuleLoader(nullptr);
    });
}

}  // namespace kestrova::cli
