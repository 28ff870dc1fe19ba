/*
 * Tests validateFirmwareHeader using one valid baseline header per update method, with each case
 * changing one thing. A case expects either acceptance with no box, or exactly one Error box. That
 * box shows the newer-program text with no icon, or the not-a-firmware-file text with an
 * exclamation icon. Each run also checks that validation leaves models and updatemethod unchanged.
 * A last test pins programRevision, which the revision cases compare against.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "firmware/FirmwareValidation.h"
#include "support/ScriptedPlatform.h"

namespace kestrova {
namespace {

// Accepted means validateFirmwareHeader returns true; the other two values each name one message
// text.
enum class Outcome { Accepted, NewerProgramNeeded, NotAFirmwareFile };

const std::string kNewerProgramNeeded =
    "The Utility is not compatible with this firmware Revision file.  Please obtain a new copy "
    "of this Utility.";
const std::string kNotAFirmwareFile =
    "The file chosen is not a firmware revision file or the firmware revision file is "
    "corrupted.  Please select another file.";

// A valid file of the given update method, as the reader fills it.
FirmwareHeader validHeader(const std::string& method) {
    FirmwareHeader h;
    h.headerlength = 13;
    h.models = {"VX2040"};
    h.supportedio = "gpib,lan,usb";
    h.imagerev = "A.02.00";
    h.utilityrev = "B.01.09";
    h.updatemethod = method;
    h.imagetype = "instrumentimage";
    h.maxblocksize = "4096";
    h.imageaddress = "00100000";
    h.imagesize = "8192";
    return h;
}

// The model list count is passed as its own argument, so an empty list is tested with 0 while
// header.models still holds one entry.
struct ValidationCase {
    const char* name;
    std::string method;
    std::function<void(FirmwareHeader&)> change;
    Outcome outcome;
    std::size_t modelListCount = 1;
};
void PrintTo(const ValidationCase& c, std::ostream* os) {
    *os << c.name;
}

class Validation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(Validation, AcceptsOrShowsOneMessage) {
    const ValidationCase& c = GetParam();
    FirmwareHeader header = validHeader(c.method);
    c.change(header);
    // Copied after the change so the last checks catch any edit validation makes to models or
    // updatemethod.
    const FirmwareHeader before = header;
    testing::ScriptedMessageBoxes boxes;

    EXPECT_EQ(validateFirmwareHeader(header, c.modelListCount, boxes),
              c.outcome == Outcome::Accepted);

    if (c.outcome == Outcome::Accepted) {
        EXPECT_TRUE(boxes.shown.empty());
    } else {
        ASSERT_EQ(boxes.shown.size(), 1u);
        const auto& box = boxes.shown[0].request;
        // Picks which of the two message texts and icons is expected.
        const bool a = c.outcome == Outcome::NewerProgramNeeded;
        EXPECT_EQ(box.text, a ? kNewerProgramNeeded : kNotAFirmwareFile);
        EXPECT_EQ(box.icon, a ? platform::Icon::None : platform::Icon::Exclamation);
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.buttons, platform::Buttons::Ok);
        EXPECT_EQ(box.owner, platform::Owner::FileSelectionPage);
    }
    EXPECT_EQ(header.models, before.models);
    EXPECT_EQ(header.updatemethod, before.updatemethod);
}

// Returns a lambda that writes value into the chosen string member. It captures by value, so it
// outlives its arguments, and one helper serves every text field.
auto set(std::string FirmwareHeader::*field, const std::string& value) {
    return [field, value](FirmwareHeader& h) { h.*field = value; };
}
void keep(FirmwareHeader&) {}

using H = FirmwareHeader;
constexpr auto A = Outcome::Accepted;
constexpr auto kNewer = Outcome::NewerProgramNeeded;
constexpr auto kNotFirmware = Outcome::NotAFirmwareFile;

// Method names ignore case. A headerlength of 0 fails, but a negative one passes this step.
// utilityrev is compared with programRevision "B.01.09" as text with case ignored: "B.01.1" is
// newer because '1' follows '0' at the seventh character, a prefix is older, and a longer text is
// newer. The revision check runs before the method check, so "bogus" with "C.00.00" shows only the
// newer-program message. A tarvik block size must be decimal digits only and lie from 1 to
// INT_MAX.
INSTANTIATE_TEST_SUITE_P(
    Cases, Validation,
    ::testing::Values(
        // every method with its fields
        ValidationCase{"durnel", "durnel", keep, A},
        ValidationCase{"durnel_ram_based", "durnelRamBased", keep, A},
        ValidationCase{"pelvorandrim", "pelvorandrim", keep, A},
        ValidationCase{"tarvik", "tarvik", keep, A},
        ValidationCase{"method_in_capitals", "TARVIK", keep, A},
        ValidationCase{"ram_based_any_case", "DURNELrambased", keep, A},
        ValidationCase{"unknown_method", "durnel2", keep, kNotFirmware},
        ValidationCase{"empty_method", "", keep, kNotFirmware},
        // common fields
        ValidationCase{"headerlength_0", "durnel", [](H& h) { h.headerlength = 0; }, kNotFirmware},
        ValidationCase{"negative_headerlength_passes_this_step", "durnel",
                       [](H& h) { h.headerlength = -1; }, A},
        ValidationCase{"no_supportedio", "durnel", set(&H::supportedio, ""), kNotFirmware},
        ValidationCase{"no_imagerev", "durnel", set(&H::imagerev, ""), kNotFirmware},
        ValidationCase{"no_utilityrev", "durnel", set(&H::utilityrev, ""), kNotFirmware},
        ValidationCase{"empty_model_list", "durnel", keep, kNotFirmware, 0},
        ValidationCase{"empty_header", "durnel", [](H& h) { h = H{}; }, kNotFirmware, 0},
        // program revision, compared as text with case ignored
        ValidationCase{"same_revision_lower_case", "durnel", set(&H::utilityrev, "b.01.09"), A},
        ValidationCase{"older_revision", "durnel", set(&H::utilityrev, "B.01.08"), A},
        ValidationCase{"older_letter", "durnel", set(&H::utilityrev, "A.09.99"), A},
        ValidationCase{"prefix_is_smaller", "durnel", set(&H::utilityrev, "B.01.0"), A},
        ValidationCase{"longer_is_greater", "durnel", set(&H::utilityrev, "B.01.09a"), kNewer},
        ValidationCase{"newer_revision", "durnel", set(&H::utilityrev, "B.01.10"), kNewer},
        ValidationCase{"text_order_not_numbers", "durnel", set(&H::utilityrev, "B.01.1"), kNewer},
        ValidationCase{"newer_letter_lower_case", "durnel", set(&H::utilityrev, "c.00.00"), kNewer},
        ValidationCase{"message_a_alone_when_method_is_also_wrong", "bogus",
                       set(&H::utilityrev, "C.00.00"), kNewer},
        // fields of each method
        ValidationCase{"durnel_without_imagetype", "durnel", set(&H::imagetype, ""), kNotFirmware},
        ValidationCase{"ram_based_without_imagetype", "durnelRamBased", set(&H::imagetype, ""),
                       kNotFirmware},
        ValidationCase{"pelvorandrim_needs_nothing_more", "pelvorandrim",
                       [](H& h) {
                           // pelvorandrim needs none of these four fields, so all are cleared and
                           // the header is still accepted.
                           h.imagetype.clear();
                           h.maxblocksize.clear();
                           h.imagesize.clear();
                           h.imageaddress.clear();
                       },
                       A},
        ValidationCase{"durnel_needs_no_block_size", "durnel", set(&H::maxblocksize, ""), A},
        ValidationCase{"tarvik_without_maxblocksize", "tarvik", set(&H::maxblocksize, ""),
                       kNotFirmware},
        ValidationCase{"tarvik_without_imagesize", "tarvik", set(&H::imagesize, ""), kNotFirmware},
        ValidationCase{"tarvik_without_imageaddress", "tarvik", set(&H::imageaddress, ""),
                       kNotFirmware},
        ValidationCase{"tarvik_without_imagetype", "tarvik", set(&H::imagetype, ""), kNotFirmware},
        // a tarvik block size must be a positive decimal number
        ValidationCase{"block_size_1", "tarvik", set(&H::maxblocksize, "1"), A},
        ValidationCase{"block_size_leading_zero", "tarvik", set(&H::maxblocksize, "04096"), A},
        ValidationCase{"block_size_int_max", "tarvik", set(&H::maxblocksize, "2147483647"), A},
        ValidationCase{"block_size_0", "tarvik", set(&H::maxblocksize, "0"), kNotFirmware},
        ValidationCase{"block_size_negative", "tarvik", set(&H::maxblocksize, "-4096"),
                       kNotFirmware},
        ValidationCase{"block_size_with_sign", "tarvik", set(&H::maxblocksize, "+4096"),
                       kNotFirmware},
        ValidationCase{"block_size_with_unit", "tarvik", set(&H::maxblocksize, "4k"), kNotFirmware},
        ValidationCase{"block_size_hex", "tarvik", set(&H::maxblocksize, "0x1000"), kNotFirmware},
        ValidationCase{"block_size_too_large", "tarvik", set(&H::maxblocksize, "2147483648"),
                       kNotFirmware},
        ValidationCase{"durnel_ignores_block_size", "durnel", set(&H::maxblocksize, "4k"), A}),
    [](const auto& info) { return std::string(info.param.name); });

// The revision cases above are written against this value.
TEST(ProgramRevision, IsB0109) {
    EXPECT_EQ(programRevision, "B.01.09");
}

}  // namespace
}  // namespace kestrova
