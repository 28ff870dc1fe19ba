#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrova::cli {

// The transport under a fleet's progress channel. On Linux a sequenced-packet socket pair;
// on Windows a message-mode named pipe of a unique name whose write end was opened for
// overlapped I/O. Both keep each event one message, so one read is one event.

// The largest event a child sends; anything longer is no event.
inline constexpr std::size_t kFleetProgressMaxEvent = 256;

// The option by which a child learns its end of the channel, and the value it carries: a
// descriptor on Linux, a handle value on Windows.
#ifdef _WIN32
inline constexpr const char* kFleetProgressOption = "--progress-handle";
inline constexpr long long kFleetProgressEndMax = 0xFFFFFFFFLL;
#else
inline constexpr const char* kFleetProgressOption = "--progress-fd";
inline constexpr long long kFleetProgressEndMax = 1LL << 20;
#endif

// One end of a channel (a descriptor or a handle value; -1 none), closed with this object.
class ProgressEnd {
  public:
    ProgressEnd() = default;
    explicit ProgressEnd(std::intptr_t value) : value_(value) {}
    ~ProgressEnd() { reset(); }
    ProgressEnd(ProgressEnd&& other) noexcept : value_(other.release()) {}
    ProgressEnd& operator=(ProgressEnd&& other) noexcept {
        if (this != &other) {
            reset();
            value_ = other.release();
        }
        return *this;
    }
    ProgressEnd(const ProgressEnd&) = delete;
    ProgressEnd& operator=(const ProgressEnd&) = delete;

    std::intptr_t get() const { return value_; }
    bool valid() const { return value_ >= 0; }
    std::intptr_t release() {
        const std::intptr_t value = value_;
        value_ = -1;
        return value;
    }
    void reset();

  private:
    std::intptr_t value_ = -1;
};

// A new channel for one child: the fleet reads from `fleet`, the child writes to `child`.
// Neither end is inherited by a child process unless the caller hands it on explicitly.
// False with the reason in failure.
bool openProgressChannel(ProgressEnd& fleet, ProgressEnd& child, std::string& failure);

// Whether `end`, as a child was given it, is the write end of a channel (so that sending on
// it can never wait nor write into some other file); false for -1.
bool progressEndUsable(std::intptr_t end);

// Sends one event without ever waiting and without raising a signal; false when it was
// dropped (no room because the fleet reads slowly or not at all, or the fleet is gone).
bool sendProgressEvent(std::intptr_t end, const std::string& event);

enum class ProgressReceive { event, none, closed };

// Takes the next event waiting at the fleet's end without waiting. An event longer than the
// largest one a child sends is cut to one byte more than that (so that it is no event) and
// its rest dropped. `closed` at the end of the channel or on an error.
ProgressReceive receiveProgressEvent(std::intptr_t end, std::string& event);

}  // namespace kestrova::cli
