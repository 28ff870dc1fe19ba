// Throughput of libvantrelvisa against kestrova-sim: a 16 MB definite-length block written
// in one call, and 10,000 short query round trips, on each LAN transport. Beside it, for
// each transport, a minimal raw-socket client that puts the same bytes on the wire (the
// baseline), and pyvisa-py where it speaks the transport. Every figure is the best of a few
// interleaved rounds, since the machine is shared; ratios are to the transport's baseline
// (above 1 is faster).
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "RawClients.h"
#include "SimProcess.h"
#include "vantrelvisa/vantrelvisa.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int queries = 10000;
    size_t blockBytes = 16u << 20;
    int blocks = 3;
    int rounds = 5;
    bool portmapper = false;
    bool pyvisaPy = true;
};

struct Workload {
    std::string block;  // one whole block command, terminator included
    std::string query = "*idn?\n";
};

struct Result {
    std::string client;
    std::string transport;
    std::optional<double> blockSeconds;
    std::optional<double> querySeconds;
    std::string note;
};

Result subject(const char* client, const char* transport) {
    Result r;
    r.client = client;
    r.transport = transport;
    return r;
}

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// ---- libvantrelvisa ----

class VisaClient {
  public:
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
        do {
            status = viRead(vi_, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &count);
        } while (status == VI_SUCCESS_MAX_CNT);
        return status >= 0;
    }

  private:
    ViSession vi_ = 0;
    bool ok_ = false;
};

template <typename Client>
Result measure(Client& client, const Workload& work, const Options& options) {
    Result result;
    if (!client.ok() || !client.exchange(work.query)) {
        result.note = "could not connect";
        return result;
    }
    auto start = Clock::now();
    bool ok = true;
    for (int i = 0; ok && i < options.blocks; ++i) ok = client.exchange(work.block);
    if (ok) result.blockSeconds = seconds(start);
    start = Clock::now();
    for (int i = 0; ok && i < options.queries; ++i) ok = client.exchange(work.query);
    if (ok) result.querySeconds = seconds(start);
    if (!ok) result.note = "an exchange failed";
    return result;
}

// ---- pyvisa-py, run as a separate process ----

std::optional<double> runPyvisaPy(const std::string& resource, const char* kind, int count,
                                  size_t blockBytes) {
    std::string command = "/usr/bin/python3 " PYVISA_PY_CLIENT " '" + resource + "' " + kind + " " +
                          std::to_string(count) + " " + std::to_string(blockBytes) + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    char line[64] = {};
    bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    int status = ::pclose(pipe);
    if (!got || status != 0) return std::nullopt;
    return std::strtod(line, nullptr);
}

// Keeps the shorter time of each workload; a failure in any round is noted.
void keepBest(Result& best, const Result& now) {
    auto better = [](std::optional<double>& kept, const std::optional<double>& next) {
        if (next && (!kept || *next < *kept)) kept = next;
    };
    better(best.blockSeconds, now.blockSeconds);
    better(best.querySeconds, now.querySeconds);
    if (!now.note.empty()) best.note = now.note;
}

