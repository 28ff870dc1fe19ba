// A large IEEE 488.2 block through formatted I/O on each LAN transport: viPrintf "%*b" out to
// kestrova-sim's trace memory and viQueryf "%#b" back, for read and write buffers of several
// sizes, beside viRead of the same reply. Prints MB/s, the median of five rounds.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "vantrelvisa/vantrelvisa.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBytes = 4 << 20;
constexpr int kRounds = 5;

double megabytesPerSecond(Clock::time_point start) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return kBytes / seconds / 1e6;
}

// viRead of the reply that "%#b" scans, in pieces of the buffer size.
bool rawRead(ViSession vi, std::vector<uint8_t>& into, ViUInt32 piece) {
    ViUInt32 count = 0;
    if (viWrite(vi, reinterpret_cast<ViConstBuf>("TRAC:DATA?\n"), 11, &count) != VI_SUCCESS)
        return false;
    size_t total = 0;
    for (;;) {
        ViStatus status = viRead(vi, into.data() + total, piece, &count);
        total += count;
        if (status < 0) return false;
        // A raw socket ends a read at every line feed of the data: read on to the length.
        if (status == VI_SUCCESS && total >= static_cast<size_t>(kBytes)) return true;
        if (total + piece > into.size()) return false;
    }
}

}  // namespace

int main() {
    kestrova::bench::SimChild sim(KESTROVA_SIM_PATH,
                                  {"--hislip", "0", "--vxi11", "0", "--socket", "0", "--block-size",
                                   std::to_string(kBytes + 64)},
                                  3);
    std::vector<uint8_t> data(kBytes), back(kBytes + (1 << 20));
    for (int i = 0; i < kBytes; ++i) data[i] = static_cast<uint8_t>(i);
    ViSession rm = 0;
    if (viOpenDefaultRM(&rm) != VI_SUCCESS) return 1;
    std::printf("formatted-block-bench: a %d MiB %%b block, MB/s (median of %d)\n", kBytes >> 20,
                kRounds);
    std::printf("%-8s %10s %10s %10s %10s\n", "", "buffer", "viPrintf", "viQueryf", "viRead");
    for (const char* part : {"hislip", "inst0", "SOCKET"}) {
        ViSession vi = 0;
        if (viOpen(rm, sim.resource(part).c_str(), VI_NO_LOCK, 0, &vi) != VI_SUCCESS) return 1;
        viSetAttribute(vi, VI_ATTR_TMO_VALUE, 30000);
        for (ViUInt32 size : {4096u, 65536u, 1u << 20}) {
            viSetBuf(vi, VI_READ_BUF | VI_WRITE_BUF, size);
            std::vector<double> out, in, raw;
            for (int round = 0; round < kRounds; ++round) {
                auto start = Clock::now();
                if (viPrintf(vi, "TRAC:DATA %*b\n", kBytes, data.data()) != VI_SUCCESS) return 1;
                out.push_back(megabytesPerSecond(start));
                int count = static_cast<int>(back.size());
                start = Clock::now();
                if (viQueryf(vi, "TRAC:DATA?\n", "%#b", &count, back.data()) != VI_SUCCESS ||
                    count != kBytes)
                    return 1;
                in.push_back(megabytesPerSecond(start));
                start = Clock::now();
                if (!rawRead(vi, back, size)) return 1;
                raw.push_back(megabytesPerSecond(start));
            }
            std::printf("%-8s %10u %10.0f %10.0f %10.0f\n", part, size,
                        kestrova::bench::spread(out).median, kestrova::bench::spread(in).median,
                        kestrova::bench::spread(raw).median);
        }
        viClose(vi);
    }
    viClose(rm);
    return 0;
}
