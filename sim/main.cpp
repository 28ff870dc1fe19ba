// kestrova-sim: a simulated Vantrel instrument served over HiSLIP, VXI-11 and a raw SCPI socket.
#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "sim/Announcer.h"
#include "sim/EventLog.h"
#include "sim/Faults.h"
#include "sim/Instrument.h"
#include "sim/Server.h"
#include "sim/ServerLoop.h"
#include "sim/Units.h"
#include "version/ProgramCommandLine.h"

using namespace kestrova::sim;

namespace {

// Builds the help footer's fault list from faultTable(). A fault whose argument string is not
// empty is shown as NAME=ARG. The name is padded with spaces to at least 20 characters, and it
// always keeps two spaces before its description. So an 8-character "NAME=ARG" is padded to 20 and
// the description starts at column 22, while a 25-character name gets 27.
std::string faultHelp() {
    std::string text = "Faults (--fault, repeatable):\n";
    for (const FaultInfo& fault : faultTable()) {
        std::string name = fault.name;
        if (*fault.argument) name += std::string("=") + fault.argument;
        name.resize(std::max<std::size_t>(name.size() + 2, 20), ' ');
        text += "  " + name + fault.description + "\n";
    }
    return text;
}

// Appended to the help footer after the fault list. The preprocessor picks the Windows or the
// POSIX stop/signal line at build time, so only one of them is ever in the text.
const char* usageNotes =
    "When every listener is ready, one line per listener goes to standard output:\n"
    "  ready TCPIP0::127.0.0.1::hislip0,PORT::INSTR\n"
    "  ready TCPIP0::127.0.0.1,PORT::inst0::INSTR   (VXI-11; TCPIP0::127.0.0.1::inst0::INSTR\n"
    "                                               with --portmapper on port 111)\n"
    "  ready TCPIP0::127.0.0.1::PORT::SOCKET\n"
    "With no listener option it serves HiSLIP on a free port. A port of 0 picks a free port;\n"
    "with --units, the units share the portmapper port the first unit picked ('state').\n"
    "\n"
    "Test control, one line on standard input (answers on standard output):\n"
    "  state        prints 'state {JSON}': mode (normal, loader, rebooting, hung, gone),\n"
    "               revisions, boot priority, error queue length, update in progress\n"
    "  power-cycle  drops every connection and reboots into normal mode; prints 'power-cycled'\n"
    "  quit         stops like SIGTERM\n"
    "With --units N, 'state' prints one line per unit and 'power-cycle' acts on every unit;\n"
    "'state K' and 'power-cycle K' act on unit K (from 1) alone. Unit K listens on the\n"
    "address K-1 after --address (127.0.0.1 ... 127.0.0.N by default) and its serial number\n"
    "counts up from --serial (SIM0001 ... SIM000N).\n"
#ifdef _WIN32
    "Ctrl+C, Ctrl+Break and closing the console stop.\n"
#else
    "Signals: SIGUSR1 power-cycles, SIGUSR2 prints the state line, SIGINT and SIGTERM stop.\n"
#endif
    "\n"
    "--log FILE writes one JSON object per line: "
    "{\"event\":\"command\",\"transport\",\"command\"}\n"
    "(block commands add block, count (durnel), bytes (declared), received; never the data),\n"
    "{\"event\":\"reply\",\"transport\",\"reply\"}, and reboot, drop, refused events; every line\n"
    "has \"t\", seconds since start.\n"
    "\n"
    "A new command that arrives while a reply is still unread drops that reply and queues\n"
    "-410,\"Query INTERRUPTED\", as an IEEE 488.2 instrument does: VXI-11 drops the reply not\n"
    "yet read by device_read, HiSLIP one whose delivery the client has not confirmed with the\n"
    "RMT-delivered bit, the raw socket the part not yet taken off the connection.\n"
    "\n"
    "Refusals: durnel update commands answer +N (1 refused by the unit or a fault, 2 wrong model,\n"
    "3 bad start code, 4 block out of sequence, 5 block count changed, 6 bad block argument,\n"
    "7 bad S-record, 9 no update in progress, 10 checksum mismatch, 11 image incomplete);\n"
    "tarvik ones answer a quoted reason. Each refusal also enters the error queue.\n";

}  // namespace

