// Whole update-image updates of generated images against kestrova-sim, over the raw SCPI
// socket and HiSLIP: the kestrova-cli update process as a user runs it (image check, SHA-256,
// history, transfer) against update-raw-client, a minimal client that sends the same command
// sequence on plain sockets without any of our libraries (the raw client); optionally also
// through the engine alone and the same minimal client over libvantrelvisa (--library), and
// through pyvisa-py; then the peak memory of kestrova-cli update for a small and a large image.
//
// Client and simulator are pinned to one core when the machine has more, the clients run in
// interleaved rounds (the order turns each round), and every figure is the median of the
// rounds with their range. Each run is a child process of its own, so that its CPU time and
// peak memory are its own; the simulator's CPU time is taken when it is reaped. Before the
// timed rounds, one run of kestrova-cli and of the raw client with the simulator's log shows
// that both put the same blocks on the wire. Wall time of a process is taken from its start to
// its reaping; kestrova-cli's prescribed 0.3 s progress-window wait is subtracted from it.
//
// update-bench [--mib N] [--rounds N] [--memory-mib A,B] [--transports socket,hislip]
//              [--families tarvik,durnel] [--library] [--pyvisa-py] [--no-pin]
//              [--markdown FILE]
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BaselineClient.h"
#include "BenchSupport.h"
#include "EngineClient.h"
#include "platform/ChildProcess.h"

