#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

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

// Shows the page's "Information Required" box for a target without address; false then.
bool targetPresent(const Target& target, platform::MessageBoxes& boxes);

// --gpib ADDR | --lan HOST | --usb ID, and --board N, as `update` and `check` take them.
class TargetOptions {
  public:
    // Adds the options to command; exactly one of --gpib, --lan, --usb is required.
    void addTo(CLI::App* command);

    // After parsing: throws CLI::ValidationError for a LAN board above 25.
    void validate() const;

    Target target() const;

  private:
    int gpibAddress_ = -1;
    std::string lanHost_;
    std::string usbId_;
    int board_ = 0;
    CLI::Option* lan_ = nullptr;
    CLI::Option* usb_ = nullptr;
};

}  // namespace kestrova::cli
