/*
 * Loads linux-gpib's shared library at run time with dlopen, looks up its functions with dlsym,
 * and wraps each call to return a GpibResult holding its return value, iberr and the byte count.
 * An object is only made by load, which hands it out through a shared_ptr; the destructor closes
 * the handle. Eight functions plus a source for iberr and for the count are required; the optional
 * ones stay null and are meant to be checked with the can… queries before use. Every wrapper goes
 * through locked, which serializes calls process-wide unless both thread getters were found.
 */
#include "gpib/GpibLibrary.h"

#include <dlfcn.h>

namespace vantrelvisa {
namespace {

std::mutex& callLock() {
    // One mutex for every GpibLibrary object, created on first use.
    static std::mutex lock;
    return lock;
}

template <typename Pointer>
bool resolve(void* handle, const char* symbol, Pointer& out) {
    out = reinterpret_cast<Pointer>(dlsym(handle, symbol));
    return out != nullptr;
}

}  // namespace

ViStatus GpibLibrary::load(const std::string& file, std::shared_ptr<GpibLibrary>& library,
                           std::string& detail) {
    std::shared_ptr<GpibLibrary> loaded(new GpibLibrary);
    // RTLD_NOW resolves the library's own dependencies at load, so a broken install fails here
    // rather than on a first call; RTLD_LOCAL keeps its symbols out of later lookups by other
    // libraries.
    loaded->handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!loaded->handle_) {
        detail = "The GPIB support library is not installed: " + file +
                 " (linux-gpib) could not be loaded. Install and configure linux-gpib to use "
                 "GPIB instruments.";
        return VI_ERROR_LIBRARY_NFOUND;
    }
    void* h = loaded->handle_;
    const char* missing = nullptr;
    // The chain stops at the first required name not found, so the message names only that one.
    if (!resolve(h, "ibdev", loaded->ibdev_))
        missing = "ibdev";
    else if (!resolve(h, "ibwrt", loaded->ibwrt_))
        missing = "ibwrt";
    else if (!resolve(h, "ibrd", loaded->ibrd_))
        missing = "ibrd";
    else if (!resolve(h, "ibclr", loaded->ibclr_))
        missing = "ibclr";
    else if (!resolve(h, "ibtmo", loaded->ibtmo_))
        missing = "ibtmo";
    else if (!resolve(h, "ibeos", loaded->ibeos_))
        missing = "ibeos";
    else if (!resolve(h, "ibeot", loaded->ibeot_))
        missing = "ibeot";
    else if (!resolve(h, "ibonl", loaded->ibonl_))
        missing = "ibonl";
    // Optional functions: left null when absent, which the can… queries report.
    resolve(h, "ibrsp", loaded->ibrsp_);
    resolve(h, "ibtrg", loaded->ibtrg_);
    resolve(h, "ibwait", loaded->ibwait_);
    resolve(h, "ibsre", loaded->ibsre_);
    resolve(h, "ibcmd", loaded->ibcmd_);
    resolve(h, "ibln", loaded->ibln_);
    resolve(h, "ibask", loaded->ibask_);
    // Runs only if nothing is missing yet; prefers the thread getter, else the address of the
    // global iberr variable.
    if (!missing && !resolve(h, "ThreadIberr", loaded->threadIberr_) &&
        !resolve(h, "iberr", loaded->iberr_))
        missing = "iberr";
    // Count sources in order of preference: ThreadIbcntl, the long ibcntl, then the int ibcnt; the
    // message names ibcntl if none exists.
    if (!missing && !resolve(h, "ThreadIbcntl", loaded->threadIbcntl_) &&
        !resolve(h, "ibcntl", loaded->ibcntl_) && !resolve(h, "ibcnt", loaded->ibcnt_))
        missing = "ibcntl";
    // The loaded object is released here, its destructor closing the handle, and `library` is left
    // as it was.
    if (missing) {
        detail = "The GPIB support library " + file + " lacks " + missing +
                 "; install a complete linux-gpib.";
        return VI_ERROR_LIBRARY_NFOUND;
    }
    library = std::move(loaded);
    return VI_SUCCESS;
}

GpibLibrary::~GpibLibrary() {
    if (handle_) dlclose(handle_);
}

template <typename Call>
GpibResult GpibLibrary::locked(Call call) const {
    // With the thread-safe getters each thread sees its own iberr and count; the globals
    // are shared, so calls that read them afterwards take turns.
    std::unique_lock guard(callLock(), std::defer_lock);
    // Locks if either getter is missing: with ThreadIberr but no ThreadIbcntl, another thread's
    // call could still overwrite the global count before it is read.
    if (!threadIberr_ || !threadIbcntl_) guard.lock();
    GpibResult result;
    result.value = call();
    // Read right after the call, under the same lock when locked, so they belong to this call.
    result.error = threadIberr_ ? threadIberr_() : *iberr_;
    result.count = threadIbcntl_ ? threadIbcntl_() : ibcntl_ ? *ibcntl_ : *ibcnt_;
    return result;
}

GpibResult GpibLibrary::dev(int board, int pad, int sad, int timeout, int sendEoi, int eos) const {
    return locked([&] { return ibdev_(board, pad, sad, timeout, sendEoi, eos); });
}
GpibResult GpibLibrary::write(int ud, const void* data, long count) const {
    return locked([&] { return ibwrt_(ud, data, count); });
}
GpibResult GpibLibrary::read(int ud, void* buffer, long count) const {
    return locked([&] { return ibrd_(ud, buffer, count); });
}
GpibResult GpibLibrary::clear(int ud) const {
    return locked([&] { return ibclr_(ud); });
}
GpibResult GpibLibrary::setTimeout(int ud, int timeout) const {
    return locked([&] { return ibtmo_(ud, timeout); });
}
GpibResult GpibLibrary::setEos(int ud, int eos) const {
    return locked([&] { return ibeos_(ud, eos); });
}
GpibResult GpibLibrary::setEot(int ud, int sendEoi) const {
    return locked([&] { return ibeot_(ud, sendEoi); });
}
GpibResult GpibLibrary::offline(int ud) const {
    // ibonl with 0 takes the descriptor offline.
    return locked([&] { return ibonl_(ud, 0); });
}
GpibResult GpibLibrary::currentStatus(int ud) const {
    // A mask of 0 makes ibwait return the status without waiting.
    return locked([&] { return ibwait_(ud, 0); });
}

GpibResult GpibLibrary::serialPoll(int ud, char& statusByte) const {
    return locked([&] { return ibrsp_(ud, &statusByte); });
}
GpibResult GpibLibrary::trigger(int ud) const {
    return locked([&] { return ibtrg_(ud); });
}
GpibResult GpibLibrary::setRemoteEnable(int board, bool on) const {
    return locked([&] { return ibsre_(board, on ? 1 : 0); });
}
GpibResult GpibLibrary::command(int board, const void* bytes, long count) const {
    return locked([&] { return ibcmd_(board, bytes, count); });
}
GpibResult GpibLibrary::findListener(int board, int pad, int sad, bool& found) const {
    short listening = 0;
    GpibResult result = locked([&] { return ibln_(board, pad, sad, &listening); });
    // Set even when the call failed; listening then stays 0 and found is false.
    found = listening != 0;
    return result;
}
GpibResult GpibLibrary::ownAddress(int board, int& pad) const {
    constexpr int kIbaPad = 0x1;
    return locked([&] { return ibask_(board, kIbaPad, &pad); });
}

}  // namespace vantrelvisa
