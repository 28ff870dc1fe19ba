// Throughput of libvantrelvisa against kestrova-sim: a 16 MB definite-length block written
// in one call, and 10,000 short query round trips, on each LAN transport. Beside it, for
// each transport, a minimal raw-socket client that puts the same bytes on the wire (the
// baseline), and pyvisa-py where it speaks the transport. Client and simulator are pinned to
// one core when the machine has more; the clients take turns in interleaved rounds and every
// figure is the median of the rounds with their range; ratios are to the transport's baseline
// in the same round (above 1 is faster). CPU seconds are the client's (its thread, or the
// pyvisa-py process) and the simulator's during the same work.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "RawClients.h"
#include "vantrelvisa/vantrelvisa.h"

namespace {

using Clock = std::chrono::steady_clock;

// Defaults for one run; parse overwrites them from the command line. An empty markdown path means
// no file is written.
struct Options {
    int queries = 10000;
    size_t blockBytes = 16u << 20;
    int blocks = 3;
    int rounds = 7;
    bool portmapper = false;
    bool pyvisaPy = true;
    bool pin = true;
    std::string markdown;
};

struct Workload {
    // Built in main; the block command ends in '?', so each block exchange also waits for a reply.
    std::string block;  // one whole block command, terminator included
    std::string query = "*idn?\n";
};

// One client on one transport in one round. A seconds field stays empty when its phase failed, but
// the CPU fields are filled either way.
struct Result {
    std::string client;
    std::string transport;
    std::optional<double> blockSeconds;
    std::optional<double> querySeconds;
    double blockCpu = 0, queryCpu = 0;        // the client's
    double simBlockCpu = 0, simQueryCpu = 0;  // the simulator's
    std::string note;
};

// Every round of one client on one transport, and its ratios to the baseline per round.
struct Series {
    std::string client;
    std::string transport;
    // Each vector gains an entry only in rounds where that phase succeeded, so a series with
    // failures has fewer entries than rounds.
    std::vector<double> block, query, blockCpu, queryCpu, simBlockCpu, simQueryCpu;
    std::vector<double> blockRatio, queryRatio;
    // The query ratio by CPU: client and simulator share one core, so the time they need of
    // it is their CPU time together, whatever else the machine runs.
    std::vector<double> queryCpuRatio;
    std::string note;
};

// Counts only the calling thread's CPU time.
double threadCpu() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// RUSAGE_CHILDREN covers only children that have ended and been waited for, so the still-running
// simulator is not counted here, and the figure grows by a pyvisa-py run only after that run has
// been reaped.
double childrenCpu() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return kestrova::bench::cpuSeconds(usage);
}

// Set once in main before any measurement; measure and runPyvisaPy read it to sample the
// simulator's CPU.
pid_t simPid = 0;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// ---- libvantrelvisa ----

class VisaClient {
  public:
    // ok_ needs both the open and the 60-second timeout setting to succeed.
    VisaClient(ViSession rm, const std::string& resource) {
        ok_ = viOpen(rm, resource.c_str(), VI_NO_LOCK, 0, &vi_) == VI_SUCCESS &&
              viSetAttribute(vi_, VI_ATTR_TMO_VALUE, 60000) == VI_SUCCESS;
    }
    ~VisaClient() {
        if (vi_) viClose(vi_);
    }
    bool ok() const { return ok_; }
    bool exchange(const std::string& message) {
        ViUInt32 count = 0;
        if (viWrite(vi_, reinterpret_cast<ViConstBuf>(message.data()),
                    static_cast<ViUInt32>(message.size()), &count) != VI_SUCCESS)
            return false;
        char buffer[4096];
        ViStatus status;
        // VI_SUCCESS_MAX_CNT means the buffer filled before the reply ended, so reading goes on;
        // the bytes are discarded, and any negative status is a failure.
        do {
            status = viRead(vi_, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &count);
        } while (status == VI_SUCCESS_MAX_CNT);
        return status >= 0;
    }

  private:
    ViSession vi_ = 0;
    bool ok_ = false;
};

