#include "cli/TargetOptions.h"

#include "update/UpdateJob.h"

namespace kestrova::cli {

void TargetOptions::addTo(CLI::App* command) {
    auto* group = command->add_option_group("instrument", "the instrument");
    group->add_option("--gpib", gpibAddress_, "GPIB primary address")->check(CLI::Range(0, 30));
    lan_ = group->add_option("--lan", lanHost_,
                             "machine name or IP address (a VISA resource part such as "
                             "HOST::hislip0 is passed on unchanged)");
    usb_ = group->add_option("--usb", usbId_, "USB resource name or VISA alias");
    group->require_option(1);
    command->add_option("--board", board_, "GPIB (0-99) or LAN (0-25) interface number")
        ->check(CLI::Range(0, 99));
}

void TargetOptions::validate() const {
    if (lan_->count() > 0 && board_ > 25) {
        throw CLI::ValidationError("--board", "a LAN interface number is 0 to 25");
    }
}

Target TargetOptions::target() const {
    if (usb_->count() > 0) {
        return {kCommUsb, "USB0", usbId_,
                usbId_.empty() ? "Please enter the USB Id or alias." : nullptr};
    }
    if (lan_->count() > 0) {
        return {kCommLan, "TCPIP" + std::to_string(board_), lanHost_,
                lanHost_.empty() ? "Please enter the Machine Name or IP." : nullptr};
    }
    return {kCommGpib, "GPIB" + std::to_string(board_), std::to_string(gpibAddress_), nullptr};
}

bool targetPresent(const Target& target, platform::MessageBoxes& boxes) {
    if (!target.missingText) return true;
    boxes.show({target.missingText, "Information Required", platform::Buttons::Ok,
                platform::Icon::Exclamation, platform::Owner::ManualDetectPage});
    return false;
}

}  // namespace kestrova::cli
