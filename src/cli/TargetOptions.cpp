/*
 * Holds the instrument options of a command and turns them into either one Target for a run in
 * this process or a list of FleetTargets, each a single-target command line for a child run. addTo
 * must run before CLI11 parses and validate after it, and only then single(), target() or fleet().
 * Whole resource names go through parseTargetLine via targetFromResource, so --resource values,
 * whole --lan names and --targets lines are split the same way. checkTargetName turns a malformed
 * name into a usage error before any connection.
 */
#include "cli/TargetOptions.h"

#include <cctype>

#include "cli/Commands.h"
#include "cli/NumberChecks.h"
#include "cli/ResourceNameCheck.h"
#include "cli/TargetList.h"
#include "update/UpdateJob.h"

namespace kestrova::cli {

void TargetOptions::addTo(CLI::App* command) {
    auto* group = command->add_option_group("instrument", "the instrument(s)");
    gpib_ = group->add_option("--gpib", gpibAddresses_, "GPIB primary address (repeatable)")
                ->check(wholeNumberFrom(0, 30))
                ->allow_extra_args(false);
    lan_ = group
               ->add_option("--lan", lanHosts_,
                            "machine name or IP address (a VISA resource part such as "
                            "HOST::hislip0 is passed on unchanged; repeatable)")
               ->allow_extra_args(false);
    usb_ = group->add_option("--usb", usbIds_, "USB resource name or VISA alias (repeatable)")
               ->allow_extra_args(false);
    resource_ = group
                    ->add_option("--resource", resources_,
                                 "any VISA resource name or alias, e.g. "
                                 "TCPIP0::host::hislip0::INSTR (repeatable)")
                    ->type_name("NAME")
                    ->allow_extra_args(false);
    targets_ = group
                   ->add_option("--targets", targetsFile_,
                                "file with one target a line (a VISA resource name or alias), "
                                "or - for standard input")
                   ->type_name("FILE|-");
    // One kind of target a run: --gpib, --lan, --usb or --resource (each repeatable), or a
    // --targets list.
    group->require_option(1);
    command->add_option("--board", board_, "GPIB (0-99) or LAN (0-25) interface number")
        ->check(wholeNumberFrom(0, 99));
}

void TargetOptions::validate() const {
    // --board was already limited to 0..99 at parse time; only a LAN run needs the lower limit.
    if (lan_->count() > 0 && board_ > 25) {
        throw CLI::ValidationError("--board", "a LAN interface number is 0 to 25");
    }
    Target target;
    std::string error;
    for (const auto& name : resources_) {
        if (!targetFromResource(name, target, error))
            throw CLI::ValidationError("--resource", error);
    }
    for (const auto& host : lanHosts_) {
        // A whole TCPIP name must parse; a plain host is then checked as the resource name
        // lanTarget forms, e.g. TCPIP0::host::INSTR.
        if (isWholeLanName(host) && !targetFromResource(host, target, error)) {
            throw CLI::ValidationError("--lan", error);
        }
        checkTargetName("--lan", lanTarget(host));
    }
    for (const auto& id : usbIds_) checkTargetName("--usb", {kCommUsb, "USB0", id, nullptr});
}

Target TargetOptions::lanTarget(const std::string& host) const {
    Target target;
    std::string error;
    if (isWholeLanName(host) && targetFromResource(host, target, error)) return target;
    return {kCommLan, "TCPIP" + std::to_string(board_), host,
            host.empty() ? "Please enter the Machine Name or IP." : nullptr};
}

bool TargetOptions::single() const {
    // A --targets list always means a fleet run, even when it holds a single line.
    return targets_->count() == 0 &&
           gpibAddresses_.size() + lanHosts_.size() + usbIds_.size() + resources_.size() == 1;
}

Target TargetOptions::target() const {
    if (!usbIds_.empty()) {
        const std::string& id = usbIds_.front();
        return {kCommUsb, "USB0", id, id.empty() ? "Please enter the USB Id or alias." : nullptr};
    }
    if (!lanHosts_.empty()) return lanTarget(lanHosts_.front());
    if (!resources_.empty()) {
        Target target;
        std::string error;
        targetFromResource(resources_.front(), target, error);  // checked by validate()
        return target;
    }
    // Reached for --gpib; the empty case yields address "0".
    return {kCommGpib, "GPIB" + std::to_string(board_),
            std::to_string(gpibAddresses_.empty() ? 0 : gpibAddresses_.front()), nullptr};
}

bool TargetOptions::fleet(std::vector<FleetTarget>& targets, int& exitCode,
                          std::string& error) const {
    const std::string board = std::to_string(board_);
    // Targets are appended by kind: GPIB addresses, LAN hosts, USB ids and resource names, then
    // the list lines; address 5 on board 0 is reported as GPIB0::5::INSTR.
    for (const int address : gpibAddresses_) {
        const std::string text = std::to_string(address);
        targets.push_back(
            {"GPIB" + board + "::" + text + "::INSTR", {"--gpib", text, "--board", board}});
    }
    for (const auto& host : lanHosts_) {
        if (isWholeLanName(host)) {
            // A whole TCPIP name is passed as --resource, so the child splits it itself instead of
            // taking the --board value.
            targets.push_back({host, {"--resource", host}});
        } else {
            targets.push_back(
                {"TCPIP" + board + "::" + host + "::INSTR", {"--lan", host, "--board", board}});
        }
    }
    for (const auto& id : usbIds_) targets.push_back({id, {"--usb", id}});
    for (const auto& name : resources_) targets.push_back({name, {"--resource", name}});
    // On failure the vector keeps the targets appended so far; exitCode tells an unreadable list
    // apart from a bad line.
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

bool targetFromResource(const std::string& name, Target& target, std::string& error) {
    FleetTarget options;
    if (!parseTargetLine(name, options, error)) return false;
    const auto& arguments = options.arguments;
    // arguments has the layout parseTargetLine builds, {"--gpib" or "--lan", address, "--board",
    // board} or {"--usb", name}; e.g. TCPIP3::host::INSTR becomes a LAN target on TCPIP3 with
    // address host.
    if (arguments[0] == "--gpib") {
        target = {kCommGpib, "GPIB" + arguments[3], arguments[1], nullptr};
    } else if (arguments[0] == "--lan") {
        target = {kCommLan, "TCPIP" + arguments[3], arguments[1], nullptr};
    } else {
        target = {kCommUsb, "USB0", arguments[1], nullptr};
    }
    return true;
}

bool isWholeLanName(const std::string& value) {
    if (value.size() < 5) return false;
    for (std::size_t i = 0; i < 5; ++i) {
        if (std::toupper(static_cast<unsigned char>(value[i])) != "TCPIP"[i]) return false;
    }
    std::size_t i = 5;
    while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i]))) ++i;
    // Example: "tcpip0::h::INSTR" is whole, while "host::hislip0" is not.
    return value.compare(i, 2, "::") == 0;
}