// One untimed query first checks that the client is connected. Then the block phase and the query
// phase are timed separately, each with the client's thread CPU and the simulator's CPU sampled
// around it.
template <typename Client>
Result measure(Client& client, const Workload& work, const Options& options) {
    Result result;
    if (!client.ok() || !client.exchange(work.query)) {
        result.note = "could not connect";
        return result;
    }
    auto start = Clock::now();
    double cpu = threadCpu();
    double sim = kestrova::bench::processCpuSeconds(simPid);
    bool ok = true;
    // Both loops stop at the first failed exchange, and a failed block phase also skips the whole
    // query phase, leaving querySeconds empty.
    for (int i = 0; ok && i < options.blocks; ++i) ok = client.exchange(work.block);
    if (ok) result.blockSeconds = seconds(start);
    result.blockCpu = threadCpu() - cpu;
    result.simBlockCpu = kestrova::bench::processCpuSeconds(simPid) - sim;
    start = Clock::now();
    cpu = threadCpu();
    sim = kestrova::bench::processCpuSeconds(simPid);
    for (int i = 0; ok && i < options.queries; ++i) ok = client.exchange(work.query);
    if (ok) result.querySeconds = seconds(start);
    result.queryCpu = threadCpu() - cpu;
    result.simQueryCpu = kestrova::bench::processCpuSeconds(simPid) - sim;
    if (!ok) result.note = "an exchange failed";
    return result;
}

// ---- pyvisa-py, run as a separate process ----

std::optional<double> runPyvisaPy(const std::string& resource, const char* kind, int count,
                                  size_t blockBytes, double& cpu, double& simCpu) {
    // The pyvisa-py process's CPU is taken as the growth in reaped children's CPU across the run,
    // and the simulator's CPU as the growth in its process CPU.
    const double before = childrenCpu();
    const double simBefore = kestrova::bench::processCpuSeconds(simPid);
    const auto run = kestrova::testing::runProgram(
        "/usr/bin/python3",
        {PYVISA_PY_CLIENT, resource, kind, std::to_string(count), std::to_string(blockBytes)},
        std::chrono::minutes(10));
    cpu = childrenCpu() - before;
    simCpu = kestrova::bench::processCpuSeconds(simPid) - simBefore;
    // The script's output is parsed as the elapsed seconds; a nonzero exit or empty output gives
    // no figure, although cpu and simCpu are still written.
    if (run.status != 0 || run.out.empty()) return std::nullopt;
    return std::strtod(run.out.c_str(), nullptr);
}

// Adds one round; a failure in any round is noted.
void record(Series& series, const Result& now) {
    // A phase adds its CPU figures only together with its time, so the time and CPU vectors of a
    // phase stay the same length.
    if (now.blockSeconds) {
        series.block.push_back(*now.blockSeconds);
        series.blockCpu.push_back(now.blockCpu);
        series.simBlockCpu.push_back(now.simBlockCpu);
    }
    if (now.querySeconds) {
        series.query.push_back(*now.querySeconds);
        series.queryCpu.push_back(now.queryCpu);
        series.simQueryCpu.push_back(now.simQueryCpu);
    }
    // A later non-empty note replaces an earlier one.
    if (!now.note.empty()) series.note = now.note;
}

// The number after the first comma: "hislip0,PORT" or "127.0.0.1,PORT".
uint16_t portAfterComma(const std::string& resource) {
    // Example: "hislip0,4880" gives 4880. Without a comma the result is 0.
    size_t comma = resource.find(',');
    if (comma == std::string::npos) return 0;
    return static_cast<uint16_t>(std::atoi(resource.c_str() + comma + 1));
}

uint16_t portOf(const std::string& socketResource) {
    // TCPIP0::host::PORT::SOCKET
    size_t end = socketResource.rfind("::SOCKET");
    size_t start = socketResource.rfind("::", end - 1);
    return static_cast<uint16_t>(std::stoi(socketResource.substr(start + 2, end - start - 2)));
}

