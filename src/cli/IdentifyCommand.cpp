/*
 * Adds the "identify" subcommand and runs it. The callback first picks which of four ways reaches
 * the instrument and checks the board number against that way. It then forms the interface name
 * and address, which may show a message box and end with the usage status. Only after that does it
 * start any requested trace, build a host whose message boxes write to stderr, and call
 * runIdentify. runIdentify connects with one of two instrument classes and closes the session and
 * the I/O library before printing, so the printed identity is whatever the instrument object kept
 * after connecting.
 */
#include "cli/IdentifyCommand.h"

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/CommandHost.h"
#include "cli/Commands.h"
#include "cli/ConsoleMessageBoxes.h"
#include "cli/NumberChecks.h"
#include "cli/OutputLevel.h"
#include "cli/TargetOptions.h"
#include "cli/TerminalText.h"
#include "cli/VisaTrace.h"
#include "families/durnel/DurnelInstrument.h"
#include "families/tarvik/TarvikInstrument.h"
#include "io/ReplyText.h"
#include "io/VisaLibrary.h"
#include "platform/Platform.h"
#include "update/UpdateJob.h"

namespace kestrova::cli {
namespace {

// Exit statuses from runIdentify; the usage and cannot-create statuses come from shared constants.
constexpr int kExitConnected = 0;
constexpr int kExitNotConnected = 1;

// Resource covers --resource, and also --lan when the value is already a whole resource name.
enum class Link { Gpib, Lan, Usb, Resource };

struct IdentifyOptions {
    // Left at -1 unless --gpib is given; the Gpib link is chosen only when the other three options
    // are absent.
    int gpibAddress = -1;
    std::string lanHost;
    std::string usbId;
    std::string resource;
    int board = 0;
    // Method, image type and json come straight from options; interface name and address are
    // filled by formInstrumentName.
    IdentifyRequest request;
    std::string tracePath;
};

void printIdentity(std::ostream& out, const io::Instrument& unit) {
    out << "manufacturer: " << terminalLine(unit.manufacturer) << "\n"
        << "model:        " << terminalLine(unit.model) << "\n"
        << "revision:     " << terminalLine(unit.revision) << "\n"
        << "revision2:    " << terminalLine(unit.revision2) << "\n";
}

// The interface name and address as the manual detection page forms them. A required text
// that is empty gets the page's message; the result is then false.
bool formInstrumentName(Link link, IdentifyOptions& options, platform::MessageBoxes& boxes) {
    // Shows the page's message and returns false, so each empty-input branch can return its result
    // in one statement.
    auto informationRequired = [&boxes](const char* text) {
        boxes.show({text, "Information Required", platform::Buttons::Ok,
                    platform::Icon::Exclamation, platform::Owner::ManualDetectPage});
        return false;
    };
    IdentifyRequest& request = options.request;
    // Parse errors are thrown as validation errors naming the option actually used, for example
    // --lan when a LAN value looked like a full resource name.
    if (link == Link::Resource || (link == Link::Lan && isWholeLanName(options.lanHost))) {
        Target target;
        std::string error;
        const std::string& name = link == Link::Lan ? options.lanHost : options.resource;
        if (!targetFromResource(name, target, error)) {
            throw CLI::ValidationError(link == Link::Lan ? "--lan" : "--resource", error);
        }
        request.interfaceName = target.interfaceName;
        request.address = target.address;
        return true;
    }
    if (link == Link::Usb) {
        if (options.usbId.empty()) return informationRequired("Please enter the USB Id or alias.");
        request.interfaceName = "USB0";
        request.address = options.usbId;
    } else if (link == Link::Lan) {
        if (options.lanHost.empty()) {
            return informationRequired("Please enter the Machine Name or IP.");
        }
        // For example, --lan host --board 2 gives interface TCPIP2 and address "host".
        request.interfaceName = "TCPIP" + std::to_string(options.board);
        request.address = options.lanHost;
    } else {
        // For example, --gpib 5 with the default board gives interface GPIB0 and address "5".
        request.interfaceName = "GPIB" + std::to_string(options.board);
        request.address = std::to_string(options.gpibAddress);
    }
    // The GPIB address has already passed its 0-30 check, so only USB and LAN texts go through
    // checkTargetName.
    if (link != Link::Gpib) {
        checkTargetName(link == Link::Usb ? "--usb" : "--lan",
                        {link == Link::Usb ? kCommUsb : kCommLan, request.interfaceName,
                         request.address, nullptr});
    }
    return true;
}

}  // namespace

int runIdentify(const IdentifyRequest& request, const platform::Platform& platform,
                std::ostream& out) {
    io::DurnelInstrument durnel(&platform);
    io::TarvikInstrument tarvik(&platform);
    // Any method other than "durnel" in some letter case, including the default, uses the tarvik
    // routine.
    const bool useDurnel = io::equalsIgnoringCase(request.method, "durnel");
    // The identity fields are read through this base reference, whichever object did the
    // connecting.
    io::Instrument& unit = useDurnel ? static_cast<io::Instrument&>(durnel) : tarvik;

    std::string message;
    // Only the tarvik routine takes the image type.
    const bool connected =
        useDurnel
            ? durnel.connect(request.interfaceName, request.address, message)
            : tarvik.connect(request.interfaceName, request.address, request.imageType, message);
    // Closing and unloading happen before any output, on success and failure alike.
    unit.close();
    io::unloadBackEnd();

    // The JSON object is printed even when not connected, with identity fields holding whatever
    // connect left.
    if (request.json) {
        printJson(out, {{"connected", connected},
                        {"message", message},
                        {"manufacturer", unit.manufacturer},
                        {"model", unit.model},
                        {"revision", unit.revision},
                        {"revision2", unit.revision2},
                        {"interfaceName", request.interfaceName},
                        {"address", request.address}});
    } else if (connected) {
        printIdentity(out, unit);
    } else {
        out << terminalText(message) << "\n";
    }
    return connected ? kExitConnected : kExitNotConnected;
}

void addIdentifyCommand(CLI::App& app, int& exitCode) {
    auto* command = app.add_subcommand(
        "identify", "connect to an instrument and print its identity, as an update does first");
    // Shared so that the options outlive this function; the callback and the option bindings both
    // refer to it.
    auto options = std::make_shared<IdentifyOptions>();

    auto* instrument = command->add_option_group("instrument", "how the instrument is reached");
    instrument->add_option("--gpib", options->gpibAddress, "GPIB primary address")
        ->check(wholeNumberFrom(0, 30));
    auto* lan = instrument->add_option("--lan", options->lanHost, "machine name or IP address");
    auto* usb = instrument->add_option("--usb", options->usbId, "USB resource name or alias");
    auto* resource = instrument
                         ->add_option("--resource", options->resource,
                                      "any VISA resource name or alias, e.g. "
                                      "TCPIP0::host::hislip0::INSTR")
                         ->type_name("NAME");
    // Exactly one of --gpib, --lan, --usb and --resource must be given.
    instrument->require_option(1);
    // Checked here only against 0-99; the LAN limit of 25 depends on which option was used, so the
    // callback checks it. USB always uses USB0 and a resource name carries its own interface,
    // hence the exclusions.
    command->add_option("--board", options->board, "GPIB (0-99) or LAN (0-25) interface number")
        ->check(wholeNumberFrom(0, 99))
        ->excludes(usb)
        ->excludes(resource);
    command->add_option("--method", options->request.method, "connection routine (default tarvik)")
        ->check(CLI::IsMember({"durnel", "tarvik"}, CLI::ignore_case));
    command->add_option("--image-type", options->request.imageType,
                        "image type of the firmware file (updateimage queries the update image's "
                        "revision)");
    command->add_flag("--json", options->request.json, "print one JSON object");
    addTraceOption(command, options->tracePath);

    command->callback([&exitCode, options, lan, usb, resource] {
        // Only one of these can be counted, so the order of the tests does not matter; Gpib is the
        // fallback.
        const Link link = resource->count() ? Link::Resource
                          : usb->count()    ? Link::Usb
                          : lan->count()    ? Link::Lan
                                            : Link::Gpib;
        // For example, --lan host --board 30 passes the 0-99 check but is rejected here.
        if (link == Link::Lan && options->board > 25) {
            throw CLI::ValidationError("--board", "a LAN interface number is 0 to 25");
        }
        ConsoleMessageBoxes boxes(std::cerr);
        boxes.setPrompting(true);
        // The name is formed before any trace starts, so input that fails ends the run without
        // starting one.
        if (!formInstrumentName(link, *options, boxes)) {
            exitCode = kExitUsage;
            return;
        }
        if (!startRequestedTrace(options->tracePath)) {
            exitCode = kExitCannotCreate;
            return;
        }
        TracingModuleLoader loader;
        CommandHost command(loader, false);
        platform::Platform& host = command.platform;
        host.messageBoxes = &boxes;
        VerboseSteps steps(std::cerr, nullptr, nullptr);
        // Step-by-step activity goes to stderr only in verbose mode.
        if (verbose()) host.activity = &steps;
        // Results go to stdout while message boxes and steps go to stderr, which keeps JSON output
        // apart from them.
        exitCode = runIdentify(options->request, host, std::cout);
    });
}

}  // namespace kestrova::cli
