/*
 * Maps a string id to its English text by a linear search of a fixed table. An id not in the
 * table, such as 8 to 11, gives an empty string.
 */
#include "wizard/pages/StringTable.h"

#include <array>
#include <utility>

namespace kestrova::ui {

std::string loadString(int id) {
    static constexpr const char* kHint =
        "After selecting the communication method, click the next button below.";
    // Ids 8 to 11 are reserved and hold no text.
    static constexpr std::array<std::pair<int, const char*>, 12> kStrings = {{
        {1, "GPIB"},
        {2, kHint},
        {3, "Local Area Network"},
        {4, kHint},
        {5, "Universal Serial Bus"},
        {6, kHint},
        {7, "An error occurred during reboot."},
        {12, "The firmware update is canceled"},
        {13,
         "The firmware update failed.  Please cycle power on the unit and try again by "
         "selecting the update button."},
        {14, "The firmware update was successful."},
        {15,
         "The firmware update failed.  The version number of the newly copied firmware does "
         "not match the firmware revision number within the new firmware file."},
        {16,
         "The firmware update failed.  The boot order for the new firmware image was not "
         "updated correctly."},
    }};
    // The first entry with the id wins. Ids 2, 4 and 6 share the same hint pointer, so their texts
    // stay identical.
    for (const auto& [key, text] : kStrings) {
        if (key == id) return text;
    }
    // This is an empty std::string, not a null pointer, so callers can use the result directly.
    return {};
}

}  // namespace kestrova::ui
