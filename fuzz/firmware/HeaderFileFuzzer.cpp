// Fuzzes the header reader and the validation with a whole file held in memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "QuietMessageBoxes.h"
#include "firmware/FirmwareHeaderReader.h"
#include "firmware/FirmwareValidation.h"
#include "firmware/TextReader.h"

namespace {

// Aborting rather than asserting keeps every check active in builds that define NDEBUG, and
// libFuzzer reports the abort as a crash along with its input.
void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kestrova::TextReader file;
    // Opening from memory must succeed for any input, including an empty one.
    check(file.openMemory(data, size));
    kestrova::FirmwareHeader header;
    std::vector<std::string> modelList;
    QuietMessageBoxes boxes;

    const bool read = kestrova::readFirmwareHeader(file, "fuzz.xs", header, modelList, boxes);
    // A failed read shows exactly one box and a successful read shows none; the quiet boxes answer
    // each box and count it.
    check(boxes.shown == (read ? 0 : 1));
    check(header.models == modelList);
    // The low and high range lists stay paired even when reading stops part way.
    check(header.rangeLows.size() == header.rangeHighs.size());
    if (!read) return 0;

    // The count is still zero here because the read succeeded, so the next check counts only the
    // boxes from validation.
    const bool valid = kestrova::validateFirmwareHeader(header, modelList.size(), boxes);
    check(boxes.shown == (valid ? 0 : 1));
    if (valid) {
        check(header.headerlength != 0 && !modelList.empty() && !header.updatemethod.empty());
    }
    return 0;
}
