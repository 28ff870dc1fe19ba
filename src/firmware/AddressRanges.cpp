/*
 * Keeps written addresses in an ordered map from each range's first address to its end, refusing
 * overlaps and joining neighbours. A cached iterator to the last range touched gives a fast path
 * for records that continue it; other records find their neighbours with upper_bound. Every return
 * leaves the map either unchanged or still disjoint, with touching ranges joined.
 */
#include "firmware/AddressRanges.h"

#include <algorithm>
#include <iterator>

namespace kestrova {

AddressRanges::Outcome AddressRanges::add(std::uint64_t first, std::uint64_t size,
                                          std::uint64_t& overlap) {
    if (size == 0) return Outcome::added;
    const std::uint64_t end = first + size;

    // The common case: the record continues the range the previous one ended, and the next
    // range (if any) starts beyond it.
    if (last_ != ranges_.end() && last_->second == first) {
        const auto next = std::next(last_);
        // Example: with [0,10) and [20,30) held and last_ at [0,10), add(10,10) has end 20, which
        // equals next->first, so the two ranges become [0,30).
        if (next == ranges_.end() || next->first >= end) {
            if (next != ranges_.end() && next->first == end) {
                last_->second = next->second;
                ranges_.erase(next);
            } else {
                last_->second = end;
            }
            return Outcome::added;
        }
    }

    // previous, below, is then the last range that starts at or before first.
    auto next = ranges_.upper_bound(first);  // first range that starts after `first`
    auto previous = next == ranges_.begin() ? ranges_.end() : std::prev(next);
    if (previous != ranges_.end() && previous->second > first) {
        // first lies inside previous, so first itself is the first address written twice.
        overlap = first;
        return Outcome::overlaps;
    }
    // Example: with [20,30) held, add(15,10) has end 25 > 20, so overlap is 20.
    if (next != ranges_.end() && next->first < end) {
        overlap = next->first;
        return Outcome::overlaps;
    }

    const bool joinPrevious = previous != ranges_.end() && previous->second == first;
    const bool joinNext = next != ranges_.end() && next->first == end;
    if (joinPrevious && joinNext) {
        previous->second = next->second;
        ranges_.erase(next);
        last_ = previous;
    } else if (joinPrevious) {
        previous->second = end;
        last_ = previous;
    } else if (joinNext) {
        const std::uint64_t nextEnd = next->second;
        ranges_.erase(next);
        // Map keys cannot change, so the next range is erased and inserted again under the new
        // first address.
        last_ = ranges_.emplace(first, nextEnd).first;
    } else {
        // The limit is checked only when a separate new range is needed; joins never add a range.
        if (ranges_.size() >= maxRanges_) return Outcome::tooManyRanges;
        last_ = ranges_.emplace_hint(next, first, end);
    }
    return Outcome::added;
}

std::vector<AddressRange> AddressRanges::list() const {
    std::vector<AddressRange> list;
    list.reserve(ranges_.size());
    // The list comes out in ascending order of first address.
    for (const auto& [first, end] : ranges_) list.push_back({first, end});
    return list;
}

}  // namespace kestrova
