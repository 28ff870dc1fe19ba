// Whole tarvik and durnel updates of generated images against kestrova-sim, through the
// engine and through a minimal client that sends the same command sequence over the same
// VISA library and transport (the baseline); then the engine's peak memory for a small and a
// large image. Each run is a child process of its own, so that its peak memory is its own.
//
// update-bench [--mib N] [--runs N] [--memory-mib A,B]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "BaselineClient.h"
#include "EngineClient.h"
#include "SimProcess.h"

namespace {

using namespace kestrova;
namespace fs = std::filesystem;

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double waited = 0;
    long long bytesSent = 0;
    long peakKiB = 0;
    std::string detail;
};

// Child side: one update, timed, printed as "ok SECONDS BYTES" or "fail TEXT".
int childMain(const std::string& client, const std::string& file, const std::string& lan) {
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    long long bytes = 0;
    double waited = 0;
    std::string detail;
    if (client == "engine") {
        const bench::EngineResult r = bench::engineUpdate(file, lan);
        ok = r.ok, bytes = r.bytesSent, detail = r.result, waited = r.waitedSeconds;
    } else {
        const std::string resource = "TCPIP0::" + lan + "::INSTR";
        const bench::BaselineResult r =
            client == "baseline-tarvik"
                ? bench::baselineTarvikUpdate(KESTROVA_VISA, resource, file)
                : bench::baselineDurnelUpdate(KESTROVA_VISA, resource, file);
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

ChildRun runChild(const std::string& client, const std::string& file, const std::string& lan) {
    ChildRun run;
    int out[2];
    if (pipe(out) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        execl("/proc/self/exe", "update-bench", "--child", client.c_str(), file.c_str(),
              lan.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.peakKiB = usage.ru_maxrss;
    std::istringstream line(text);
    std::string word;
    line >> word;
    if (word == "ok") {
        run.ok = true;
        line >> run.seconds >> run.bytesSent >> run.waited;
    } else {
        std::getline(line, run.detail);
    }
    return run;
}

bool generate(const std::string& path, const std::string& method, long long bytes) {
    const std::string command = std::string(KESTROVA_XSGEN) + " --method " + method +
                                " --imagetype updateimage --bytes " + std::to_string(bytes) +
                                " --seed 7 --output " + path;
    return std::system(command.c_str()) == 0;
}

// One update against a fresh simulator of the family.
ChildRun runOnce(const std::string& family, const std::string& client, const std::string& file) {
    testing::SimProcess sim(KESTROVA_SIM, {"--family", family, "--hislip", "0"});
    if (!sim.ready()) {
        ChildRun failed;
        failed.detail = "kestrova-sim did not start";
        return failed;
    }
    return runChild(client, file, sim.lanAddress());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--child") return childMain(args[1], args[2], args[3]);

    long long mib = 8;
    int runs = 3;
    std::vector<long long> memoryMib = {1, 64};
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--mib") mib = std::atoll(args[i + 1].c_str());
        if (args[i] == "--runs") runs = std::atoi(args[i + 1].c_str());
        if (args[i] == "--memory-mib") {
            memoryMib.clear();
            std::stringstream list(args[i + 1]);
            for (std::string item; std::getline(list, item, ',');) {
                memoryMib.push_back(std::atoll(item.c_str()));
            }
        }
    }

    const fs::path dir = fs::temp_directory_path() / ("kestrova-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    int failures = 0;

    std::printf("Whole update of a %lld MiB image (update image), median of %d runs each\n", mib,
                runs);
    std::printf(
        "(\"waits\" is the engine's progress-window delay of 0.2 s, slept in 300 ms steps,\n"
        " that the baseline does not have; \"ratio w/o waits\" leaves it out)\n");
    std::printf("%-8s %10s %10s %12s %8s %16s %12s\n", "family", "engine s", "waits s",
                "baseline s", "ratio", "ratio w/o waits", "engine MB/s");
    for (const std::string family : {"tarvik", "durnel"}) {
        const std::string file = (dir / (family + ".xs")).string();
        if (!generate(file, family, mib << 20)) {
            std::printf("%-8s cannot generate the image\n", family.c_str());
            ++failures;
            continue;
        }
        std::vector<double> engine;
        std::vector<double> waits;
        std::vector<double> baseline;
        long long bytes = 0;
        for (int run = 0; run < runs; ++run) {
            const ChildRun e = runOnce(family, "engine", file);
            const ChildRun b = runOnce(family, "baseline-" + family, file);
            if (!e.ok || !b.ok) {
                std::printf("%-8s run failed: engine %s / baseline %s\n", family.c_str(),
                            e.ok ? "ok" : e.detail.c_str(), b.ok ? "ok" : b.detail.c_str());
                ++failures;
                continue;
            }
            engine.push_back(e.seconds);
            waits.push_back(e.waited);
            baseline.push_back(b.seconds);
            bytes = e.bytesSent;
        }
        if (engine.empty()) continue;
        const double e = median(engine);
        const double w = median(waits);
        const double b = median(baseline);
        std::printf("%-8s %10.3f %10.3f %12.3f %8.3f %16.3f %12.1f\n", family.c_str(), e, w, b,
                    e / b, (e - w) / b, static_cast<double>(bytes) / e / 1e6);
        fs::remove(file);
    }

    std::printf("\nEngine peak memory (maximum resident set of the update's process)\n");
    std::printf("%-8s %10s %14s %12s\n", "family", "image MiB", "file MB", "peak MiB");
    for (const std::string family : {"tarvik", "durnel"}) {
        for (const long long size : memoryMib) {
            const std::string file = (dir / (family + "-" + std::to_string(size) + ".xs")).string();
            if (!generate(file, family, size << 20)) {
                ++failures;
                continue;
            }
            const double fileMb = static_cast<double>(fs::file_size(file)) / 1e6;
            const ChildRun run = runOnce(family, "engine", file);
            if (run.ok) {
                std::printf("%-8s %10lld %14.1f %12.1f\n", family.c_str(), size, fileMb,
                            static_cast<double>(run.peakKiB) / 1024.0);
            } else {
                std::printf("%-8s %10lld run failed: %s\n", family.c_str(), size,
                            run.detail.c_str());
                ++failures;
            }
            fs::remove(file);
        }
    }
    fs::remove_all(dir);
    return failures == 0 ? 0 : 1;
}
