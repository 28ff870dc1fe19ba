#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "sim/Net.h"

namespace kestrova::sim {

// The locks of one unit, which its clients hold across connections: VXI-11 links
// (device_lock, exclusive only) and HiSLIP sessions (AsyncLock, exclusive or shared by name).
// - The exclusive lock is granted when no other client holds it and no other client holds a
//   shared lock, unless the requester shares that lock itself (it then raises its lock).
// - A shared lock is granted when no other client holds the exclusive lock and either no
//   shared lock is held or the requested name is the one that is held.
// - A client may have its messages carried out unless another client holds the exclusive
//   lock, or clients hold a shared lock it is not part of.
// Every wait also ends when the peer of the connection `fd` goes away (or the unit drops its
// connections), so that no thread waits for a client that is gone.
class UnitLocks {
  public:
    using Client = uint64_t;
    static Client vxi11Link(int32_t lid) { return (1ull << 32) | static_cast<uint32_t>(lid); }
    static Client hislipSession(uint16_t id) { return (2ull << 32) | id; }

    enum class Outcome { granted, refused, alreadyHeld };
    // The exclusive lock (empty name) or the shared lock `name`, waiting up to `timeout`.
    Outcome lock(Client client, std::string_view name, std::chrono::milliseconds timeout,
                 SocketHandle fd);
    enum class Released { none, exclusive, shared };
    // Releases the client's exclusive lock if it holds one, else its shared lock.
    Released release(Client client);
    void releaseAll(Client client);

    bool mayOperate(Client client) const;
    // Waits until the client may operate: up to `timeout`, or without a bound but the peer's.
    bool awaitTurn(Client client, std::optional<std::chrono::milliseconds> timeout,
                   SocketHandle fd);

    struct Info {
        bool exclusive = false;  // some client holds the exclusive lock
        uint32_t holders = 0;    // clients holding a lock of either kind
    };
    Info info() const;

  private:
    struct Held {
        bool exclusive = false;
        bool shared = false;
    };
    bool grantable(Client client, std::string_view name) const;
    bool mayOperateLocked(Client client) const;
    // Waits on the condition in short slices until `ready`, the deadline or the peer's end.
    template <typename Ready>
    bool waitFor(std::unique_lock<std::mutex>& lock, Ready ready,
                 std::optional<std::chrono::steady_clock::time_point> until, SocketHandle fd);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<Client, Held> holders_;
    std::string sharedName_;
};

}  // namespace kestrova::sim
