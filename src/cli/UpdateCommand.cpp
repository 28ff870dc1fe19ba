#include <unistd.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/TerminalHost.h"
#include "cli/TerminalProgress.h"
#include "cli/UpdateAnswers.h"
#include "firmware/FirmwareHeaderReader.h"
#include "firmware/FirmwareValidation.h"
#include "firmware/TextReader.h"
#include "io/VisaLibrary.h"
#include "platform/Clock.h"
#include "platform/ModuleLoader.h"
#include "update/Update.h"

namespace kestrova::cli {
namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRejected = 2;

struct UpdateOptions {
    std::string filePath;
    int gpibAddress = -1;
    std::string lanHost;
    std::string usbId;
    int board = 0;
    bool json = false;
    UpdateFlags flags;
    bool gpib = false;
    bool lan = false;
    bool usb = false;
};

struct Target {
    std::int32_t commMethod = kCommGpib;
    std::string interfaceName;
    std::string address;
};

// The interface name and address as the wizard's instrument page forms them.
Target formTarget(const UpdateOptions& options) {
    if (options.usb) return {kCommUsb, "USB0", options.usbId};
    if (options.lan) return {kCommLan, "TCPIP" + std::to_string(options.board), options.lanHost};
    return {kCommGpib, "GPIB" + std::to_string(options.board), std::to_string(options.gpibAddress)};
}

void informationRequired(platform::MessageBoxes& boxes, const char* text) {
    boxes.show({text, "Information Required", platform::Buttons::Ok, platform::Icon::Exclamation,
                platform::Owner::ManualDetectPage});
}

// Reads and checks the file as the wizard's file page does after the user has chosen it.
// 0 when the file is loaded and accepted, else the exit status: not opened or rejected.
int loadFile(UpdateJob& job, const std::string& filePath, platform::MessageBoxes& boxes) {
    job.reset();
    job.filePath = filePath;
    TextReader file;
    if (!file.open(filePath)) {
        boxes.show({"Cannot open the firmware file \"" + filePath + "\".", "Error",
                    platform::Buttons::Ok, platform::Icon::Exclamation,
                    platform::Owner::FileSelectionPage});
        return kExitCannotOpen;
    }
    std::vector<std::string> modelList;
    const bool accepted = readFirmwareHeader(file, filePath, job.header, modelList, boxes) &&
                          validateFirmwareHeader(job.header, modelList.size(), boxes);
    return accepted ? 0 : kExitRejected;
}

std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text;
}

int runUpdateCommand(const UpdateOptions& options) {
    UpdateMessageBoxes boxes(std::cerr, options.flags, !options.flags.yes);
    TerminalProgressWindows progress(std::cerr, isatty(STDERR_FILENO) != 0);
    NoMessagePump pump;
    platform::SteadyClock clock;
    platform::DlopenModuleLoader loader;
    NoWaitCursor cursor;
    CommandLineProgramInfo program(options.flags.bypass);
    platform::Platform host;
    host.messageBoxes = &boxes;
    host.progressWindows = &progress;
    host.pump = &pump;
    host.clock = &clock;
    host.moduleLoader = &loader;
    host.waitCursor = &cursor;
    host.program = &program;
    io::setModuleLoader(&loader);

    UpdateJob job(host);
    const Target target = formTarget(options);
    job.commMethod = target.commMethod;
    std::string result;
    bool ran = false;
    double seconds = 0.0;
    int exitCode = kExitFailed;

    if (const int fileStatus = loadFile(job, options.filePath, boxes); fileStatus != 0) {
        exitCode = fileStatus;
    } else if (options.usb && target.address.empty()) {
        informationRequired(boxes, "Please enter the USB Id or alias.");
        exitCode = kExitUsage;
    } else if (options.lan && target.address.empty()) {
        informationRequired(boxes, "Please enter the Machine Name or IP.");
        exitCode = kExitUsage;
    } else if (boxes.show({"Are you sure you want to update the unit?", "Confirm Firmware Update",
                           platform::Buttons::YesNo, platform::Icon::Question,
                           platform::Owner::ManualDetectPage}) != platform::Answer::Yes) {
        result = texts::kCanceled;
    } else {
        ran = true;
        job.idle = false;
        const auto start = std::chrono::steady_clock::now();
        runUpdate(job, io::kLibraryVisa, target.interfaceName, target.address, result);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        job.idle = true;
        exitCode = result == texts::kSuccess ? kExitSuccess : kExitFailed;
    }

    if (options.json) {
        printJson(std::cout, {{"success", exitCode == kExitSuccess},
                              {"result", result},
                              {"filePath", options.filePath},
                              {"interfaceName", target.interfaceName},
                              {"address", target.address},
                              {"dialogs", boxes.toJson()},
                              {"bytesSent", ran ? progress.bytesSent : 0},
                              {"seconds", seconds}});
    } else if (exitCode == kExitRejected || exitCode == kExitCannotOpen) {
        std::cout << (exitCode == kExitRejected ? "rejected\n" : "not opened\n");
    } else if (exitCode != kExitUsage) {
        std::cout << oneLine(result) << "\n";
    }
    return exitCode;
}

}  // namespace

void addUpdateCommand(CLI::App& app, int& exitCode) {
    auto* command = app.add_subcommand(
        "update", "update the firmware of an instrument from a firmware file (.xs)");
    auto options = std::make_shared<UpdateOptions>();
    command->add_option("FILE", options->filePath, "firmware update file")->required();
    auto* target = command->add_option_group("instrument", "the instrument to update");
    auto* gpib = target->add_option("--gpib", options->gpibAddress, "GPIB primary address")
                     ->check(CLI::Range(0, 30));
    auto* lan = target->add_option("--lan", options->lanHost,
                                   "machine name or IP address (a VISA resource part such as "
                                   "HOST::hislip0 is passed on unchanged)");
    auto* usb = target->add_option("--usb", options->usbId, "USB resource name or VISA alias");
    target->require_option(1);
    command->add_option("--board", options->board, "GPIB or LAN interface number")
        ->check(CLI::Range(0, 99));
    command->add_flag("--yes", options->flags.yes,
                      "answer the questions without asking: update, bypass warning, reboot");
    command->add_flag("--allow-older", options->flags.allowOlder,
                      "accept a firmware file older than the instrument's firmware");
    command->add_flag("--bypass", options->flags.bypass,
                      "skip the compatibility checks (after a warning)");
    command->add_flag("--no-reboot", options->flags.noReboot, "answer No to the reboot question");
    command->add_flag("--json", options->json, "print one JSON object with the outcome");
    command->callback([&exitCode, options, gpib, lan, usb] {
        options->gpib = gpib->count() > 0;
        options->lan = lan->count() > 0;
        options->usb = usb->count() > 0;
        if (options->lan && options->board > 25) {
            throw CLI::ValidationError("--board", "a LAN interface number is 0 to 25");
        }
        exitCode = runUpdateCommand(*options);
    });
}

}  // namespace kestrova::cli
