#pragma once

// What every benchmark here shares: pinning to one core, a simulator child whose CPU time is
// taken when it is reaped, and the median and range of repeated rounds.
#include <sched.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/SimulatorProcess.h"

namespace kestrova::bench {

// Pins this process, and so every child it starts later, to the last core when the machine
// has more than one: client and simulator then share one core, as they would take turns on a
// loaded machine, and the scheduler's placement stops showing up in the figures. Returns a
// line that says what was done.
inline std::string pinToOneCore(bool wanted) {
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (!wanted) return "not pinned (--no-pin), " + std::to_string(cores) + " cores";
    if (cores <= 1) return "one core: nothing to pin";
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(static_cast<int>(cores - 1), &set);
    if (::sched_setaffinity(0, sizeof set, &set) != 0) return "pinning refused, unpinned";
    return "client and simulator pinned together to core " + std::to_string(cores - 1) + " of " +
           std::to_string(cores);
}

inline double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

inline double cpuSeconds(const rusage& usage) {
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// User and system time of a running process so far, from /proc (clock-tick resolution);
// user time alone in *user when asked.
inline double processCpuSeconds(pid_t pid, double* user = nullptr) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto paren = text.rfind(')');
    if (paren == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = paren + 2; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field.push_back(text[i]);
        }
    }
    // Fields after the name: state is [0]; utime [11], stime [12].
    if (fields.size() < 13) return 0;
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    if (user) *user = std::stod(fields[11]) / ticks;
    return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
}

// The peak resident set of a running process so far (VmHWM), in KiB; 0 once it has ended.
inline long peakResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// A line describing the machine and its load, for the record of a run.
inline std::string machineDescription() {
    std::string model;
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    utsname name{};
    ::uname(&name);
    double load[3] = {};
    ::getloadavg(load, 3);
    char text[512];
    std::snprintf(text, sizeof text, "%s, %ld cores, Linux %s, load average %.2f %.2f %.2f",
                  model.c_str(), ::sysconf(_SC_NPROCESSORS_ONLN), name.release, load[0], load[1],
                  load[2]);
    return text;
}

// kestrova-sim as a child: started with the options given, ready once it has printed as many
// `ready RESOURCE` lines as it has listeners; stop() ends it and returns the CPU seconds it
// used in all.
class SimChild {
  public:
    SimChild(const std::string& program, const std::vector<std::string>& options,
             std::size_t listeners)
        : sim_(program, options, listeners) {}
    ~SimChild() { stop(); }
    SimChild(const SimChild&) = delete;
    SimChild& operator=(const SimChild&) = delete;

    pid_t pid() const { return pid_; }
    bool ready() const { return sim_.ready(); }
    std::string resource(const std::string& part) const { return sim_.resource(part); }
    // Ends the simulator; its CPU seconds (user + system), peak RSS in KiB.
    double stop(long* peakKiB = nullptr) {
        if (!stopped_) {
            stopped_ = true;
            // Its own peak, from /proc while it still runs (the system's figure at the reap
            // may be this process's size, carried over through the spawn).
            peakKiB_ = peakResidentKiB(pid_);
            sim_.stop();
            cpu_ = sim_.process().cpuSeconds();
        }
        if (peakKiB) *peakKiB = peakKiB_;
        return cpu_;
    }

  private:
    testing::SimulatorProcess sim_;
    pid_t pid_ = static_cast<pid_t>(sim_.process().id());
    bool stopped_ = false;
    double cpu_ = 0;
    long peakKiB_ = 0;
};

// Median and range of the values of repeated rounds.
struct Spread {
    double median = 0, low = 0, high = 0;
};

inline Spread spread(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

inline std::string format(const Spread& s, const char* number = "%.3f") {
    char a[32], b[32], c[32];
    std::snprintf(a, sizeof a, number, s.median);
    std::snprintf(b, sizeof b, number, s.low);
    std::snprintf(c, sizeof c, number, s.high);
    return std::string(a) + " [" + b + "-" + c + "]";
}

}  // namespace kestrova::bench
