/*
 * Gathers the steps that the durnel and tarvik connection routines share: reloading the VISA back
 * end, refusing interfaces the generic build cannot serve, recognising the maker's instruments,
 * wording a failed attempt and counting attempts. anotherAttempt pauses on the platform's clock.
 * It checks the pump for a quit request, and on the last attempt over USB it may ask the user
 * through a message box to start the count again.
 */
#include "io/ConnectionSteps.h"

#include "io/InstrumentSession.h"
#include "io/ReplyText.h"
#include "io/VisaLibrary.h"
#include "platform/Platform.h"

namespace kestrova::io {
namespace {

constexpr const char* kUsbAdvice =
    "\n\nIf you received a warning dialog stating a service pack upgrade is needed for USB "
    "Connectivity, select the ok button in the warning dialog box and then okay in this "
    "dialog.  If you did not receive a warning dialog, there was an error when connecting to "
    "your unit.  Please select ok to try to reconnect to the instrument or select cancel.";

bool contains(const std::string& text, const char* piece) {
    return text.find(piece) != std::string::npos;
}

void pause(const platform::Platform* platform) {
    static platform::SteadyClock steadyClock;
    // Every platform member is optional; without a platform or a clock, the pause sleeps on one
    // shared SteadyClock.
    platform::Clock* clock = platform && platform->clock ? platform->clock : &steadyClock;
    clock->sleepMilliseconds(kAttemptPauseMilliseconds);
}

// Without message boxes nobody can ask for more attempts.
bool userWantsMoreAttempts(const platform::Platform* platform, const std::string& message) {
    if (!platform || !platform->messageBoxes) return false;
    platform::MessageBoxRequest request;
    request.text = message + kUsbAdvice;
    request.caption = "Warning";
    request.buttons = platform::Buttons::OkCancel;
    request.icon = platform::Icon::Exclamation;
    request.owner = platform::Owner::None;
    request.question = platform::Question::MoreAttempts;
    // Only Ok counts as wanting more attempts; Cancel or any other answer ends them.
    return platform->messageBoxes->show(request) == platform::Answer::Ok;
}

}  // namespace

std::int32_t reloadLibrary(const platform::Platform* platform) {
    // The loader is set before the library is unloaded and loaded again, so the new load goes
    // through it. Without a platform, the current loader and blocking-call setting stay.
    if (platform && platform->moduleLoader) setModuleLoader(platform->moduleLoader);
    unloadBackEnd();
    if (platform) setBlockingCalls(platform->blockingCalls);
    return loadBackEnd();
}

bool refusedByGenericVisa(const std::string& interfaceName) {
    return visaFlavour() == 4 &&
           (startsWith(interfaceName, "TCPIP") || startsWith(interfaceName, "USB"));
}

bool isMakersInstrument(const std::string& manufacturer) {
    // Lower-casing first lets "VANTREL" and "Vantrel" both match.
    return contains(lowerCase(manufacturer), "vantrel");
}

std::string noInstrumentMessage(InstrumentSession& session, const std::string& interfaceName,
                                const std::string& address, std::int32_t status) {
    std::string description;
    session.errorText(status, description);
    return "No upgradeable instrument found. Interface " + interfaceName + ", Address " + address +
           ", VISA I/O library.\nI/O library error:  " + description;
}

void reportConnecting(const platform::Platform* platform, const std::string& interfaceName,
                      const std::string& address, int attempt, int limit) {
    if (!platform || !platform->activity) return;
    platform::Activity activity;
    activity.kind = platform::Activity::Kind::Connecting;
    activity.resource = resourceName(interfaceName, address);
    activity.attempt = attempt;
    activity.limit = limit;
    platform->activity->report(activity);
}

bool anotherAttempt(const platform::Platform* platform, int& attempts, int limit,
                    const std::string& interfaceName, std::string& message) {
    ++attempts;
    pause(platform);
    // The user asked to stop before anything was changed: no more attempts.
    if (platform && platform->pump && platform->pump->quitRequested()) return false;
    // With limit 3 over USB, the third failure asks the user. Ok resets attempts to 0 and clears
    // message, so three more attempts follow. Cancel leaves attempts equal to limit, and the call
    // returns false.
    if (attempts == limit && (contains(interfaceName, "USB") || contains(interfaceName, "usb")) &&
        userWantsMoreAttempts(platform, message)) {
        message.clear();
        attempts = 0;
    }
    return attempts != limit;
}

}  // namespace kestrova::io
