#pragma once

#include <string>
#include <vector>

// The state of the stand-in linux-gpib library: what the tests script and what the
// library under test did. One device on board 0; the test reaches it through
// standInGpibState() after loading the same file.
struct StandInGpibWrite {
    std::string data;
    bool eoi = false;
};

struct StandInGpibState {
    // ibdev fails with this iberr when it is not -1 (and with `devCount` in ibcnt).
    int devError = -1;
    long devCount = 0;
    // Arguments of the last ibdev.
    int board = -1, pad = -1, sad = -1, openTimeout = -1, sendEoi = -1, openEos = -1;
    int openDescriptors = 0;
    // Settings as the library under test left them.
    int timeout = -1;
    int eos = 0;
    std::vector<int> timeoutsSet;
    // Traffic.
    std::vector<StandInGpibWrite> writes;
    std::string output;     // bytes the device will send
    bool outputEoi = true;  // the last of them carries EOI
    int writeError = -1;    // ibwrt fails with this iberr when it is not -1
    int clears = 0;
    // Board-level remote enable and bus commands, in order: "REN1", "REN0", and each
    // command byte as two hex digits, separated by blanks.
    std::string bus;
    // Listener search: only board 0 is configured, at address `boardPad`; ibln finds a
    // listener at each of `listeners`.
    int boardPad = 0;
    std::vector<int> listeners;
    // Service requests (the build with serial polls): the device asserts SRQ while
    // `requestingService` is set; a serial poll answers `statusByte` with RQS and ends it.
    bool requestingService = false;
    int statusByte = 0;
    int serialPolls = 0;
};

using StandInGpibStateCall = StandInGpibState* (*)();
