#pragma once

namespace kestrova::testing {

// Firmware files whose image is damaged, one per kind of damage, with the line of the file
// and the fault the image check names. The files are in tests/unit/firmware/fixtures; each
// one's header is valid, for the simulator family named.
struct DamagedImage {
    const char* file;
    const char* family;
    int line;
    const char* fault;
};

inline constexpr DamagedImage kDamagedImages[] = {
    {"image-flipped-bit.xs", "tarvik", 15, "record checksum is wrong"},
    {"image-truncated-last-record.xs", "tarvik", 16, "byte count does not match the record length"},
    {"image-no-termination.xs", "tarvik", 18, "the image has no termination record (S7, S8 or S9)"},
    {"image-duplicated-record.xs", "durnel", 12,
     "address 00100010 is written a second time (a duplicated or overlapping record)"},
    {"image-data-after-termination.xs", "durnel", 14, "record after the termination record"},
    {"image-wrong-count-record.xs", "tarvik", 17,
     "the count record says 5 data records, but 4 come before it"},
    {"image-non-hex.xs", "tarvik", 14, "bad hex digit"},
};

}  // namespace kestrova::testing