namespace {

using namespace kestrova;
using bench::Spread;
namespace fs = std::filesystem;

struct ChildRun {
    bool ok = false;
    double seconds = 0;  // wall time of the whole update
    double waited = 0;   // of which the engine's progress-window wait (or its stand-in)
    long long bytesSent = 0;
    long peakKiB = 0;
    double cpuSeconds = 0;      // user and system time of the client process
    double simCpuSeconds = 0;   // and of the simulator that served it
    double simUserSeconds = 0;  // of which in the simulator's own code
    std::string detail;
    double transfer() const { return seconds - waited; }
};

// Child side: one update, timed, printed as "ok SECONDS BYTES WAITED" or "fail TEXT".
int childMain(const std::vector<std::string>& args) {
    const std::string& client = args[1];
    const std::string& file = args[2];
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    long long bytes = 0;
    double waited = 0;
    std::string detail;
    if (client == "engine" && args.size() == 5) {
        const bench::EngineResult r = bench::engineUpdate(file, args[3], args[4]);
        ok = r.ok, bytes = r.bytesSent, detail = r.result, waited = r.waitedSeconds;
    } else if (args.size() == 4) {
        const auto link = bench::visaLink(KESTROVA_VISA, args[3]);
        const bench::BaselineResult r = client == "baseline-tarvik"
                                            ? bench::baselineTarvikUpdate(*link, file)
                                            : bench::baselineDurnelUpdate(*link, file);
        ok = r.ok, bytes = r.bytesSent, detail = r.failure;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (char& c : detail) {
        if (c == '\n') c = ' ';
    }
    if (ok) {
        std::printf("ok %.6f %lld %.6f\n", seconds, bytes, waited);
    } else {
        std::printf("fail %s\n", detail.c_str());
    }
    return ok ? 0 : 1;
}

// The progress-window wait of a kestrova-cli update: its 0.2 s delay, slept in one step of the
// engine's 0.3 s sleep. The raw client has no such wait, so it is taken off the CLI's time.
constexpr double kCliPrescribedWait = 0.3;

ChildRun runChild(const std::vector<std::string>& argv,
                  const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    ChildRun run;
    testing::ChildProcess::Options streams;
    streams.error = testing::ChildProcess::Stream::Inherit;
    streams.environment = environment;
    const auto start = std::chrono::steady_clock::now();
    testing::ChildProcess child(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()),
                                streams);
    if (!child.started()) return run;
    // The child's peak memory is watched in /proc while it runs, from its exec on (the spawn
    // returns after the exec): the maximum resident set that wait4 reports can be carried
    // over from this process, and would show this process's size whenever it is the larger.
    long peakKiB = 0;
    int status = -1;
    while ((status = child.wait(std::chrono::milliseconds(20))) == -1)
        peakKiB = std::max(peakKiB, bench::peakResidentKiB(static_cast<pid_t>(child.id())));
    const double processSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string text = child.out();
    run.peakKiB = peakKiB;
    run.cpuSeconds = child.cpuSeconds();
    // Whole processes: timed from here, from their start to their reaping.
    if (argv[0] == KESTROVA_CLI || argv[0] == KESTROVA_RAW_CLIENT) {
        run.ok = status == 0;
        run.seconds = processSeconds;
        run.waited = argv[0] == KESTROVA_CLI ? kCliPrescribedWait : 0;
        if (run.ok && argv[0] == KESTROVA_RAW_CLIENT) {
            std::istringstream line(text);
            std::string word;
            line >> word >> run.bytesSent;
        }
        if (!run.ok) run.detail = text.empty() ? "exit status " + std::to_string(status) : text;
        return run;
    }
    std::istringstream line(text);
    std::string word;
    line >> word;
    if (word == "ok") {
        run.ok = true;
        line >> run.seconds >> run.bytesSent >> run.waited;
    } else {
        std::getline(line, run.detail);
        if (run.detail.empty()) run.detail = "the client ended without a result";
    }
    return run;
}

bool generate(const std::string& path, const std::string& method, long long bytes) {
    return testing::runProgram(KESTROVA_XSGEN,
                               {"--method", method, "--imagetype", "updateimage", "--bytes",
                                std::to_string(bytes), "--seed", "7", "--output", path},
                               std::chrono::minutes(10))
               .status == 0;
}

// One update by one client against a fresh simulator of the family on the transport.
// The TCP port in a simulator's resource string: "...::PORT::SOCKET" or "...::hislip0,PORT::INSTR".
std::string resourcePort(const std::string& resource, const std::string& transport) {
    if (transport == "socket") {
        const auto end = resource.rfind("::SOCKET");
        const auto begin = resource.rfind("::", end - 1);
        if (end == std::string::npos || begin == std::string::npos) return {};
        return resource.substr(begin + 2, end - begin - 2);
    }
    const auto comma = resource.find(',');
    if (comma == std::string::npos) return "4880";
    return resource.substr(comma + 1, resource.find("::", comma) - comma - 1);
}

ChildRun runOnce(const std::string& family, const std::string& transport, const std::string& client,
                 const std::string& file, const std::string& stateDir,
                 const std::string& logPath = {}) {
    std::vector<std::string> options = {"--family", family,
                                        transport == "socket" ? "--socket" : "--hislip", "0"};
    if (!logPath.empty()) options.insert(options.end(), {"--log", logPath});
    bench::SimChild sim(KESTROVA_SIM, options, 1);
    const std::string resource = sim.resource(transport == "socket" ? "SOCKET" : "hislip");
    if (!sim.ready() || resource.empty()) {
        ChildRun failed;
        failed.detail = "kestrova-sim did not start";
        return failed;
    }
    std::vector<std::string> argv;
    std::vector<std::pair<std::string, std::string>> environment;
    if (client == "engine") {
        // HiSLIP as the manual page names a LAN instrument; the socket resource as a whole
        // name, which the engine opens unchanged.
        const std::string prefix = "TCPIP0::", suffix = "::INSTR";
        const bool lan = transport != "socket";
        const std::string address =
            lan ? resource.substr(prefix.size(), resource.size() - prefix.size() - suffix.size())
                : resource;
        argv = {"/proc/self/exe", "--child", "engine", file, lan ? "TCPIP0" : "LAN", address};
    } else if (client == "cli") {
        // kestrova-cli update as a user runs it, for its peak memory.
        const std::string prefix = "TCPIP0::", suffix = "::INSTR";
        const bool lan = transport != "socket";
        const std::string address =
            lan ? resource.substr(prefix.size(), resource.size() - prefix.size() - suffix.size())
                : resource;
        argv = {KESTROVA_CLI, "update", file,         lan ? "--lan" : "--usb",
                address,      "--yes",  "--no-reboot"};
        // Its update history goes to the bench's temporary folder, not the user's.
        environment = {{"XDG_STATE_HOME", stateDir}};
    } else if (client == "raw") {
        argv = {KESTROVA_RAW_CLIENT, family, transport, resourcePort(resource, transport), file};
    } else if (client == "baseline") {
        argv = {"/proc/self/exe", "--child", "baseline-" + family, file, resource};
    } else {
        argv = {"/usr/bin/python3", PYVISA_PY_UPDATE, resource, file, family};
    }
    // The simulator's CPU time while it served this client, without its start-up.
    double userBefore = 0, userAfter = 0;
    const double simBefore = bench::processCpuSeconds(sim.pid(), &userBefore);
    ChildRun run = runChild(argv, environment);
    run.simCpuSeconds = bench::processCpuSeconds(sim.pid(), &userAfter) - simBefore;
    run.simUserSeconds = userAfter - userBefore;
    return run;
}

// The block commands and their replies in a simulator log, without the time stamps.
std::vector<std::string> blockEvents(const std::string& logPath) {
    std::vector<std::string> events;
    std::ifstream log(logPath);
    bool afterBlock = false;
    for (std::string line; std::getline(log, line);) {
        const auto t = line.find("\"t\":");
        if (t != std::string::npos) {
            const auto end = line.find_first_of(",}", t);
            line.erase(t, end - t + (line[end] == ',' ? 1 : 0));
        }
        const bool block = line.find("\"event\":\"command\"") != std::string::npos &&
                           line.find("\"block\":") != std::string::npos;
        if (block || (afterBlock && line.find("\"event\":\"reply\"") != std::string::npos)) {
            events.push_back(line);
        }
        afterBlock = block;
    }
    return events;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream list(text);
    for (std::string item; std::getline(list, item, ',');) items.push_back(item);
    return items;
}

struct Case {
    std::string family, transport;
    std::map<std::string, std::vector<ChildRun>> runs;  // by client
    std::vector<double> timeRatio, cpuRatio;            // CLI to raw client, per round
    std::vector<double> pairRatio;  // the same for client and simulator CPU together
    long long bytes = 0;
};

std::string mib(long kib) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(kib) / 1024.0);
    return text;
}