void checkTargetName(const std::string& option, const Target& target) {
    if (target.address.empty()) return;  // the "Information Required" box says so
    const bool byInterface = target.commMethod != kCommUsb;
    // Example: a LAN target on TCPIP0 with address host::hislip0 is checked as
    // TCPIP0::host::hislip0::INSTR; a USB address is checked as given.
    const std::string name =
        byInterface ? target.interfaceName + "::" + target.address + "::INSTR" : target.address;
    std::string error;
    if (!checkResourceName(name, error)) {
        throw CLI::ValidationError(option, "not a VISA resource name: " + error);
    }
}

void addTraceFiles(std::vector<FleetTarget>& targets, const std::string& path) {
    if (path.empty()) return;
    // Numbered from 1 in target order: path t.log and three targets give t.log.1, t.log.2 and
    // t.log.3.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        targets[i].arguments.insert(targets[i].arguments.end(),
                                    {"--trace", path + "." + std::to_string(i + 1)});
    }
}

bool targetPresent(const Target& target, platform::MessageBoxes& boxes) {
    // A null missingText is the only sign that the target is complete.
    if (!target.missingText) return true;
    boxes.show({target.missingText, "Information Required", platform::Buttons::Ok,
                platform::Icon::Exclamation, platform::Owner::ManualDetectPage});
    return false;
}

}  // namespace kestrova::cli