// The per-round values in round order, space-separated, two decimals each.
std::string ratios(const std::vector<double>& values) {
    std::string text;
    char item[32];
    for (double v : values) {
        std::snprintf(item, sizeof item, "%s%.2f", text.empty() ? "" : " ", v);
        text += item;
    }
    return text;
}

// Each round's seconds become a rate before spread is taken, so the median and range are of rates.
// Example: amount 48 over 2 s gives 24.
std::string rate(const std::vector<double>& seconds, double amount, const char* number) {
    if (seconds.empty()) return "-";
    std::vector<double> rates;
    for (double s : seconds) rates.push_back(amount / s);
    return kestrova::bench::format(kestrova::bench::spread(rates), number);
}

// Prints "-" for a series with no rounds.
std::string figure(const std::vector<double>& values, const char* number = "%.2f") {
    return values.empty() ? "-" : kestrova::bench::format(kestrova::bench::spread(values), number);
}

// Writes two console lines per series, one for blocks and one for queries, and returns the same
// figures as a markdown table.
std::string print(const std::vector<Series>& results, const Options& options) {
    // Total block megabytes per phase; the defaults of 16 MiB × 3 give 48.
    const double mb = static_cast<double>(options.blockBytes) * options.blocks / (1024.0 * 1024.0);
    std::ostringstream md;
    md << "| client | over | " << (options.blockBytes >> 20) << " MB block MB/s | ratio | "
       << "client CPU s | simulator CPU s | " << options.queries << " queries /s | ratio | "
       << "ratio per round | client CPU s | simulator CPU s | ratio by CPU | per round |\n"
       << "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (const Series& r : results) {
        const std::string blockRate = rate(r.block, mb, "%.1f");
        const std::string queryRate = rate(r.query, options.queries, "%.0f");
        const std::string blockRatio = figure(r.blockRatio);
        const std::string queryRatio = figure(r.queryRatio);
        std::printf("%-14s %-7s block %s MB/s, ratio %s, cpu %s s, sim cpu %s s\n",
                    r.client.c_str(), r.transport.c_str(), blockRate.c_str(), blockRatio.c_str(),
                    figure(r.blockCpu, "%.3f").c_str(), figure(r.simBlockCpu, "%.3f").c_str());
        std::printf(
            "%-14s %-7s query %s /s, ratio %s (rounds: %s), cpu %s s, sim cpu %s s, "
            "ratio by cpu %s (rounds: %s)  %s\n",
            "", "", queryRate.c_str(), queryRatio.c_str(), ratios(r.queryRatio).c_str(),
            figure(r.queryCpu, "%.3f").c_str(), figure(r.simQueryCpu, "%.3f").c_str(),
            figure(r.queryCpuRatio).c_str(), ratios(r.queryCpuRatio).c_str(), r.note.c_str());
        md << "| " << r.client << " | " << r.transport << " | " << blockRate << " | " << blockRatio
           << " | " << figure(r.blockCpu, "%.3f") << " | " << figure(r.simBlockCpu, "%.3f") << " | "
           << queryRate << " | " << queryRatio << " | " << ratios(r.queryRatio) << " | "
           << figure(r.queryCpu, "%.3f") << " | " << figure(r.simQueryCpu, "%.3f") << " | "
           << figure(r.queryCpuRatio) << " | " << ratios(r.queryCpuRatio) << " |";
        if (!r.note.empty()) md << " " << r.note;
        md << "\n";
    }
    return md.str();
}

