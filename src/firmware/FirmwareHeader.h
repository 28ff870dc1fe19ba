#pragma once

#include <string>
#include <vector>

namespace kestrova {

// The values of a firmware file's header. Text fields keep the case the file writes them
// in, except supportedio, which is held in lower case.
struct FirmwareHeader {
    std::vector<std::string> rangeHighs;    // upper ends of excluded ranges, paired with rangeLows
    std::vector<std::string> rangeLows;     // lower ends of excluded ranges
    std::vector<std::string> models;        // every model line, in file order
    std::vector<std::string> excludedRevs;  // single excluded revisions
    std::string supportedio;
    std::string imagerev;
    std::string revsAbove;
    std::string revsBelow;
    std::string utilityrev;
    std::string updatedescription;
    std::string imagechecksum;
    std::string imageaddress;
    std::string updatemethod;
    std::string imagetype;
    std::string maxblocksize;
    std::string imagesize;
    int headerlength = 0;

    // Empties every text and list and sets headerlength to 0.
    void reset() { *this = FirmwareHeader{}; }
};

}  // namespace kestrova