// The number after the first comma: "hislip0,PORT" or "127.0.0.1,PORT".
uint16_t portAfterComma(const std::string& resource) {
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

const Result* baselineFor(const std::vector<Result>& results, const std::string& transport) {
    for (const Result& r : results)
        if (r.client == "raw socket" && r.transport == transport) return &r;
    return nullptr;
}

void print(const std::vector<Result>& results, const Options& options) {
    double mb = static_cast<double>(options.blockBytes) * options.blocks / (1024.0 * 1024.0);
    std::printf("\n%-16s %-8s %14s %7s %16s %7s  %s\n", "client", "over",
                (std::to_string(options.blockBytes >> 20) + " MB block").c_str(), "ratio",
                (std::to_string(options.queries) + " queries").c_str(), "ratio", "");
    for (const Result& r : results) {
        const Result none;
        const Result& baseline =
            baselineFor(results, r.transport) ? *baselineFor(results, r.transport) : none;
        std::string block = "-", blockRatio = "-", query = "-", queryRatio = "-";
        char text[64];
        if (r.blockSeconds) {
            std::snprintf(text, sizeof text, "%.1f MB/s", mb / *r.blockSeconds);
            block = text;
            if (baseline.blockSeconds) {
                std::snprintf(text, sizeof text, "%.2f", *baseline.blockSeconds / *r.blockSeconds);
                blockRatio = text;
            }
        }
        if (r.querySeconds) {
            std::snprintf(text, sizeof text, "%.0f /s", options.queries / *r.querySeconds);
            query = text;
            if (baseline.querySeconds) {
                std::snprintf(text, sizeof text, "%.2f", *baseline.querySeconds / *r.querySeconds);
                queryRatio = text;
            }
        }
        std::printf("%-16s %-8s %14s %7s %16s %7s  %s\n", r.client.c_str(), r.transport.c_str(),
                    block.c_str(), blockRatio.c_str(), query.c_str(), queryRatio.c_str(),
                    r.note.c_str());
    }
}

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
        else {
            std::fprintf(
                stderr,
                "usage: %s [--queries N] [--block-mb M] [--blocks R] [--rounds K] [--portmapper] "
                "[--no-pyvisa-py]\n",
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
    std::vector<std::string> simOptions = {
        "--hislip", "0", "--vxi11",      "0",
        "--socket", "0", "--block-size", std::to_string(options.blockBytes + 64)};
    if (options.portmapper) simOptions.push_back("--portmapper");
    vantrelvisa::test::SimProcess sim(KESTROVA_SIM_PATH, simOptions, 3);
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
    uint16_t vxi11Port = options.portmapper ? 0 : portAfterComma(vxi11);
    std::vector<Result> results;
    for (const char* transport : {"SOCKET", "HiSLIP", "VXI-11"})
        for (const char* client : {"raw socket", "libvantrelvisa"})
            results.push_back(subject(client, transport));
    ViSession rm = 0;
    viOpenDefaultRM(&rm);
    for (int round = 0; round < options.rounds; ++round) {
        for (Result& r : results) {
            Result now;
            bool raw = r.client == "raw socket";
            if (r.transport == "SOCKET" && raw) {
                vantrelvisa::bench::RawSocketClient client(socketPort);
                now = measure(client, work, options);
            } else if (r.transport == "HiSLIP" && raw) {
                vantrelvisa::bench::RawHislipClient client(hislipPort);
                now = measure(client, work, options);
            } else if (r.transport == "VXI-11" && raw) {
                vantrelvisa::bench::RawVxi11Client client(vxi11Port);
                now = measure(client, work, options);
            } else {
                const std::string& resource = r.transport == "SOCKET"   ? socket
                                              : r.transport == "HiSLIP" ? hislip
                                                                        : vxi11;
                VisaClient client(rm, resource);
                now = measure(client, work, options);
            }
            keepBest(r, now);
        }
    }
    viClose(rm);

    if (options.pyvisaPy) {
        // pyvisa-py 0.5 speaks SOCKET and VXI-11 (through the portmapper), not HiSLIP.
        const std::pair<const char*, std::string> theirs[] = {{"SOCKET", socket},
                                                              {"VXI-11", vxi11}};
        for (const auto& [transport, resource] : theirs) {
            Result r = subject("pyvisa-py", transport);
            if (std::string(transport) == "VXI-11" && !options.portmapper) {
                r.note = "needs the portmapper on port 111 (run-visa-bench.sh)";
            } else {
                for (int round = 0; round < options.rounds; ++round) {
                    Result now;
                    now.blockSeconds =
                        runPyvisaPy(resource, "block", options.blocks, options.blockBytes);
                    now.querySeconds = runPyvisaPy(resource, "query", options.queries, 0);
                    if (!now.blockSeconds || !now.querySeconds) now.note = "pyvisa-py failed";
                    keepBest(r, now);
                }
            }
            results.push_back(r);
        }
    }
    print(results, options);
    return 0;
}