// value() reads the next argument as a number, or 0 when none is left. A zero or non-numeric count
// then fails the positivity check at the end. An unknown flag, or --markdown without a file,
// prints the usage and returns false.
bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() { return i + 1 < argc ? std::atol(argv[++i]) : 0L; };
        if (arg == "--queries")
            options.queries = static_cast<int>(value());
        else if (arg == "--block-mb")
            options.blockBytes = static_cast<size_t>(value()) << 20;
        else if (arg == "--blocks")
            options.blocks = static_cast<int>(value());
        else if (arg == "--rounds")
            options.rounds = static_cast<int>(value());
        else if (arg == "--portmapper")
            options.portmapper = true;
        else if (arg == "--no-pyvisa-py")
            options.pyvisaPy = false;
        else if (arg == "--no-pin")
            options.pin = false;
        else if (arg == "--markdown" && i + 1 < argc)
            options.markdown = argv[++i];
        else {
            std::fprintf(
                stderr,
                "usage: %s [--queries N] [--block-mb M] [--blocks R] [--rounds K] [--portmapper] "
                "[--no-pyvisa-py] [--no-pin] [--markdown FILE]\n",
                argv[0]);
            return false;
        }
    }
    return options.queries > 0 && options.blockBytes > 0 && options.blocks > 0 &&
           options.rounds > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) return 2;
    // The returned text describes the placement and is printed and written to the markdown.
    const std::string placement = kestrova::bench::pinToOneCore(options.pin);
    std::printf("vantrelvisa-bench: %s\n%s\n", placement.c_str(),
                kestrova::bench::machineDescription().c_str());
    std::vector<std::string> simOptions = {
        "--hislip", "0", "--vxi11",      "0",
        "--socket", "0", "--block-size", std::to_string(options.blockBytes + 64)};
    if (options.portmapper) simOptions.push_back("--portmapper");
    kestrova::bench::SimChild sim(KESTROVA_SIM_PATH, simOptions, 3);
    simPid = sim.pid();
    // An empty resource string means the simulator did not report that transport.
    std::string hislip = sim.resource("hislip");
    std::string vxi11 = sim.resource("inst0");
    std::string socket = sim.resource("SOCKET");
    if (hislip.empty() || vxi11.empty() || socket.empty()) {
        std::fprintf(stderr, "the simulator did not get ready\n");
        return 1;
    }
    Workload work;
    std::string length = std::to_string(options.blockBytes);
    work.block = ":diag:upd:block? 1, #" + std::to_string(length.size()) + length +
                 std::string(options.blockBytes, 'S') + "\n";
    std::printf("kestrova-sim serving %s, %s, %s\n", hislip.c_str(), vxi11.c_str(), socket.c_str());

    uint16_t socketPort = portOf(socket);
    uint16_t hislipPort = portAfterComma(hislip);
    // With the portmapper, the VXI-11 port is left 0 so the raw client looks it up on port 111.
    uint16_t vxi11Port = options.portmapper ? 0 : portAfterComma(vxi11);
    std::vector<Series> results;
    // Series indices stay fixed for the whole run: raw and library clients for each transport,
    // followed by the pyvisa-py rows when enabled.
    for (const char* transport : {"SOCKET", "HiSLIP", "VXI-11"})
        for (const char* client : {"raw socket", "libvantrelvisa"})
            results.push_back({client, transport, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}});
    // pyvisa-py 0.5 speaks SOCKET and VXI-11 (through the portmapper), not HiSLIP.
    const std::pair<const char*, std::string> theirs[] = {{"SOCKET", socket}, {"VXI-11", vxi11}};
    if (options.pyvisaPy) {
        for (const auto& [transport, resource] : theirs) {
            Series r{"pyvisa-py", transport, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
            // Without the portmapper this row keeps the note and is skipped every round, so it
            // shows "-" throughout.
            if (std::string(transport) == "VXI-11" && !options.portmapper)
                r.note = "needs the portmapper on port 111 (run-visa-bench.sh)";
            results.push_back(r);
        }
    }
    ViSession rm = 0;
    viOpenDefaultRM(&rm);
    for (int round = 0; round < options.rounds; ++round) {
        std::map<std::string, Result> baseline;  // this round's raw client, by transport
        std::vector<std::size_t> order;
        // Example: with 8 series, round 9 rotates by 1, so the order starts at index 1 and index 0
        // runs last.
        for (std::size_t i = 0; i < results.size(); ++i) order.push_back(i);
        // The clients take turns; the order turns every round, the raw client of a transport
        // still running before the others of its transport are compared with it below.
        std::rotate(order.begin(), order.begin() + static_cast<long>(round % order.size()),
                    order.end());
        // A skipped pyvisa-py row still gets a default entry here through operator[], but with no
        // seconds it yields no ratio.
        std::map<std::size_t, Result> now;
        for (std::size_t index : order) {
            Series& r = results[index];
            Result& result = now[index];
            bool raw = r.client == "raw socket";
            if (r.client == "pyvisa-py") {
                if (!r.note.empty() && r.note.find("portmapper") != std::string::npos) continue;
                const std::string& resource = r.transport == "SOCKET" ? socket : vxi11;
                result.blockSeconds =
                    runPyvisaPy(resource, "block", options.blocks, options.blockBytes,
                                result.blockCpu, result.simBlockCpu);
                result.querySeconds = runPyvisaPy(resource, "query", options.queries, 0,
                                                  result.queryCpu, result.simQueryCpu);
                if (!result.blockSeconds || !result.querySeconds) result.note = "pyvisa-py failed";
            } else if (r.transport == "SOCKET" && raw) {
                vantrelvisa::bench::RawSocketClient client(socketPort);
                result = measure(client, work, options);
            } else if (r.transport == "HiSLIP" && raw) {
                vantrelvisa::bench::RawHislipClient client(hislipPort);
                result = measure(client, work, options);
            } else if (r.transport == "VXI-11" && raw) {
                vantrelvisa::bench::RawVxi11Client client(vxi11Port);
                result = measure(client, work, options);
            } else {
                const std::string& resource = r.transport == "SOCKET"   ? socket
                                              : r.transport == "HiSLIP" ? hislip
                                                                        : vxi11;
                VisaClient client(rm, resource);
                result = measure(client, work, options);
            }
            record(r, result);
            // Only raw clients set the baseline; pyvisa-py and library results are compared
            // against it after every client has run.
            if (raw) baseline[r.transport] = result;
        }
        // A ratio is the baseline's seconds over this client's, so above 1 is faster: a baseline
        // of 2.0 s against 2.5 s gives 0.8. The raw client's own ratio is 1. A failed baseline
        // phase leaves that ratio out for the round.
        for (auto& [index, result] : now) {
            Series& r = results[index];
            const Result& base = baseline[r.transport];
            if (result.blockSeconds && base.blockSeconds)
                r.blockRatio.push_back(*base.blockSeconds / *result.blockSeconds);
            if (result.querySeconds && base.querySeconds) {
                r.queryRatio.push_back(*base.querySeconds / *result.querySeconds);
                // The CPU ratio compares client plus simulator CPU, baseline over this client, and
                // is skipped when nothing was counted.
                const double spent = result.queryCpu + result.simQueryCpu;
                if (spent > 0)
                    r.queryCpuRatio.push_back((base.queryCpu + base.simQueryCpu) / spent);
            }
        }
    }
    viClose(rm);
    const std::string table = print(results, options);
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    long simPeak = 0;
    // stop fills simPeak with the simulator's peak RSS. ru_maxrss is in KiB on Linux, hence the
    // division by 1024 for MiB.
    sim.stop(&simPeak);
    std::printf(
        "peak RSS: bench process (raw clients and libvantrelvisa) %.1f MiB, simulator %.1f "
        "MiB\n",
        static_cast<double>(self.ru_maxrss) / 1024.0, static_cast<double>(simPeak) / 1024.0);
    // The markdown file is written only when a path was given, with the same table as the console.
    if (!options.markdown.empty()) {
        std::ofstream out(options.markdown);
        out << "### VISA transports (vantrelvisa-bench)\n\n"
            << options.rounds << " interleaved rounds, " << placement
            << ". Each round: " << options.blocks << " x " << (options.blockBytes >> 20)
            << " MB block writes and " << options.queries
            << " `*idn?` queries per client. Median [range] over the rounds; ratios to the raw "
               "client of the transport in the same round (above 1: faster).\n\n"
            << table << "\nPeak RSS: bench process " << self.ru_maxrss / 1024
            << " MiB (raw clients and libvantrelvisa together, with the 16 MB block), simulator "
            << simPeak / 1024 << " MiB.\n";
    }
    return 0;
}
