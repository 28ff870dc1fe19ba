// Fuzzes the image check with a whole file held in memory: the header as the reader takes
// it, then the image, fed whole and again in pieces of a size the input picks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "QuietMessageBoxes.h"
#include "firmware/FirmwareHeaderReader.h"
#include "firmware/ImageCheck.h"
#include "firmware/ImageFile.h"
#include "firmware/TextReader.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kestrova::TextReader file;
    check(file.openMemory(data, size));
    kestrova::FirmwareHeader header;
    std::vector<std::string> modelList;
    QuietMessageBoxes boxes;
    kestrova::readFirmwareHeader(file, "fuzz.xs", header, modelList, boxes);

    check(file.openMemory(data, size));
    kestrova::ImageReport report;
    kestrova::checkFirmwareImage(file, header, report);

    // The ranges are ascending, apart and never touching; without a fault they hold every
    // data byte exactly once.
    std::uint64_t written = 0;
    for (std::size_t i = 0; i < report.ranges.size(); ++i) {
        check(report.ranges[i].first < report.ranges[i].end);
        if (i > 0) check(report.ranges[i - 1].end < report.ranges[i].first);
        written += report.ranges[i].end - report.ranges[i].first;
    }
    check(report.ranges.size() <= kestrova::kMaxImageRanges);
    if (report.passed()) {
        check(written == report.dataBytes);
        check(report.records[7] + report.records[8] + report.records[9] == 1);
    }
    if (report.fault) check(report.fault->line >= 0 && !report.fault->text.empty());

    // The same text in pieces gives the same report: lines may be split anywhere.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = size ? 1 + data[0] % 13 : 1;
    kestrova::ImageCheck whole(1);
    kestrova::ImageCheck split(1);
    whole.feed(text);
    for (std::size_t at = 0; at < text.size(); at += piece) split.feed(text.substr(at, piece));
    whole.finish(header);
    split.finish(header);
    check(whole.report().records == split.report().records);
    check(whole.report().dataBytes == split.report().dataBytes);
    check(whole.report().fault.has_value() == split.report().fault.has_value());
    if (whole.report().fault) {
        check(whole.report().fault->line == split.report().fault->line);
        check(whole.report().fault->text == split.report().fault->text);
    }
    return 0;
}
