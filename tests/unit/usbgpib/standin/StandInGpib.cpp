// A stand-in for linux-gpib's user library with the entry points and globals that
// libvantrelvisa resolves, acting as one scripted device.
#include "StandInGpib.h"

#include <algorithm>
#include <cstring>

namespace {

// ibsta bits ERR, TIMO, END and CMPL as this library sets them; kReos is the bit in an eos value
// that makes ibrd stop at that value's low byte.
constexpr int kErr = 0x8000, kTimo = 0x4000, kEnd = 0x2000, kCmpl = 0x0100;
constexpr int kReos = 0x0400;
// iberr codes returned: EDVR for an unknown descriptor, EARG for a bad argument, EABO for a read
// with nothing scripted.
constexpr int kEdvr = 0, kEarg = 4, kEabo = 6;
// The only device descriptor ibdev hands out; board-level calls take descriptor 0 instead.
constexpr int kDescriptor = 16;

// The single device's state, shared by every entry point and handed to tests through
// standInGpibState.
StandInGpibState state;

}  // namespace

extern "C" {

// Exported by name so the library under test can resolve the status globals as it would
// linux-gpib's.
__attribute__((visibility("default"))) int ibsta = 0;
__attribute__((visibility("default"))) int iberr = 0;
__attribute__((visibility("default"))) int ibcnt = 0;
__attribute__((visibility("default"))) long ibcntl = 0;

__attribute__((visibility("default"))) StandInGpibState* standInGpibState() {
    return &state;
}

#ifdef STANDIN_THREAD_GETTERS
// linux-gpib 4 also offers per-thread copies. This build leaves junk in the globals, so a
// library that reads them instead of the getters is caught.
thread_local int threadIberr = 0;
thread_local long threadIbcntl = 0;
__attribute__((visibility("default"))) int ThreadIberr() {
    return threadIberr;
}
__attribute__((visibility("default"))) long ThreadIbcntl() {
    return threadIbcntl;
}
#endif

// Every entry point ends here: it sets ibsta, iberr, ibcnt and ibcntl together and returns the
// status. In the thread-getter build only the thread-locals get the true error and count, while
// the globals get 99 and -1.
static int finish(int status, int error, long count) {
#ifdef STANDIN_THREAD_GETTERS
    threadIberr = error;
    threadIbcntl = count;
    error = 99;
    count = -1;
#endif
    ibsta = status;
    iberr = error;
    // ibcnt gets the count narrowed to int; ibcntl keeps it as long.
    ibcnt = static_cast<int>(count);
    ibcntl = count;
    return status;
}

// Only descriptor 16 is known, and only while at least one ibdev has not been taken offline by
// ibonl(ud, 0).
static bool known(int ud) {
    return ud == kDescriptor && state.openDescriptors > 0;
}

__attribute__((visibility("default"))) int ibdev(int board, int pad, int sad, int timo,
                                                 int send_eoi, int eos) {
    // The arguments are recorded before the failure check, so a test sees what was asked even when
    // devError makes ibdev fail.
    state.board = board;
    state.pad = pad;
    state.sad = sad;
    state.openTimeout = timo;
    state.sendEoi = send_eoi;
    state.openEos = eos;
    // A failing ibdev returns -1 and leaves timeout, eos and the descriptor count untouched.
    if (state.devError != -1) {
        finish(kErr, state.devError, state.devCount);
        return -1;
    }
    state.timeout = timo;
    state.eos = eos;
    ++state.openDescriptors;
    finish(kCmpl, 0, 0);
    return kDescriptor;
}

__attribute__((visibility("default"))) int ibwrt(int ud, const void* buf, long count) {
    if (!known(ud)) return finish(kErr, kEdvr, 0);
    if (state.writeError != -1) return finish(kErr, state.writeError, 0);
    // Each write records the EOI setting in force at that moment, so an ibeot between writes shows
    // in the next entry.
    state.writes.push_back({std::string(static_cast<const char*>(buf), count), state.sendEoi != 0});
    return finish(kCmpl, 0, count);
}

__attribute__((visibility("default"))) int ibrd(int ud, void* buf, long count) {
    if (!known(ud)) return finish(kErr, kEdvr, 0);
    // With no bytes scripted, the read fails as a timeout: ERR and TIMO with EABO.
    if (state.output.empty()) return finish(kErr | kTimo, kEabo, 0);
    long take = std::min<long>(count, static_cast<long>(state.output.size()));
    bool end = false;
    // Example: output A\nBC, eos kReos|'\n' and count 10. take starts at 4, and the \n at index 1
    // lies before it, so take becomes 2 with END and BC stays for the next read.
    if (state.eos & kReos) {
        auto at = state.output.find(static_cast<char>(state.eos & 0xFF));
        if (at != std::string::npos && static_cast<long>(at) < take) {
            take = static_cast<long>(at) + 1;
            end = true;
        }
    }
    std::memcpy(buf, state.output.data(), take);
    state.output.erase(0, take);
    // END is also set when the read empties the output and outputEoi is true, even without a
    // termination match.
    if (state.output.empty() && state.outputEoi) end = true;
    return finish(kCmpl | (end ? kEnd : 0), 0, take);
}

__attribute__((visibility("default"))) int ibclr(int ud) {
    if (!known(ud)) return finish(kErr, kEdvr, 0);
    ++state.clears;
    // Clearing the device drops any bytes it still had to send.
    state.output.clear();
    return finish(kCmpl, 0, 0);
}

__attribute__((visibility("default"))) int ibsre(int ud, int v) {
    // Board-level calls accept only descriptor 0.
    if (ud != 0) return finish(kErr, kEdvr, 0);
    state.bus += v ? "REN1 " : "REN0 ";
    return finish(kCmpl, 0, 0);
}

__attribute__((visibility("default"))) int ibcmd(int ud, const void* cmd, long count) {
    if (ud != 0) return finish(kErr, kEdvr, 0);
    static const char hex[] = "0123456789ABCDEF";
    for (long i = 0; i < count; ++i) {
        auto byte = static_cast<const unsigned char*>(cmd)[i];
        // Each byte becomes two upper-case hex digits and a blank; 0x3F appends "3F ".
        state.bus += {hex[byte >> 4], hex[byte & 15], ' '};
    }
    return finish(kCmpl, 0, count);
}

__attribute__((visibility("default"))) int ibtmo(int ud, int v) {
    if (!known(ud)) return finish(kErr, kEdvr, 0);
    // Values outside 0 to 17 fail with EARG and leave timeout and timeoutsSet unchanged.
    if (v < 0 || v > 17) return finish(kErr, kEarg, 0);
    state.timeout = v;
    state.timeoutsSet.push_back(v);
    return finish(kCmpl, 0, 0);
}

__attribute__((visibility("default"))) int ibeos(int ud, int v) {
    if (!known(ud)) return finish(kErr, kEdvr, 0);
    state.eos = v;
    return finish(kCmpl, 0, 0);
}

__attribute__((visibility("default"))) int ibeot(int ud, int v) {
    if (!known(ud)) return finish(kErr, kEdvr, 0);
    state.sendEoi = v;
    return finish(kCmpl, 0, 0);
}

__attribute__((visibility("default"))) int ibonl(int ud, int onl) {
    if (!known(ud)) return finish(kErr, kEdvr, 0);
    // Only onl 0 takes the descriptor offline; any other value succeeds and changes nothing.
    if (onl == 0) --state.openDescriptors;
    return finish(kCmpl, 0, 0);
}

__attribute__((visibility("default"))) int ibask(int ud, int option, int* value) {
    constexpr int kIbaPad = 0x1;
    if (ud != 0) return finish(kErr, kEdvr, 0);
    // Only the board's primary address is answered; every other option fails with EARG.
    if (option != kIbaPad) return finish(kErr, kEarg, 0);
    *value = state.boardPad;
    return finish(kCmpl, 0, 0);
}

__attribute__((visibility("default"))) int ibln(int ud, int pad, int sad, short* found) {
    if (ud != 0) return finish(kErr, kEdvr, 0);
    // A primary address outside 0 to 30 or any nonzero sad fails with EARG; otherwise found is 1
    // exactly when pad is among listeners.
    if (pad < 0 || pad > 30 || sad != 0) return finish(kErr, kEarg, 0);
    *found =
        std::find(state.listeners.begin(), state.listeners.end(), pad) != state.listeners.end();
    return finish(kCmpl, 0, 0);
}

#ifdef STANDIN_SERVICE_REQUESTS
__attribute__((visibility("default"))) int ibwait(int ud, int mask) {
    constexpr int kRqs = 0x0800;
    // Only mask 0, a poll of the current status, is accepted, and it reports RQS while
    // requestingService is set.
    if (!known(ud) || mask != 0) return finish(kErr, kEarg, 0);
    return finish(kCmpl | (state.requestingService ? kRqs : 0), 0, 0);
}

__attribute__((visibility("default"))) int ibrsp(int ud, char* statusByte) {
    if (!known(ud)) return finish(kErr, kEdvr, 0);
    ++state.serialPolls;
    *statusByte = static_cast<char>(state.statusByte | (state.requestingService ? 0x40 : 0));
    state.requestingService = false;
    return finish(kCmpl, 0, 0);
}
#endif

}  // extern "C"
