/*
 * Runs the discover verb. It loads the VISA back end, lists every instrument resource together
 * with how each was found, then optionally sends *idn? to each one on a bounded pool of threads
 * that share one deadline. Results are printed as bare resource names, a table, or one JSON
 * object, and the exit status says whether anything was found. The module loader is set just
 * around each run, and the back end is unloaded only after every identifying thread has joined.
 */
#include "cli/DiscoverCommand.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/Commands.h"
#include "cli/ConsoleMessageBoxes.h"
#include "cli/NumberChecks.h"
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
// How the name last returned was found ("broadcast port=1024", "mdns service=... host=...").
constexpr io::ViAttr kFindOriginAttribute = 0xBFFF8003;

std::string trimmed(std::string text) {
    // Newlines are not removed here. Carriage returns are, so a reply ending in "\r" is cleaned.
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
    // Each step runs only if the previous one returned 0. The first failing status is turned into
    // the unit's message, and identified is left as it was.
    if (status == 0) status = session.sendCommand("*idn?");
    if (status == 0) status = session.readReply(reply, kIdentityLength);
    if (status != 0) {
        session.errorText(status, unit.message);
        return;
    }
    unit.identified = readIdentity(reply, unit);
}

std::vector<DiscoveredUnit> findResources(double timeoutSeconds, std::string& note) {
    std::vector<DiscoveredUnit> units;
    const io::VisaEntryPoints* visa = io::loadedVisa();
    const io::ViSession manager = io::resourceManager();
    // A library without the attribute searches for as long as it always does.
    visa->viSetAttribute(manager, kFindTimeoutAttribute,
                         static_cast<io::ViAttrState>(timeoutSeconds * 1000.0));
    io::ViFindList list = 0;
    io::ViUInt32 count = 0;
    // This buffer gets the first match from viFindRsrc and is then overwritten by each viFindNext,
    // so add copies it before the next call.
    char name[256] = {};
    // Every instrument, each LAN unit once by its best protocol.
    const io::ViStatus status = visa->viFindRsrc(manager, "?*::INSTR", &list, &count, name);
    // A negative VISA status is an error. Its description, when one is available, becomes the
    // note, and the result is an empty list.
    if (status < 0) {
        char description[io::kViStatusDescLength + 1] = {};
        if (visa->viStatusDesc(0, status, description) == io::kViSuccess) note = description;
        return units;
    }
    char notes[256] = {};
    if (visa->viGetAttribute(list, kFindNotesAttribute, notes) == io::kViSuccess) note = notes;
    auto add = [&] {
        DiscoveredUnit unit;
        unit.resource = name;
        char origin[256] = {};
        if (visa->viGetAttribute(list, kFindOriginAttribute, origin) == io::kViSuccess)
            unit.found = parseFoundBy(origin);
        units.push_back(std::move(unit));
    };
    // The first name comes from viFindRsrc itself. Up to count-1 more follow, and the loop stops
    // early at the first negative viFindNext.
    add();
    for (io::ViUInt32 i = 1; i < count && visa->viFindNext(list, name) >= 0; ++i) add();
    visa->viClose(list);
    return units;
}

}  // namespace

bool readIdentity(const std::string& reply, DiscoveredUnit& unit) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // At most four fields are taken, and the fourth ends at the next comma. So " Maker ,
    // M1,123,1.0,extra" gives "Maker", "M1", "123", "1.0", and the rest is dropped.
    while (fields.size() < 4) {
        const std::size_t comma = reply.find(',', start);
        fields.push_back(trimmed(
            reply.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Serial and revision may be empty, but maker and model may not. A reply with three fields or
    // fewer is rejected.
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
    // Even a failed load is followed by an unload. The result is then reported as empty, with the
    // library-missing text, and status 1.
    if (io::loadBackEnd() != 0) {
        io::unloadBackEnd();
        if (request.json)
            printJson(out, {{"units", nlohmann::json::array()}, {"note", io::kLibraryMissingText}});
        else
            std::cerr << io::kLibraryMissingText << "\n";
        return kExitNothingFound;
    }
    std::string note;
    std::vector<DiscoveredUnit> units = findResources(request.timeoutSeconds, note);

    if (!request.resourcesOnly) {
        // Identification has one deadline, a timeout after the search, however many answered:
        // each unit gets what is left of it, and units not reached by then are not asked.
        const auto identifyBy = std::chrono::steady_clock::now() +
                                std::chrono::duration<double>(request.timeoutSeconds);
        // A shared atomic index gives each unit to exactly one worker, whichever takes it first.
        std::atomic<std::size_t> next{0};
        auto worker = [&] {
            for (std::size_t i; (i = next++) < units.size();) {
                const double left =
                    std::chrono::duration<double>(identifyBy - std::chrono::steady_clock::now())
                        .count();
                // With a timeout of 0 there is no deadline: every unit is asked, and the 0 is
                // passed on unchanged. Otherwise a unit taken 0.4 s into a 1 s window gets 0.6 s.
                if (request.timeoutSeconds > 0 && left <= 0) {
                    units[i].message = "the time to identify the units ran out before it was asked";
                    continue;
                }
                identify(units[i], request.timeoutSeconds > 0 ? left : request.timeoutSeconds);
            }
        };
        std::vector<std::jthread> workers;
        // One thread per unit, capped at 32: 5 units use 5 threads and 100 units use 32. No units
        // means no threads.
        const std::size_t threads = std::min<std::size_t>(units.size(), kMostAtOnce);
        // std::jthread joins when the vector goes out of scope at the end of this block. So every
        // identification has finished before the back end is unloaded below.
        for (std::size_t i = 0; i < threads; ++i) workers.emplace_back(worker);
    }
    io::unloadBackEnd();

    // --resources alone prints bare names. Together with --json, it gives JSON entries that leave
    // out the identity fields.
    if (request.resourcesOnly && !request.json) {
        for (const auto& unit : units) out << terminalLine(unit.resource) << "\n";
    } else if (request.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& unit : units)
            list.push_back(discoveredUnitJson(unit, request.resourcesOnly));
        nlohmann::json document = {{"units", std::move(list)}};
        if (!note.empty()) document["note"] = note;
        printJson(out, document);
    } else {
        if (units.empty())
            out << "No instrument found.\n";
        else
            printDiscoverTable(out, units);
        if (!note.empty()) out << note << "\n";
    }
    // Status 0 depends only on finding resources, not on identifying any of them.
    return units.empty() ? kExitNothingFound : kExitFound;
}

void addDiscoverCommand(CLI::App& app, int& exitCode) {
    auto* command = app.add_subcommand(
        "discover", "list the instruments the VISA library finds, and identify each with *idn?");
    // The request lives on the heap because CLI11 writes option values into it during parsing,
    // long after this function returns. The callback keeps it alive through its shared copy.
    auto request = std::make_shared<DiscoverRequest>();
    command->add_flag("--json", request->json, "print one JSON object");
    command
        ->add_option("--timeout", request->timeoutSeconds,
                     "seconds to search, and as long again to identify what was found (default 1)")
        ->check(secondsFrom(0.0, 3600.0));
    command->add_flag("--resources", request->resourcesOnly,
                      "print only the resource names, one a line, without identifying them");
    command->callback([&exitCode, request] {
        // The loader exists only for this callback, so the I/O library's pointer to it is cleared
        // before it is destroyed.
        platform::SystemModuleLoader loader;
        io::setModuleLoader(&loader);
        exitCode = runDiscover(*request, std::cout);
        io::setModuleLoader(nullptr);
    });
}

}  // namespace kestrova::cli
