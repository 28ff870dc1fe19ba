// Times the image check (header read, then every record of the image) and the file's SHA-256
// on a large firmware file, and prints how far the process's peak memory grew meanwhile.
//
// image-check-bench [--mib N] [--file FILE]
//   --mib N     generate a tarvik file of N MiB of image data with kestrova-xsgen into the
//               temporary folder (256 by default) and remove it afterwards
//   --file F    check an existing file instead
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/FileDigest.h"
#include "firmware/FirmwareHeaderReader.h"
#include "firmware/ImageFile.h"
#include "platform/MessageBoxes.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class SilentBoxes final : public kestrova::platform::MessageBoxes {
  public:
    kestrova::platform::Answer show(const kestrova::platform::MessageBoxRequest&) override {
        return kestrova::platform::Answer::Ok;
    }
};

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// User and system time of this process so far: on a loaded machine the wall time also counts
// the time other processes had the processor.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    long mib = 256;
    std::string path;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--mib") {
            mib = std::atol(argv[i + 1]);
        } else if (option == "--file") {
            path = argv[i + 1];
        } else {
            std::fprintf(stderr, "usage: image-check-bench [--mib N] [--file FILE]\n");
            return 64;
        }
    }
    bool generated = false;
    if (path.empty()) {
        path = (fs::temp_directory_path() /
                ("kestrova-image-check-" + std::to_string(getpid()) + ".xs"))
                   .string();
        const std::string command = std::string("'") + KESTROVA_XSGEN +
                                    "' --method tarvik --record-bytes 32 --bytes " +
                                    std::to_string(mib * 1024 * 1024) + " -o '" + path + "'";
        std::printf("writing %ld MiB of image data with kestrova-xsgen ...\n", mib);
        std::fflush(stdout);
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "kestrova-xsgen failed\n");
            return 1;
        }
        generated = true;
    }
    const double fileMiB = static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0);

    const long peakBefore = peakKiB();
    auto start = Clock::now();
    double cpuStart = cpuSeconds();
    kestrova::FirmwareImage file;
    if (!file.open(path)) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    kestrova::FirmwareHeader header;
    std::vector<std::string> models;
    SilentBoxes boxes;
    file.readHeader(header, models, boxes);
    // The one pass a front end makes: the check, the counts and the SHA-256 together.
    const bool passed = kestrova::validateFirmwareImage(file, header, boxes);
    const kestrova::ImageReport& report = file.report();
    const double checkSeconds = secondsSince(start);
    const double checkCpu = cpuSeconds() - cpuStart;
    const long peakAfterCheck = peakKiB();

    start = Clock::now();
    cpuStart = cpuSeconds();
    std::string digest;
    kestrova::fileSha256Hex(path, digest);
    const double digestSeconds = secondsSince(start);
    const double digestCpu = cpuSeconds() - cpuStart;
    const long peakAfterDigest = peakKiB();

    std::printf("file                %.1f MiB, %llu data bytes in %llu records, %s\n", fileMiB,
                static_cast<unsigned long long>(report.dataBytes),
                static_cast<unsigned long long>(report.records[3]), passed ? "passed" : "REFUSED");
    std::printf("one pass (+sha-256) %.2f s  (%.0f MiB/s of file), %.2f s of processor time\n",
                checkSeconds, fileMiB / checkSeconds, checkCpu);
    std::printf("sha-256 alone       %.2f s  (%.0f MiB/s), %.2f s of processor time\n",
                digestSeconds, fileMiB / digestSeconds, digestCpu);
    std::printf("peak memory growth  %ld KiB during the check, %ld KiB during the digest\n",
                peakAfterCheck - peakBefore, peakAfterDigest - peakAfterCheck);
    if (generated) fs::remove(path);
    return passed ? 0 : 1;
}
