/*
 * Parses fault switches of the form NAME or NAME=ARG into a Faults record, and lists the known
 * faults for help text. applyFault matches names on its own and does not consult faultTable, so a
 * name added to one list must also be added to the other. Names are compared exactly, case
 * included.
 */
#include "sim/Faults.h"

#include <charconv>

namespace kestrova::sim {
namespace {

// Accepts only a whole-string decimal integer above zero; empty text or any trailing character
// fails.
bool parsePositive(std::string_view text, int& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value > 0;
}

// std::stod throws on text with no number or a value out of range, and that is caught as a
// failure. used must cover every character, so "2s" fails; zero is allowed.
bool parseSeconds(std::string_view text, double& value) {
    try {
        std::size_t used = 0;
        value = std::stod(std::string(text), &used);
        return used == text.size() && value >= 0;
    } catch (...) {
        return false;
    }
}

}  // namespace

const std::vector<FaultInfo>& faultTable() {
    static const std::vector<FaultInfo> table = {
        {"other-maker", "", "*idn? names another manufacturer"},
        {"refuse-start", "", "refuse the start command (durnel +1, tarvik a quoted message)"},
        {"refuse-block", "N", "refuse block N (durnel +1, tarvik a quoted message)"},
        {"drop-at-block", "N", "close the connection when block N arrives"},
        {"silent-at-block", "N", "stop answering anything when block N arrives, until power-cycle"},
        {"bad-checksum", "", "the end command reports a checksum failure"},
        {"no-loader", "", "durnel: :diag:upd:reb comes back in normal mode, not the loader"},
        {"wrong-revision", "", "a loaded image reports revision X.00.00 instead of its own"},
        {"wrong-priority", "", "tarvik: the boot priority names the other image after an update"},
        {"no-return", "", "a commanded reboot never comes back (power-cycle restores the unit)"},
        {"error-queue", "N", "N entries in the error queue at every power-on"},
        {"slow-reboot", "S", "a reboot takes S seconds"},
    };
    return table;
}

bool applyFault(std::string_view faultText, Faults& faults, std::string& error) {
    // For "refuse-block=3" the name is "refuse-block" and the argument is "3"; without '=',
    // substr(0, npos) keeps the whole text as the name.
    const auto equals = faultText.find('=');
    const std::string_view name = faultText.substr(0, equals);
    const std::string_view argument =
        equals == std::string_view::npos ? std::string_view() : faultText.substr(equals + 1);
    // Tells "other-maker=" (an empty argument that still counts as one) apart from "other-maker".
    const bool hasArgument = equals != std::string_view::npos;

    // At most one of the two pointers is set, because the names all differ.
    bool* flag = nullptr;
    int* count = nullptr;
    if (name == "other-maker") flag = &faults.otherMaker;
    if (name == "refuse-start") flag = &faults.refuseStart;
    if (name == "bad-checksum") flag = &faults.badChecksum;
    if (name == "no-loader") flag = &faults.noLoader;
    if (name == "wrong-revision") flag = &faults.wrongRevision;
    if (name == "wrong-priority") flag = &faults.wrongPriority;
    if (name == "no-return") flag = &faults.noReturn;
    if (name == "refuse-block") count = &faults.refuseBlock;
    if (name == "drop-at-block") count = &faults.dropAtBlock;
    if (name == "silent-at-block") count = &faults.silentAtBlock;
    if (name == "error-queue") count = &faults.errorQueue;

    if (flag) {
        if (hasArgument) {
            error = "fault " + std::string(name) + " takes no argument";
            return false;
        }
        *flag = true;
        return true;
    }
    if (count) {
        // Without '=' the argument is empty and fails the parse, so a count fault always needs its
        // number.
        if (!parsePositive(argument, *count)) {
            error = "fault " + std::string(name) +
                    " needs a positive number: " + std::string(name) + "=N";
            return false;
        }
        return true;
    }
    // slow-reboot=0 passes and gives a reboot of zero seconds.
    if (name == "slow-reboot") {
        double seconds = 0;
        if (!parseSeconds(argument, seconds)) {
            error = "fault slow-reboot needs seconds: slow-reboot=S";
            return false;
        }
        faults.slowReboot = seconds;
        return true;
    }
    error = "unknown fault: " + std::string(name);
    return false;
}

}  // namespace kestrova::sim
