#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "sim/Config.h"
#include "sim/ErrorQueue.h"
#include "sim/EventLog.h"
#include "sim/SrecordStream.h"
#include "sim/StatusRegisters.h"
#include "sim/TraceMemory.h"

namespace kestrova::sim {

enum class Transport { hislip, vxi11, socket };
const char* transportName(Transport transport);

// What a connection does after the instrument handled one program message.
struct Outcome {
    enum class After {
        nothing,
        dropConnection,  // close this connection without a reply
        reboot,          // send the reply (if any), then drop every connection
    };
    std::optional<std::string> reply;  // without the LF that ends it on the wire
    After after = After::nothing;
};

// The simulated unit, shared by every connection: identity, revisions, the loader and normal
// modes, the error queue, the update in progress and the faults. Thread-safe.
class Instrument {
  public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    Instrument(SimConfig config, EventLog& log, Now now = Clock::now);
    ~Instrument();

    // Handles one whole program message (a trailing LF or CR LF is allowed). Common
    // commands may be chained with semicolons ("*SRE 32;*ESE 1;*OPC"); their replies are
    // joined with semicolons. When the message makes the unit request service, the service
    // request sink is called after the unit's lock is released.
    Outcome execute(std::string_view message, Transport transport);

    // Called on the executing connection's thread each time the unit requests service;
    // set before any connection is served.
    void setServiceRequestSink(std::function<void()> sink) {
        serviceRequestSink_ = std::move(sink);
    }

    // A message too large to hold was received and thrown away.
    void refuseMessage(const char* reason, Transport transport);
    // A new program message arrived while a reply was still unread: the connection dropped
    // that reply, and the unit records -410 as an IEEE 488.2 instrument does.
    void queryInterrupted(Transport transport);

    // False while the unit reboots, and for ever after a reboot it does not come back from.
    bool acceptsConnections();
    // Power off and on: the unit reboots into normal mode from any state.
    void powerCycle();
    // Serial poll of the IEEE 488.2 status byte: EAV when the error queue holds entries, MAV
    // when the polling connection says it holds an unread reply, ESB, and RQS while a request
    // for service is pending; the poll clears RQS.
    uint8_t serialPoll(bool messageAvailable);
    // Everything a test may want to assert on, as one JSON object.
    nlohmann::json state();

    // The largest program message a connection needs to hold: one block and its command.
    std::size_t maxMessageLength() const { return config_.blockSize + 4096; }
    const SimConfig& config() const { return config_; }

  private:
    struct Update;
    struct Request;
    struct CommandEntry;
    enum class Mode { normal, loader };
    enum class ImageKind { instrument, update, ramUpdate };

    static const CommandEntry* findCommand(std::string_view header, Family family);

    Outcome identify(Request& request);
    Outcome clearStatus(Request& request);
    Outcome reset(Request& request);
    Outcome operationComplete(Request& request);
    Outcome nothing(Request& request);
    Outcome readStatusByte(Request& request);
    Outcome selfTest(Request& request);
    Outcome readEventStatus(Request& request);
    Outcome operationCompleteCommand(Request& request);
    Outcome setServiceRequestEnable(Request& request);
    Outcome serviceRequestEnable(Request& request);
    Outcome setEventStatusEnable(Request& request);
    Outcome eventStatusEnable(Request& request);
    Outcome setMask(Request& request, void (StatusRegisters::*set)(uint8_t));
    Outcome executeOne(std::string_view message, Transport transport, bool& serviceRequest);
    uint8_t conditions() const;
    Outcome nextError(Request& request);
    Outcome durnelStart(Request& request);
    Outcome durnelBlockSize(Request& request);
    Outcome durnelChecksum(Request& request);
    Outcome durnelBlock(Request& request);
    Outcome durnelEnd(Request& request);
    Outcome tarvikStart(Request& request);
    Outcome tarvikBlock(Request& request);
    Outcome tarvikEnd(Request& request);
    Outcome tarvikRevision(Request& request);
    Outcome tarvikPriority(Request& request);
    Outcome updateReboot(Request& request);
    Outcome reboot(Request& request);
    Outcome traceStore(Request& request);
    Outcome traceBlock(Request& request);
    Outcome traceAscii(Request& request);

    // Why a block was refused: the durnel refusal number (0: accepted) and the text.
    struct Refusal {
        int code = 0;
        std::string text;
    };
    // Shared by both block commands: fault checks, sequence, S-record stream. Sets
    // faultOutcome when a fault takes over the connection.
    Refusal acceptBlock(Request& request, int64_t number, std::optional<int64_t> count,
                        std::string_view data, std::optional<Outcome>& faultOutcome);
    std::string newRevision(const Update& update) const;
    Outcome durnelRefusal(int code, const std::string& reason);
    Outcome tarvikRefusal(const std::string& reason);
    Outcome rebootInto(Mode mode, bool commanded, const char* cause);
    void powerOn();
    void clearExpiredReboot();
    std::string firmwareField() const;

    SimConfig config_;
    EventLog& log_;
    Now now_;
    std::mutex mutex_;

    Mode mode_ = Mode::normal;
    std::string runningRevision_;
    std::string runningUpdateRevision_;
    std::string storedRevision_;
    std::string storedUpdateRevision_;
    int priority_ = 1;
    bool hung_ = false;
    bool gone_ = false;
    std::optional<Clock::time_point> rebootingUntil_;
    ErrorQueue errors_;
    StatusRegisters status_;
    std::function<void()> serviceRequestSink_;
    std::unique_ptr<Update> update_;
    uint32_t checksum_ = 0;
    int updatesCompleted_ = 0;
    std::string lastImageKind_;
    TraceMemory trace_;
};

}  // namespace kestrova::sim
