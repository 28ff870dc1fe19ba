#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/MessageBoxes.h"

namespace kestrova::cli {

// The instrument as the wizard's instrument page forms it.
struct Target {
    std::int32_t commMethod = 2;  // kCommGpib
    std::string interfaceName;
    std::string address;
    // The page's "Information Required" text when the address is missing, or null.
    const char* missingText = nullptr;
};

// The target a whole VISA resource name or alias names, as a --targets line would (see
// parseTargetLine): GPIB and TCPIP INSTR names by interface and address, anything else by its
// whole name. False with `error` naming the wrong part for a name that cannot be parsed.
bool targetFromResource(const std::string& name, Target& target, std::string& error);

// True when a --lan value is a whole TCPIP resource name ("TCPIP0::host::hislip0::INSTR")
// rather than a host with an optional resource part.
bool isWholeLanName(const std::string& value);

// Throws CLI::ValidationError (a usage error) naming the wrong part when the resource name the
// target stands for cannot be parsed, so that it fails before any connection attempt.
void checkTargetName(const std::string& option, const Target& target);

// Shows the page's "Information Required" box for a target without address; false then.
bool targetPresent(const Target& target, platform::MessageBoxes& boxes);

// One target of a fleet run: its name for the report and the options that select it in a
// single-target command line (e.g. {"--lan", "host", "--board", "0"}).
struct FleetTarget {
    std::string name;
    std::vector<std::string> arguments;
};

// With a trace asked for (`path` not empty), each target of a fleet writes its own:
// PATH.1, PATH.2, ... in the order of the targets.
void addTraceFiles(std::vector<FleetTarget>& targets, const std::string& path);

// --gpib ADDR | --lan HOST | --usb ID | --resource NAME (each repeatable), --targets FILE|-, and
// --board N, as `update` and `check` take them.
class TargetOptions {
  public:
    // Adds the options to command; exactly one of --gpib, --lan, --usb, --targets is required
    // (each may be repeated).
    void addTo(CLI::App* command);

    // After parsing: throws CLI::ValidationError for a LAN board above 25 and for a resource
    // name that cannot be parsed.
    void validate() const;

    // True when the command line names exactly one target and no --targets list: the run
    // then goes on in this process, as it always has.
    bool single() const;
    // The single target (only when single()).
    Target target() const;

    // Every target, in command-line order, then the --targets list. False with error set when
    // the list cannot be read (exitCode 66) or holds a line that is no target (64).
    bool fleet(std::vector<FleetTarget>& targets, int& exitCode, std::string& error) const;

  private:
    // A --lan value as a target: a whole TCPIP name as --resource takes it, otherwise a host
    // on the --board interface.
    Target lanTarget(const std::string& host) const;

    std::vector<int> gpibAddresses_;
    std::vector<std::string> lanHosts_;
    std::vector<std::string> usbIds_;
    std::vector<std::string> resources_;
    std::string targetsFile_;
    int board_ = 0;
    CLI::Option* gpib_ = nullptr;
    CLI::Option* lan_ = nullptr;
    CLI::Option* usb_ = nullptr;
    CLI::Option* resource_ = nullptr;
    CLI::Option* targets_ = nullptr;
};

}  // namespace kestrova::cli
