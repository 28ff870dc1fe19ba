#pragma once

#include <chrono>
#include <cstdint>

namespace vantrelvisa {

class Cancellation;

// One point on the monotonic clock by which a blocking call must return. Every wait of one
// VISA operation is measured against the same deadline, so a call made of many network
// exchanges still honours the session's timeout as a whole.
class Deadline {
  public:
    using Clock = std::chrono::steady_clock;

    static Deadline never() { return Deadline(Clock::time_point::max(), true); }
    static Deadline after(std::chrono::milliseconds span) {
        return Deadline(Clock::now() + span, false);
    }
    // VISA timeout value in milliseconds; 0xFFFFFFFF waits forever.
    static Deadline fromVisaTimeout(uint32_t milliseconds) {
        if (milliseconds == 0xFFFFFFFFu) return never();
        return after(std::chrono::milliseconds(milliseconds));
    }

    // The same deadline for a call that `cancellation` can end early (see Cancellation.h).
    Deadline cancellableBy(const Cancellation* cancellation) const {
        Deadline copy = *this;
        copy.cancellation_ = cancellation;
        return copy;
    }
    const Cancellation* cancellation() const { return cancellation_; }

    bool infinite() const { return infinite_; }
    bool expired() const { return !infinite_ && Clock::now() >= at_; }

    // Milliseconds left, for poll(): -1 when infinite, 0 when expired.
    int pollMilliseconds() const {
        if (infinite_) return -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at_ - Clock::now());
        if (left.count() <= 0) return 0;
        // Round up so that a wait never ends a fraction of a millisecond early.
        return left.count() > 0x7FFFFFF ? 0x7FFFFFF : static_cast<int>(left.count()) + 1;
    }
    // Milliseconds left as an unsigned protocol timeout value, saturated.
    uint32_t remainingMilliseconds() const {
        if (infinite_) return 0xFFFFFFFFu;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at_ - Clock::now());
        if (left.count() <= 0) return 0;
        return left.count() >= 0xFFFFFFFE ? 0xFFFFFFFEu : static_cast<uint32_t>(left.count());
    }
    // A fixed point `span` after this deadline, for waiting on a reply the peer was told to
    // send by this deadline. Computed from the deadline, not from now, so it never moves.
    Deadline extendedBy(std::chrono::milliseconds span) const {
        if (infinite_) return *this;
        return Deadline(at_ + span, false, cancellation_);
    }
    // The earlier of this deadline and `other`; a cancellation of either carries over.
    Deadline cappedBy(const Deadline& other) const {
        Deadline earlier = *this;
        if (!other.infinite_ && (infinite_ || other.at_ < at_)) earlier = other;
        earlier.cancellation_ = cancellation_ ? cancellation_ : other.cancellation_;
        return earlier;
    }

  private:
    Deadline(Clock::time_point at, bool infinite, const Cancellation* cancellation = nullptr)
        : at_(at), infinite_(infinite), cancellation_(cancellation) {}
    Clock::time_point at_;
    bool infinite_;
    const Cancellation* cancellation_;
};

}  // namespace vantrelvisa