// Parses options into one SimConfig and one ListenerOptions and applies the faults. It opens the
// log, then builds, binds and optionally announces one Instrument/Server pair per unit, and
// finally hands every server to runServers, whose result is the exit status. Every setup failure
// returns before runServers, so no unit is served.
int main(int argc, char** argv) {
    SimConfig config;
    ListenerOptions listeners;
    std::string family = "tarvik";
    std::vector<std::string> faults;
    std::string logPath;
    bool portmapper = false;
    // Optional, so that an absent --portmapper-port can be told apart from an explicit 0, which
    // asks for a free port.
    std::optional<uint16_t> portmapperPort;
    std::string newRevision;
    int units = 1;
    bool announce = false;

    CLI::App app{kestrova::version::describeProgram(
        "kestrova-sim", "a simulated Vantrel instrument on the LAN protocols")};
    kestrova::version::addVersionFlag(app, "kestrova-sim");
    app.footer(faultHelp() + "\n" + usageNotes);
    app.add_option("--family", family, "update family")
        ->check(CLI::IsMember({"durnel", "tarvik"}))
        ->capture_default_str();
    app.add_option("--model", config.model, "model")->capture_default_str();
    app.add_option("--serial", config.serial, "serial number")->capture_default_str();
    app.add_option("--revision", config.revision, "instrument image revision")
        ->capture_default_str();
    app.add_option("--update-revision", config.updateRevision, "update image revision (durnel)")
        ->capture_default_str();
    app.add_option("--boot-revision", config.bootRevision, "boot revision (durnel)")
        ->capture_default_str();
    app.add_option("--new-revision", newRevision,
                   "revision a loaded image reports (default: its S0 record)");
    app.add_option("--block-size", config.blockSize, "largest block the unit accepts")
        ->check(CLI::Range(std::size_t{64}, std::size_t{256} << 20))
        ->capture_default_str();
    app.add_option("--idn-length", config.identityLength,
                   "make the *idn? reply N characters long with a fifth, options field "
                   "(0: four fields)")
        ->check(CLI::Range(std::size_t{0}, std::size_t{64} << 20))
        ->capture_default_str();
    app.add_option("--hislip", listeners.hislipPort, "serve HiSLIP on PORT");
    app.add_option("--vxi11", listeners.vxi11Port, "serve the VXI-11 core channel on PORT");
    app.add_option("--socket", listeners.socketPort, "serve the raw SCPI socket on PORT");
    app.add_flag("--portmapper", portmapper,
                 "answer portmapper GETPORT on port 111 (TCP, UDP); implies --vxi11 0");
    app.add_option("--portmapper-port", portmapperPort, "serve the portmapper on PORT instead");
    app.add_option("--address", listeners.address, "IPv4 or IPv6 address to listen on")
        ->capture_default_str();
    app.add_option("--reboot-seconds", config.rebootSeconds, "time a reboot takes")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    app.add_option("--units", units, "serve N units, each with its own address, serial and state")
        ->check(CLI::Range(1, 1024))
        ->capture_default_str();
    app.add_flag("--announce", announce,
                 "publish every unit through the Avahi daemon (avahi-publish) when one runs");
    app.add_option("--fault", faults, "inject a fault NAME[=ARG] (list below)");
    app.add_option("--log", logPath, "write JSON lines of commands and replies to FILE");
    // A value here means parsing already finished the run (help, version or a bad option), and
    // that value is the exit status.
    if (const auto done = kestrova::version::parseCommandLine(app, argc, argv)) return *done;

    // IsMember limits --family to the two names, so anything other than "durnel" can only be
    // "tarvik".
    config.family = family == "durnel" ? Family::durnel : Family::tarvik;
    // An empty --new-revision leaves config.newRevision at its default rather than setting it to
    // an empty string.
    if (!newRevision.empty()) config.newRevision = newRevision;
    // Faults are applied in command-line order. The first one applyFault rejects ends the run with
    // the usage status before any listener opens.
    for (const std::string& faultText : faults) {
        std::string error;
        if (!applyFault(faultText, config.faults, error)) {
            std::cerr << "kestrova-sim: " << error << "\n";
            return kestrova::version::kExitUsage;
        }
    }
    // Either option turns the portmapper on. --portmapper alone gives 111, while --portmapper-port
    // P gives P even without the flag. P = 0 is resolved below to the free port the first unit
    // binds.
    if (portmapper || portmapperPort) listeners.portmapperPort = portmapperPort.value_or(111);

    // Shared by every instrument and server. Without --log, open() is never called.
    EventLog log;
    if (!logPath.empty() && !log.open(logPath)) {
        std::cerr << "kestrova-sim: cannot write " << logPath << "\n";
        return 1;
    }
#ifdef SIGPIPE
    // Ignoring SIGPIPE makes a write to a socket the client already closed fail with an error
    // instead of ending the process. The guard exists because the signal is absent on some
    // platforms such as Windows.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Declaration order matters: locals are destroyed in reverse, so the announcer and then the
    // servers go before the instruments they were built on.
    std::vector<std::unique_ptr<Instrument>> instruments;
    std::vector<std::unique_ptr<Server>> servers;
    std::vector<Server*> serving;
    Announcer announcer;
    for (int unit = 0; unit < units; ++unit) {
        // Each unit gets its own copy of the configuration, so unit state and serials never mix.
        // unitSerial derives this unit's serial from --serial and the zero-based index.
        SimConfig unitConfig = config;
        unitConfig.serial = unitSerial(config.serial, unit);
        ListenerOptions unitListeners = listeners;
        std::string error;
        // unitAddress derives unit N's address from the base address. A base that cannot be
        // stepped for this unit ends the run with status 64.
        if (!unitAddress(listeners.address, unit, unitListeners.address, error)) {
            std::cerr << "kestrova-sim: " << error << "\n";
            return 64;
        }
        // Held by unique_ptr so each Instrument stays at one address while the vector grows,
        // because its Server was given *instruments.back().
        instruments.push_back(std::make_unique<Instrument>(unitConfig, log));
        servers.push_back(std::make_unique<Server>(*instruments.back(), log, unitListeners));
        // Binding happens here, unit by unit. A failure returns 1, and the destructors close the
        // units that were already listening.
        if (!servers.back()->listen(error)) {
            std::cerr << "kestrova-sim: " << error << "\n";
            return 1;
        }
        // Units share one portmapper port: a free one picked by the first.
        if (listeners.portmapperPort == 0)
            listeners.portmapperPort = servers.back()->portmapperPort();
        // Announced after listen() so the published ports are the ones actually bound.
        if (announce) announcer.announce(*servers.back(), unitConfig.model, unitConfig.serial);
        serving.push_back(servers.back().get());
    }
    // The servers vector keeps ownership; runServers only gets raw pointers and returns the
    // process exit status.
    return runServers(serving);
}