std::string list(const std::vector<double>& values) {
    std::string text;
    char item[32];
    for (double v : values) {
        std::snprintf(item, sizeof item, "%s%.2f", text.empty() ? "" : " ", v);
        text += item;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 4 && args[0] == "--child") return childMain(args);

    long long imageMib = 64;
    int rounds = 7;
    std::vector<std::string> memoryMib = {"1", "256"};
    std::vector<std::string> transports = {"socket", "hislip"};
    std::vector<std::string> families = {"tarvik", "durnel"};
    bool pyvisaPy = false;
    bool library = false;
    bool pin = true;
    std::string markdown;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const std::string value = i + 1 < args.size() ? args[i + 1] : "";
        if (a == "--pyvisa-py") {
            pyvisaPy = true;
        } else if (a == "--library") {
            library = true;
        } else if (a == "--no-pin") {
            pin = false;
        } else if (a == "--mib" && !value.empty()) {
            imageMib = std::atoll(value.c_str()), ++i;
        } else if (a == "--rounds" && !value.empty()) {
            rounds = std::max(1, std::atoi(value.c_str())), ++i;
        } else if (a == "--memory-mib" && !value.empty()) {
            memoryMib = split(value), ++i;
        } else if (a == "--transports" && !value.empty()) {
            transports = split(value), ++i;
        } else if (a == "--families" && !value.empty()) {
            families = split(value), ++i;
        } else if (a == "--markdown" && !value.empty()) {
            markdown = value, ++i;
        } else {
            std::fprintf(stderr,
                         "usage: update-bench [--mib N] [--rounds N] [--memory-mib A,B] "
                         "[--transports socket,hislip] [--families tarvik,durnel] [--library] "
                         "[--pyvisa-py] [--no-pin] [--markdown FILE]\n");
            return 64;
        }
    }

    const std::string placement = bench::pinToOneCore(pin);
    std::printf("update-bench: %s\n%s\n", placement.c_str(), bench::machineDescription().c_str());
    const fs::path dir = fs::temp_directory_path() / ("kestrova-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string stateDir = (dir / "state").string();
    fs::create_directories(stateDir);
    int failures = 0;

    std::vector<std::string> clients = {"cli", "raw"};
    if (library) clients.insert(clients.end(), {"engine", "baseline"});
    if (pyvisaPy) clients.push_back("pyvisa-py");
    std::vector<Case> cases;
    std::map<std::string, std::string> files;
    for (const std::string& family : families) {
        const std::string file = (dir / (family + ".xs")).string();
        if (!generate(file, family, imageMib << 20)) {
            std::printf("%s: cannot generate the image\n", family.c_str());
            ++failures;
            continue;
        }
        files[family] = file;
        for (const std::string& transport : transports) {
            // The same blocks on the wire: the simulator's log of a kestrova-cli run and of a
            // raw client run hold the same block commands, sizes and replies.
            const std::string cliLog = (dir / "cli.log").string();
            const std::string rawLog = (dir / "raw.log").string();
            const ChildRun e = runOnce(family, transport, "cli", file, stateDir, cliLog);
            const ChildRun b = runOnce(family, transport, "raw", file, stateDir, rawLog);
            const auto cliBlocks = blockEvents(cliLog);
            const bool same =
                e.ok && b.ok && !cliBlocks.empty() && cliBlocks == blockEvents(rawLog);
            std::printf(
                "%s over %s: %zu block commands and replies, kestrova-cli and raw client "
                "logs %s%s%s\n",
                family.c_str(), transport.c_str(), cliBlocks.size(), same ? "agree" : "DIFFER",
                e.ok ? "" : "; kestrova-cli: ", e.ok ? "" : e.detail.c_str());
            if (!same) ++failures;
            fs::remove(cliLog);
            fs::remove(rawLog);
            cases.push_back({family, transport, {}, {}, {}, {}, 0});
        }
    }

    std::printf("\n%d interleaved rounds, %lld MiB update images; figures are median [range]\n",
                rounds, imageMib);
    for (int round = 0; round < rounds; ++round) {
        for (Case& c : cases) {
            std::vector<std::string> order = clients;
            // pyvisa-py speaks the raw socket here, not HiSLIP.
            if (c.transport != "socket")
                order.erase(std::remove(order.begin(), order.end(), std::string("pyvisa-py")),
                            order.end());
            std::rotate(order.begin(), order.begin() + round % order.size(), order.end());
            std::map<std::string, ChildRun> now;
            for (const std::string& client : order) {
                now[client] = runOnce(c.family, c.transport, client, files[c.family], stateDir);
                if (!now[client].ok) {
                    std::printf("round %d %s %s %s failed: %s\n", round + 1, c.family.c_str(),
                                c.transport.c_str(), client.c_str(), now[client].detail.c_str());
                    ++failures;
                }
            }
            if (!now["cli"].ok || !now["raw"].ok) continue;
            for (const auto& [client, run] : now) {
                if (run.ok) c.runs[client].push_back(run);
            }
            c.bytes = now["raw"].bytesSent;
            c.timeRatio.push_back(now["cli"].transfer() / now["raw"].transfer());
            c.cpuRatio.push_back(now["cli"].cpuSeconds / now["raw"].cpuSeconds);
            c.pairRatio.push_back((now["cli"].cpuSeconds + now["cli"].simCpuSeconds) /
                                  (now["raw"].cpuSeconds + now["raw"].simCpuSeconds));
        }
    }

    std::ostringstream table;
    table << "| family | transport | client | wall s | client CPU s | simulator CPU s | "
             "simulator µs per 4 KiB | of which user µs | peak RSS MiB |\n"
             "|---|---|---|---|---|---|---|---|---|\n";
    std::ostringstream ratios;
    ratios << "| family | transport | wall time ratio | per round | client CPU ratio | per round "
              "| client + simulator CPU ratio |\n|---|---|---|---|---|---|---|\n";
    std::printf(
        "(wall s: the whole update without the progress-window wait, which the procedure "
        "prescribes and the others do not have; for kestrova-cli the whole process less 0.3 s)\n");
    std::printf("%-7s %-7s %-10s %24s %24s %24s %18s %18s %10s\n", "family", "over", "client",
                "wall s", "client cpu s", "sim cpu s", "sim us/4KiB", "sim user us/4KiB",
                "peak MiB");
    for (const Case& c : cases) {
        const double blocks = static_cast<double>(c.bytes) / 4096.0;
        for (const std::string& client : clients) {
            const auto found = c.runs.find(client);
            if (found == c.runs.end()) continue;
            std::vector<double> transfer, cpu, sim, simPerBlock, simUserPerBlock;
            long peak = 0;
            for (const ChildRun& r : found->second) {
                transfer.push_back(r.transfer());
                cpu.push_back(r.cpuSeconds);
                sim.push_back(r.simCpuSeconds);
                simPerBlock.push_back(blocks > 0 ? r.simCpuSeconds / blocks * 1e6 : 0);
                simUserPerBlock.push_back(blocks > 0 ? r.simUserSeconds / blocks * 1e6 : 0);
                peak = std::max(peak, r.peakKiB);
            }
            const std::string t = bench::format(bench::spread(transfer));
            const std::string u = bench::format(bench::spread(cpu));
            const std::string s = bench::format(bench::spread(sim));
            const std::string p = bench::format(bench::spread(simPerBlock), "%.2f");
            const std::string q = bench::format(bench::spread(simUserPerBlock), "%.2f");
            std::printf("%-7s %-7s %-10s %24s %24s %24s %18s %18s %10s\n", c.family.c_str(),
                        c.transport.c_str(), client.c_str(), t.c_str(), u.c_str(), s.c_str(),
                        p.c_str(), q.c_str(), mib(peak).c_str());
            table << "| " << c.family << " | " << c.transport << " | " << client << " | " << t
                  << " | " << u << " | " << s << " | " << p << " | " << q << " | " << mib(peak)
                  << " |\n";
        }
        const std::string tr = bench::format(bench::spread(c.timeRatio), "%.2f");
        const std::string cr = bench::format(bench::spread(c.cpuRatio), "%.2f");
        const std::string pr = bench::format(bench::spread(c.pairRatio), "%.2f");
        std::printf(
            "%-7s %-7s kestrova-cli/raw client wall %s (rounds: %s), cpu %s (rounds: %s), "
            "client+sim cpu %s\n",
            c.family.c_str(), c.transport.c_str(), tr.c_str(), list(c.timeRatio).c_str(),
            cr.c_str(), list(c.cpuRatio).c_str(), pr.c_str());
        ratios << "| " << c.family << " | " << c.transport << " | " << tr << " | "
               << list(c.timeRatio) << " | " << cr << " | " << list(c.cpuRatio) << " | " << pr
               << " |\n";
    }
    for (const auto& [family, file] : files) fs::remove(file);

    std::ostringstream memory;
    memory << "| family | image MiB | file MB | peak RSS MiB |\n|---|---|---|---|\n";
    std::printf("\nPeak memory of kestrova-cli update (maximum resident set of its process)\n");
    std::printf("%-8s %10s %14s %12s\n", "family", "image MiB", "file MB", "peak MiB");
    for (const std::string& family : families) {
        for (const std::string& size : memoryMib) {
            const std::string file = (dir / (family + "-" + size + ".xs")).string();
            if (!generate(file, family, std::atoll(size.c_str()) << 20)) {
                ++failures;
                continue;
            }
            char fileMb[32];
            std::snprintf(fileMb, sizeof fileMb, "%.1f",
                          static_cast<double>(fs::file_size(file)) / 1e6);
            const ChildRun run = runOnce(family, transports.front(), "cli", file, stateDir);
            if (run.ok) {
                std::printf("%-8s %10s %14s %12s\n", family.c_str(), size.c_str(), fileMb,
                            mib(run.peakKiB).c_str());
                memory << "| " << family << " | " << size << " | " << fileMb << " | "
                       << mib(run.peakKiB) << " |\n";
            } else {
                std::printf("%-8s %10s run failed: %s\n", family.c_str(), size.c_str(),
                            run.detail.c_str());
                ++failures;
            }
            fs::remove(file);
        }
    }
    fs::remove_all(dir);

    if (!markdown.empty()) {
        std::ofstream out(markdown);
        out << "### Whole updates (update-bench)\n\n"
            << rounds << " interleaved rounds, " << imageMib << " MiB update images, " << placement
            << ". Figures are median [range] over the rounds. Wall time is the whole update "
               "without the prescribed progress-window wait. For `kestrova-cli update --yes "
               "--no-reboot` (cli) and the raw client (raw, `update-raw-client`, which has no "
               "such wait) it is the process's wall time from its start to its reaping, less "
               "0.3 s for cli; for the engine alone and the minimal client over libvantrelvisa "
               "(engine, baseline) the time inside their process from before connecting, less "
               "the engine's own measure of the wait. Client CPU is "
               "the user + system time of the client's process, peak RSS its largest resident "
               "set.\n\n"
            << table.str()
            << "\n`kestrova-cli update` against the raw client (below 1: the CLI is faster):\n\n"
            << ratios.str() << "\nPeak memory of `kestrova-cli update --yes "
            << "--no-reboot` (one update per image size):\n\n"
            << memory.str();
    }
    return failures == 0 ? 0 : 1;
}
