#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {

// Bits of linux-gpib's ibsta and values of iberr that this library acts on.
namespace gpib {
constexpr int kErr = 0x8000;
constexpr int kTimo = 0x4000;
constexpr int kEnd = 0x2000;
constexpr int kRqs = 0x0800;   // the device requests service (device descriptors)
constexpr int kReos = 0x0400;  // ibeos: stop reading on the EOS character

constexpr int kEdvr = 0;
constexpr int kEcic = 1;
constexpr int kEnol = 2;
constexpr int kEadr = 3;
constexpr int kEarg = 4;
constexpr int kEsac = 5;
constexpr int kEabo = 6;
constexpr int kEneb = 7;
constexpr int kEcap = 11;
}  // namespace gpib

// The outcome of one linux-gpib call: its return value (ibsta for most calls, the
// descriptor for ibdev) with iberr and the byte count read right after it.
struct GpibResult {
    int value = 0;
    int error = 0;
    long count = 0;

    bool failed(bool isDescriptor = false) const {
        return isDescriptor ? value < 0 : (value & gpib::kErr) != 0;
    }
};

// linux-gpib's user library, loaded at run time so that it is never needed to build or to
// load this library. When it offers only its process-wide error globals, every call and the
// reading of iberr and ibcntl after it happen under one process-wide lock.
class GpibLibrary {
  public:
    static constexpr const char* kSystemFile = "libgpib.so.0";

    // Loads `file`; on failure VI_ERROR_LIBRARY_NFOUND and a sentence in `detail`.
    static ViStatus load(const std::string& file, std::shared_ptr<GpibLibrary>& library,
                         std::string& detail);

    ~GpibLibrary();
    GpibLibrary(const GpibLibrary&) = delete;
    GpibLibrary& operator=(const GpibLibrary&) = delete;

    GpibResult dev(int board, int pad, int sad, int timeout, int sendEoi, int eos) const;
    GpibResult write(int ud, const void* data, long count) const;
    GpibResult read(int ud, void* buffer, long count) const;
    GpibResult clear(int ud) const;
    GpibResult setTimeout(int ud, int timeout) const;
    GpibResult setEos(int ud, int eos) const;
    GpibResult setEot(int ud, int sendEoi) const;
    GpibResult offline(int ud) const;
    bool canSerialPoll() const { return ibrsp_ != nullptr; }
    GpibResult serialPoll(int ud, char& statusByte) const;
    // ibwait with an empty mask: the descriptor's status at once, without waiting.
    bool canWait() const { return ibwait_ != nullptr; }
    GpibResult currentStatus(int ud) const;
    bool canTrigger() const { return ibtrg_ != nullptr; }
    GpibResult trigger(int ud) const;
    // Remote enable on a board (ibsre) and bus commands sent with ATN (ibcmd).
    bool canControlRemote() const { return ibsre_ != nullptr && ibcmd_ != nullptr; }
    GpibResult setRemoteEnable(int board, bool on) const;
    GpibResult command(int board, const void* bytes, long count) const;
    // Listener search on a board (ibln) and the board's own primary address (ibask).
    bool canFindListeners() const { return ibln_ != nullptr && ibask_ != nullptr; }
    GpibResult findListener(int board, int pad, int sad, bool& found) const;
    GpibResult ownAddress(int board, int& pad) const;

  private:
    GpibLibrary() = default;
    template <typename Call>
    GpibResult locked(Call call) const;

    void* handle_ = nullptr;
    int (*ibdev_)(int, int, int, int, int, int) = nullptr;
    int (*ibwrt_)(int, const void*, long) = nullptr;
    int (*ibrd_)(int, void*, long) = nullptr;
    int (*ibclr_)(int) = nullptr;
    int (*ibtmo_)(int, int) = nullptr;
    int (*ibeos_)(int, int) = nullptr;
    int (*ibeot_)(int, int) = nullptr;
    int (*ibonl_)(int, int) = nullptr;
    int (*ibrsp_)(int, char*) = nullptr;
    int (*ibtrg_)(int) = nullptr;
    int (*ibwait_)(int, int) = nullptr;
    int (*ibsre_)(int, int) = nullptr;
    int (*ibcmd_)(int, const void*, long) = nullptr;
    int (*ibln_)(int, int, int, short*) = nullptr;
    int (*ibask_)(int, int, int*) = nullptr;
    // iberr and the count: thread-safe getters when the library has them, else its globals.
    int (*threadIberr_)() = nullptr;
    long (*threadIbcntl_)() = nullptr;
    const int* iberr_ = nullptr;
    const long* ibcntl_ = nullptr;
    const int* ibcnt_ = nullptr;
};

}  // namespace vantrelvisa
