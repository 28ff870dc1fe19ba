#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace kestrova {

// A half-open range of addresses [first, end).
struct AddressRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// The addresses that the data records of an image write, held as disjoint ranges with
// touching ones joined. Memory grows with the number of separate ranges, not with the
// records: an image written in ascending order without gaps stays one range, and the usual
// record that continues the last one is joined without a search.
class AddressRanges {
  public:
    enum class Outcome { added, overlaps, tooManyRanges };

    explicit AddressRanges(std::size_t maxRanges) : maxRanges_(maxRanges) {}
    AddressRanges(const AddressRanges&) = delete;
    AddressRanges& operator=(const AddressRanges&) = delete;

    // Adds [first, first + size). Nothing changes when it overlaps a range already held
    // (overlap then tells the first address written twice) or when it would need one range
    // more than the limit. A size of 0 writes nothing and is always added.
    Outcome add(std::uint64_t first, std::uint64_t size, std::uint64_t& overlap);

    std::size_t size() const { return ranges_.size(); }
    std::vector<AddressRange> list() const;

  private:
    using Map = std::map<std::uint64_t, std::uint64_t>;  // first -> end

    std::size_t maxRanges_;
    Map ranges_;
    Map::iterator last_ = ranges_.end();  // the range the previous add touched
};

}  // namespace kestrova
