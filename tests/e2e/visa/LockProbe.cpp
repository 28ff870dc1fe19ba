// A second process for the lock tests, with a library of its own: opens RESOURCE, does one
// thing and prints the VISA status it got. It exits with its session still open, as scripts
// do; the library gives the session's locks back at exit.
//   vantrelvisa_lock_probe RESOURCE TIMEOUT_MS query            *idn? and its reply
//   vantrelvisa_lock_probe RESOURCE TIMEOUT_MS exclusive        viLock, then viUnlock
//   vantrelvisa_lock_probe RESOURCE TIMEOUT_MS shared KEY       viLock with KEY
//   vantrelvisa_lock_probe RESOURCE TIMEOUT_MS threads          threads, one after another,
//       each opening a session with a lock, querying and closing it, then ending; the probe
//       prints only once every thread has been joined, so a thread that cannot end shows as
//       a probe that never answers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "vantrelvisa/vantrelvisa.h"

namespace {

ViStatus query(ViSession vi) {
    ViUInt32 count = 0;
    ViStatus status = viWrite(vi, reinterpret_cast<ViConstBuf>("*idn?\n"), 6, &count);
    if (status < VI_SUCCESS) return status;
    char reply[256];
    status = viRead(vi, reinterpret_cast<ViPBuf>(reply), sizeof reply, &count);
    return status < VI_SUCCESS ? status : VI_SUCCESS;
}

// One thread's use of the library: everything it made is closed before it ends.
ViStatus useFromOneThread(ViSession rm, const char* resource, ViUInt32 timeout) {
    ViSession vi = 0;
    ViStatus status = viOpen(rm, resource, VI_EXCLUSIVE_LOCK, timeout, &vi);
    if (status < VI_SUCCESS) return status;
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, timeout);
    status = query(vi);
    const ViStatus closed = viClose(vi);
    return status < VI_SUCCESS ? status : closed;
}

ViStatus run(int argc, char** argv) {
    if (argc < 4) return VI_ERROR_INV_PARAMETER;
    const std::string what = argv[3];
    const auto timeout = static_cast<ViUInt32>(std::strtoul(argv[2], nullptr, 10));
    ViSession rm = 0, vi = 0;
    ViStatus status = viOpenDefaultRM(&rm);
    if (status < VI_SUCCESS) return status;
    status = viOpen(rm, argv[1], VI_NO_LOCK, 0, &vi);
    if (status < VI_SUCCESS) return status;
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, timeout);
    if (what == "query") return query(vi);
    if (what == "exclusive") {
        status = viLock(vi, VI_EXCLUSIVE_LOCK, timeout, nullptr, nullptr);
        if (status >= VI_SUCCESS) viUnlock(vi);
        return status;
    }
    if (what == "shared" && argc > 4) {
        char key[VI_FIND_BUFLEN];
        return viLock(vi, VI_SHARED_LOCK, timeout, argv[4], key);
    }
    if (what == "threads") {
        status = viClose(vi);
        for (int i = 0; i < 8 && status >= VI_SUCCESS; ++i)
            std::thread([&] { status = useFromOneThread(rm, argv[1], timeout); }).join();
        return status;
    }
    return VI_ERROR_INV_PARAMETER;
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("%ld\n", static_cast<long>(run(argc, argv)));
    return 0;
}
