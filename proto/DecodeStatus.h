#pragma once

namespace kestrova::proto {

// Outcome of a decoder that looks at bytes without doing I/O.
enum class DecodeStatus {
    complete,  // a whole item was decoded
    needMore,  // the bytes so far are a valid beginning; read more and try again
    invalid,   // the bytes cannot start a valid item
    tooLarge,  // a length field exceeds the bound the caller gave
};

}  // namespace kestrova::proto
