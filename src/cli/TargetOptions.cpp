#include "cli/TargetOptions.h"

#include "cli/Commands.h"
#include "cli/TargetList.h"
#include "update/UpdateJob.h"

namespace kestrova::cli {

void TargetOptions::addTo(CLI::App* command) {
    auto* group = command->add_option_group("instrument", "the instrument(s)");
    gpib_ = group->add_option("--gpib", gpibAddresses_, "GPIB primary address (repeatable)")
                ->check(CLI::Range(0, 30))
                ->allow_extra_args(false);
    lan_ = group
               ->add_option("--lan", lanHosts_,
                            "machine name or IP address (a VISA resource part such as "
                            "HOST::hislip0 is passed on unchanged; repeatable)")
               ->allow_extra_args(false);
    usb_ = group->add_option("--usb", usbIds_, "USB resource name or VISA alias (repeatable)")
               ->allow_extra_args(false);
    targets_ = group->add_option("--targets", targetsFile_,
                                 "file with one target a line (a VISA resource name or alias), "
                                 "or - for standard input")
                   ->type_name("FILE|-");
    // One kind of target a run: --gpib, --lan or --usb (each repeatable), or a --targets list.
    group->require_option(1);
    command->add_option("--board", board_, "GPIB (0-99) or LAN (0-25) interface number")
        ->check(CLI::Range(0, 99));
}

void TargetOptions::validate() const {
    if (lan_->count() > 0 && board_ > 25) {
        throw CLI::ValidationError("--board", "a LAN interface number is 0 to 25");
    }
}

bool TargetOptions::single() const {
    return targets_->count() == 0 &&
           gpibAddresses_.size() + lanHosts_.size() + usbIds_.size() == 1;
}

Target TargetOptions::target() const {
    if (!usbIds_.empty()) {
        const std::string& id = usbIds_.front();
        return {kCommUsb, "USB0", id, id.empty() ? "Please enter the USB Id or alias." : nullptr};
    }
    if (!lanHosts_.empty()) {
        const std::string& host = lanHosts_.front();
        return {kCommLan, "TCPIP" + std::to_string(board_), host,
                host.empty() ? "Please enter the Machine Name or IP." : nullptr};
    }
    return {kCommGpib, "GPIB" + std::to_string(board_),
            std::to_string(gpibAddresses_.empty() ? 0 : gpibAddresses_.front()), nullptr};
}

bool TargetOptions::fleet(std::vector<FleetTarget>& targets, int& exitCode,
                          std::string& error) const {
    const std::string board = std::to_string(board_);
    for (const int address : gpibAddresses_) {
        const std::string text = std::to_string(address);
        targets.push_back({"GPIB" + board + "::" + text + "::INSTR",
                           {"--gpib", text, "--board", board}});
    }
    for (const auto& host : lanHosts_) {
        targets.push_back({"TCPIP" + board + "::" + host + "::INSTR",
                           {"--lan", host, "--board", board}});
    }
    for (const auto& id : usbIds_) targets.push_back({id, {"--usb", id}});
    if (targets_->count() == 0) return true;
    std::vector<std::string> lines;
    if (!readTargetList(targetsFile_, lines, error)) {
        exitCode = kExitCannotOpen;
        return false;
    }
    for (const auto& line : lines) {
        FleetTarget target;
        if (!parseTargetLine(line, target, error)) {
            exitCode = kExitUsage;
            return false;
        }
        targets.push_back(std::move(target));
    }
    return true;
}

bool targetPresent(const Target& target, platform::MessageBoxes& boxes) {
    if (!target.missingText) return true;
    boxes.show({target.missingText, "Information Required", platform::Buttons::Ok,
                platform::Icon::Exclamation, platform::Owner::ManualDetectPage});
    return false;
}

}  // namespace kestrova::cli
