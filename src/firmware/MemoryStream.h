#pragma once

#include <cstddef>
#include <cstdio>

namespace kestrova {

// A read-only stdio stream over bytes in memory, positioned at their start; nullptr when the
// system cannot make one. size may be 0. The bytes must outlive the stream on Linux (they
// are read in place); on Windows they are copied into a temporary file that is deleted when
// the stream is closed.
std::FILE* openMemoryStream(const void* data, std::size_t size);

}  // namespace kestrova
