/*
 * Simulates one instrument of either family behind a single mutex. execute splits chained common
 * commands; executeOne looks each header up in the family's command table, runs its handler, then
 * updates the status registers and writes command and reply events to the log. Firmware updates
 * run through start, block and end handlers that share one Update record, a running 16-bit byte
 * checksum and the error queue. Reboots reset the unit through powerOn, which copies the stored
 * revisions into the running ones. The unit is then unreachable until the reboot time passes or,
 * under no-return, until powerCycle.
 */
#include "sim/Instrument.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sim/BlockArguments.h"
#include "sim/ScpiHeader.h"

namespace kestrova::sim {
namespace {

// The sum of the bytes, eight at a time without relying on the compiler's vectoriser: each
// 64-bit word adds its bytes in pairs to four 16-bit lanes, which can take 128 words (at most
// 128 * 2 * 255 = 65280 each) before they are folded into the total.
uint64_t byteSum(std::string_view data) {
    // Keeps bytes 0, 2, 4 and 6 of a word in the low halves of four 16-bit lanes; shifting the
    // word right by 8 first brings bytes 1, 3, 5 and 7 under the same mask.
    constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
    constexpr std::size_t kWordsPerFold = 128;
    const auto* at = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t left = data.size();
    uint64_t sum = 0;
    while (left >= 8) {
        // At most 128 words per round, so no lane exceeds 65280 and carries into the next.
        const std::size_t words = std::min(left / 8, kWordsPerFold);
        uint64_t lanes = 0;
        for (std::size_t i = 0; i < words; ++i) {
            uint64_t word = 0;
            std::memcpy(&word, at + 8 * i, sizeof word);
            // For the bytes 1 to 8 the lanes gain 1+2, 3+4, 5+6 and 7+8, that is 3, 7, 11 and 15,
            // and the fold below gives 36; the byte order of the word does not change the total.
            lanes += (word & kEvenBytes) + ((word >> 8) & kEvenBytes);
        }
        sum +=
            (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
        at += 8 * words;
        left -= 8 * words;
    }
    while (left-- > 0) sum += *at++;
    return sum;
}

constexpr const char* maker = "Vantrel Technologies";
constexpr const char* otherMaker = "Ostrander Instruments";
constexpr const char* wrongRevisionText = "X.00.00";
constexpr const char* tarvikOk = "+0,\"ok\"";
// Longest command text put into a log entry; see limited.
constexpr std::size_t maxLoggedCommand = 256;
// Cap on the reason text quoted back in a tarvik refusal.
constexpr std::size_t maxReplyReason = 96;

// Refusal numbers of the durnel update commands (the reply to a refused command).
enum DurnelCode {
    refusedByUnit = 1,
    wrongModel = 2,
    badStartCode = 3,
    outOfSequence = 4,
    countChanged = 5,
    badBlock = 6,
    badRecord = 7,
    noUpdate = 9,
    checksumMismatch = 10,
    imageIncomplete = 11,
};

// Compares byte by byte after tolower, so the lengths must match exactly.
bool equalsAnyCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Strips one pair of quotes only when both ends have one, so "\"VX2040" keeps its quote.
std::string_view unquote(std::string_view text) {
    text = trim(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    return text;
}

// Comma-separated fields; commas inside double quotes do not split.
std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == ',' && !quoted) {
            fields.push_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    fields.push_back(trim(text.substr(start)));
    return fields;
}

// One leading '+' is dropped before from_chars, which accepts a '-' itself; empty text or any
// trailing character fails.
bool parseInteger(std::string_view text, int64_t& value, int base = 10) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// The fifth *idn? field of a unit with installed options: option codes, exactly `length`
// characters.
std::string optionsField(std::size_t length) {
    std::string field;
    for (int option = 1; field.size() < length; ++option) {
        if (!field.empty()) field += '/';
        char code[8];
        std::snprintf(code, sizeof code, "OPT%03d", option % 1000);
        field += code;
    }
    field.resize(length);
    return field;
}

// Cuts text to the first 256 characters for the log.
std::string limited(std::string_view text) {
    return std::string(text.substr(0, std::min(text.size(), maxLoggedCommand)));
}

}  // namespace

const char* transportName(Transport transport) {
    switch (transport) {
        case Transport::hislip:
            return "hislip";
        case Transport::vxi11:
            return "vxi11";
        case Transport::socket:
            return "socket";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

// Progress of one firmware update between start and end: the next block number expected, the count
// fixed by the first durnel block, the record stream, and the totals reported by state().
struct Instrument::Update {
    ImageKind kind = ImageKind::update;
    int64_t nextBlock = 1;
    std::optional<int64_t> declaredCount;
    SrecordStream stream;
    uint64_t imageChars = 0;
    uint64_t blocks = 0;
    uint32_t imageAddress = 0;
    uint64_t imageSize = 0;
};

// The parsed header and argument text of one command, both views into the message being executed.
struct Instrument::Request {
    std::string_view header;
    std::string_view arguments;
    // The log entry of the command, which handlers may add to; null without a log, so that
    // no log work is done at all then.
    nlohmann::json* logEntry;
};

// One table row: a header pattern, the families it belongs to, and the member handler.
struct Instrument::CommandEntry {
    const char* pattern;
    bool durnel;
    bool tarvik;
    Outcome (Instrument::*handler)(Request&);
};

// The command set of both families; a command missing from a family is an undefined header.
const Instrument::CommandEntry* Instrument::findCommand(std::string_view header, Family family) {
    // Searched in order, and the first match within the family wins; the two families share
    // patterns such as DIAGnostic:UPDate:STARt? but with different handlers.
    static const CommandEntry table[] = {
        {"*IDN?", true, true, &Instrument::identify},
        {"*CLS", true, true, &Instrument::clearStatus},
        {"*RST", true, true, &Instrument::reset},
        {"*OPC?", true, true, &Instrument::operationComplete},
        {"*OPC", true, true, &Instrument::operationCompleteCommand},
        {"*SRE?", true, true, &Instrument::serviceRequestEnable},
        {"*SRE", true, true, &Instrument::setServiceRequestEnable},
        {"*ESE?", true, true, &Instrument::eventStatusEnable},
        {"*ESE", true, true, &Instrument::setEventStatusEnable},
        {"*WAI", true, true, &Instrument::nothing},
        {"*STB?", true, true, &Instrument::readStatusByte},
        {"*TST?", true, true, &Instrument::selfTest},
        {"*ESR?", true, true, &Instrument::readEventStatus},
        {"SYSTem:ERRor?", true, true, &Instrument::nextError},
        {"SYSTem:ERRor:NEXT?", true, true, &Instrument::nextError},
        {"DIAGnostic:UPDate:STARt?", true, false, &Instrument::durnelStart},
        {"DIAGnostic:UPDate:BLOCk:SIZE?", true, false, &Instrument::durnelBlockSize},
        {"DIAGnostic:UPDate:CSUM?", true, false, &Instrument::durnelChecksum},
        {"DIAGnostic:UPDate:BLOCk?", true, false, &Instrument::durnelBlock},
        {"DIAGnostic:UPDate:END?", true, false, &Instrument::durnelEnd},
        {"DIAGnostic:UPDate:STARt?", false, true, &Instrument::tarvikStart},
        {"DIAGnostic:UPDate:BLOCk?", false, true, &Instrument::tarvikBlock},
        {"DIAGnostic:UPDate:END?", false, true, &Instrument::tarvikEnd},
        {"DIAGnostic:UPDate:REVision?", false, true, &Instrument::tarvikRevision},
        {"DIAGnostic:UPDate:PRIority?", false, true, &Instrument::tarvikPriority},
        {"DIAGnostic:UPDate:REBoot", true, true, &Instrument::updateReboot},
        {"DIAGnostic:REBoot", true, true, &Instrument::reboot},
        {"TRACe:DATA", true, true, &Instrument::traceStore},
        {"TRACe:DATA?", true, true, &Instrument::traceBlock},
        {"TRACe:DATA:ASCii?", true, true, &Instrument::traceAscii},
    };
    for (const CommandEntry& entry : table) {
        const bool inFamily = family == Family::durnel ? entry.durnel : entry.tarvik;
        if (inFamily && headerMatches(entry.pattern, header)) return &entry;
    }
    return nullptr;
}

// The queue holds at least 32 entries, and always two more than the injected ones: with
// error-queue=40 it gets capacity 42, so all 40 fit with room for one more error before -350.
Instrument::Instrument(SimConfig config, EventLog& log, Now now)
    : config_(std::move(config)),
      log_(log),
      now_(std::move(now)),
      errors_(std::max(32, config_.faults.errorQueue + 2)) {
    storedRevision_ = config_.revision;
    storedUpdateRevision_ = config_.updateRevision;
    powerOn();
}

Instrument::~Instrument() = default;

// Running revisions come from the stored ones, so an image stored by an update runs only after a
// reboot, and a RAM update's revision is lost. Mode, priority, checksum and the update counts
// survive a power-on.
void Instrument::powerOn() {
    runningRevision_ = storedRevision_;
    runningUpdateRevision_ = storedUpdateRevision_;
    update_.reset();
    hung_ = false;
    errors_.clear();
    status_ = StatusRegisters{};
    // Each power-on refills the queue with the configured number of -310 entries.
    for (int i = 1; i <= config_.faults.errorQueue; ++i) {
        errors_.push(-310, "System error;simulated entry " + std::to_string(i));
    }
}

// Callers hold mutex_.
void Instrument::clearExpiredReboot() {
    if (rebootingUntil_ && now_() >= *rebootingUntil_) rebootingUntil_.reset();
}

bool Instrument::acceptsConnections() {
    std::lock_guard lock(mutex_);
    clearExpiredReboot();
    // Refused while gone (after a no-return reboot) or until the reboot time has passed.
    return !gone_ && !rebootingUntil_;
}

// The only way back from gone; as an uncommanded reboot it starts the reboot timer but is not
// subject to no-return.
void Instrument::powerCycle() {
    std::lock_guard lock(mutex_);
    gone_ = false;
    rebootInto(Mode::normal, false, "power-cycle");
}

// EAV is set exactly while the error queue holds entries.
uint8_t Instrument::conditions() const {
    return errors_.empty() ? 0 : StatusRegisters::eav;
}

// MAV is added only when the caller says a reply is available.
uint8_t Instrument::serialPoll(bool messageAvailable) {
    std::lock_guard lock(mutex_);
    return status_.serialPoll(
        static_cast<uint8_t>(conditions() | (messageAvailable ? StatusRegisters::mav : 0)));
}

// Durnel joins the three revisions, giving A.01.00-A.01.00-A.00.01 with the defaults; tarvik
// reports only the instrument image.
std::string Instrument::firmwareField() const {
    if (config_.family == Family::tarvik) return runningRevision_;
    return runningRevision_ + "-" + runningUpdateRevision_ + "-" + config_.bootRevision;
}

nlohmann::json Instrument::state() {
    std::lock_guard lock(mutex_);
    clearExpiredReboot();
    nlohmann::json state;
    state["family"] = config_.family == Family::durnel ? "durnel" : "tarvik";
    // The first matching condition names the mode, so a hung unit in the loader reads as hung.
    state["mode"] = gone_                   ? "gone"
                    : rebootingUntil_       ? "rebooting"
                    : hung_                 ? "hung"
                    : mode_ == Mode::loader ? "loader"
                                            : "normal";
    state["loader"] = mode_ == Mode::loader;
    state["model"] = config_.model;
    state["serial"] = config_.serial;
    state["revision"] = runningRevision_;
    state["updateRevision"] = runningUpdateRevision_;
    state["bootRevision"] = config_.bootRevision;
    state["storedRevision"] = storedRevision_;
    state["storedUpdateRevision"] = storedUpdateRevision_;
    state["priority"] = "+" + std::to_string(priority_);
    state["errorQueue"] = errors_.size();
    state["checksum"] = checksum_;
    state["updatesCompleted"] = updatesCompleted_;
    state["lastImageKind"] = lastImageKind_;
    if (update_) {
        state["update"] = {{"nextBlock", update_->nextBlock},
                           {"blocks", update_->blocks},
                           {"imageChars", update_->imageChars},
                           {"dataBytes", update_->stream.dataBytes()}};
    } else {
        state["update"] = nullptr;
    }
    return state;
}

// For "*CLS;*IDN?" each part runs through executeOne under its own lock, and the replies are
// joined with ';'. The chain stops at the first part that asks for a reboot or a drop.
Outcome Instrument::execute(std::string_view message, Transport transport) {
    bool serviceRequest = false;
    Outcome outcome;
    const std::string_view whole = trim(message);
    // Only common commands are chained: update commands carry blocks that may hold ';'.
    if (whole.starts_with('*') && whole.find(';') != std::string_view::npos) {
        std::string_view rest = whole;
        std::optional<std::string> replies;
        while (!rest.empty() && outcome.after == Outcome::After::nothing) {
            const auto end = std::min(rest.find(';'), rest.size());
            bool requested = false;
            Outcome one = executeOne(rest.substr(0, end), transport, requested);
            serviceRequest = serviceRequest || requested;
            if (one.reply) replies = replies ? *replies + ";" + *one.reply : *one.reply;
            outcome.after = one.after;
            // The min drops the whole rest after the last part, which has no ';'.
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        outcome.reply = std::move(replies);
    } else {
        outcome = executeOne(message, transport, serviceRequest);
    }
    // The service-request callback runs only after every part has released the mutex.
    if (serviceRequest && serviceRequestSink_) serviceRequestSink_();
    return outcome;
}

Outcome Instrument::executeOne(std::string_view message, Transport transport,
                               bool& serviceRequest) {
    std::lock_guard lock(mutex_);
    const ProgramMessage parsed = splitProgramMessage(message);
    // An empty message yields no reply, no log entry and no status change.
    if (parsed.header.empty()) return {};
    const CommandEntry* command = findCommand(parsed.header, config_.family);
    // Block commands carry image data, so only their header is logged; other commands are logged
    // with their arguments, cut to 256 characters.
    const bool isBlock = command && (command->handler == &Instrument::durnelBlock ||
                                     command->handler == &Instrument::tarvikBlock ||
                                     command->handler == &Instrument::traceStore);
    const bool logging = log_.enabled();
    nlohmann::json entry;
    if (logging) {
        entry = {{"event", "command"}, {"transport", transportName(transport)}};
        entry["command"] =
            isBlock ? std::string(parsed.header)
                    : limited(std::string(parsed.header) + (parsed.arguments.empty() ? "" : " ") +
                              std::string(trim(parsed.arguments)));
    }
    Outcome outcome;
    // A hung unit logs the command as ignored and answers nothing, while the status still updates
    // below.
    if (hung_) {
        if (logging) entry["ignored"] = true;
    } else if (!command) {
        errors_.push(-113, "Undefined header");
    } else {
        Request request{parsed.header, parsed.arguments, logging ? &entry : nullptr};
        outcome = (this->*command->handler)(request);
    }
    // MAV follows whether this command produced a reply; the return value says whether a service
    // request is due.
    serviceRequest = status_.update(conditions(), outcome.reply.has_value());
    // Without a log the entry was never filled, so nothing more is done.
    if (!logging) return outcome;
    log_.write(std::move(entry));
    if (outcome.reply) {
        log_.write({{"event", "reply"},
                    {"transport", transportName(transport)},
                    {"reply", *outcome.reply}});
    }
    if (outcome.after == Outcome::After::dropConnection) {
        log_.write({{"event", "drop"}, {"transport", transportName(transport)}});
    }
    return outcome;
}

void Instrument::refuseMessage(const char* reason, Transport transport) {
    std::lock_guard lock(mutex_);
    errors_.push(-223, reason);
    if (!log_.enabled()) return;
    log_.write({{"event", "refused-message"},
                {"transport", transportName(transport)},
                {"reason", reason}});
}

void Instrument::queryInterrupted(Transport transport) {
    std::lock_guard lock(mutex_);
    errors_.push(-410, "Query INTERRUPTED");
    // No enabled check is needed here, since write returns at once without a file; only the JSON
    // is built for nothing.
    log_.write({{"event", "query-interrupted"}, {"transport", transportName(transport)}});
}

Outcome Instrument::identify(Request&) {
    std::string model = config_.model;
    if (config_.family == Family::durnel && mode_ == Mode::loader) model = "loader_" + model;
    const char* manufacturer = config_.faults.otherMaker ? otherMaker : maker;
    std::string reply =
        std::string(manufacturer) + "," + model + "," + config_.serial + "," + firmwareField();
    // With the defaults the four fields are 43 characters long. An identityLength of 50 adds a
    // comma and a 6-character options field, while 44 or less adds nothing, since only a bare
    // comma would fit.
    if (config_.identityLength > reply.size() + 1)
        reply += "," + optionsField(config_.identityLength - reply.size() - 1);
    return {reply};
}

Outcome Instrument::clearStatus(Request&) {
    errors_.clear();
    status_.clear();
    return {};
}

// *RST changes nothing in this simulation.
Outcome Instrument::reset(Request&) {
    return {};
}

Outcome Instrument::operationComplete(Request&) {
    return {"1"};
}

Outcome Instrument::nothing(Request&) {
    return {};
}

Outcome Instrument::readStatusByte(Request&) {
    // The reply itself is not yet queued when the byte is taken: MAV is clear.
    return {std::to_string(status_.statusByte(conditions()))};
}

// 0 reports that the self-test passed.
Outcome Instrument::selfTest(Request&) {
    return {"0"};
}

Outcome Instrument::readEventStatus(Request&) {
    return {std::to_string(status_.takeEvents())};
}

Outcome Instrument::operationCompleteCommand(Request&) {
    // Every command has completed by the time the next one is parsed.
    status_.setEvents(StatusRegisters::operationComplete);
    return {};
}

// Unparsable text or a value outside 0 to 255 pushes -224 and leaves the mask unchanged.
Outcome Instrument::setMask(Request& request, void (StatusRegisters::*set)(uint8_t)) {
    int64_t value = 0;
    if (!parseInteger(request.arguments, value) || value < 0 || value > 255) {
        errors_.push(-224, "Illegal parameter value");
        return {};
    }
    (status_.*set)(static_cast<uint8_t>(value));
    return {};
}

Outcome Instrument::setServiceRequestEnable(Request& request) {
    return setMask(request, &StatusRegisters::setServiceRequestEnable);
}

Outcome Instrument::serviceRequestEnable(Request&) {
    return {std::to_string(status_.serviceRequestEnable())};
}

Outcome Instrument::setEventStatusEnable(Request& request) {
    return setMask(request, &StatusRegisters::setEventEnable);
}

Outcome Instrument::eventStatusEnable(Request&) {
    return {std::to_string(status_.eventEnable())};
}

Outcome Instrument::nextError(Request&) {
    return {errors_.pop()};
}

Outcome Instrument::traceStore(Request& request) {
    const std::string refusal = trace_.store(request.arguments, config_.blockSize);
    // store reports trouble as a non-empty text; no reply is sent either way.
    if (!refusal.empty()) errors_.push(-200, "Execution error;" + refusal);
    return {};
}

Outcome Instrument::traceBlock(Request&) {
    return {trace_.block()};
}

Outcome Instrument::traceAscii(Request&) {
    return {trace_.ascii()};
}

// The refusal goes both to the queue as -200 and back as "+N", for example "+4" for a block out of
// sequence.
Outcome Instrument::durnelRefusal(int code, const std::string& reason) {
    errors_.push(-200, "Execution error;" + reason);
    return {"+" + std::to_string(code)};
}

Outcome Instrument::tarvikRefusal(const std::string& reason) {
    errors_.push(-200, "Execution error;" + reason);
    // The update program reads at most 100 characters of a reply; a longer one would leave
    // its tail to be taken for the next reply.
    return {"\"" + reason.substr(0, maxReplyReason) + "\""};
}

// Precedence: the wrong-revision fault, then the configured new revision, then the trimmed header
// text of the image. An empty result leaves every stored revision as it was.
std::string Instrument::newRevision(const Update& update) const {
    if (config_.faults.wrongRevision) return wrongRevisionText;
    if (config_.newRevision) return *config_.newRevision;
    if (update.stream.headerText()) return std::string(trim(*update.stream.headerText()));
    return "";
}

// Checks run in a fixed order. The drop and silent faults come first and fire even with no update
// running; then come the missing update, the refuse fault, the sequence, the count and record
// parsing. A fault sets faultOutcome; any other result is a Refusal, where code 0 means the block
// was taken.
Instrument::Refusal Instrument::acceptBlock(Request& request, int64_t number,
                                            std::optional<int64_t> count, std::string_view data,
                                            std::optional<Outcome>& faultOutcome) {
    const Faults& faults = config_.faults;
    if (faults.dropAtBlock && number == faults.dropAtBlock) {
        update_.reset();
        // The update is abandoned, and no reply goes back before the connection is closed.
        faultOutcome = Outcome{std::nullopt, Outcome::After::dropConnection};
        return {};
    }
    if (faults.silentAtBlock && number == faults.silentAtBlock) {
        // From here the unit ignores every command until powerOn clears hung_.
        hung_ = true;
        if (request.logEntry) (*request.logEntry)["ignored"] = true;
        faultOutcome = Outcome{};
        return {};
    }
    if (!update_) return {noUpdate, "No update in progress"};
    if (faults.refuseBlock && number == faults.refuseBlock) {
        return {refusedByUnit, "Block " + std::to_string(number) + " refused by the unit"};
    }
    if (number != update_->nextBlock) {
        return {outOfSequence, "Block " + std::to_string(number) + " out of sequence, expected " +
                                   std::to_string(update_->nextBlock)};
    }
    if (count) {
        // The first block with a count fixes it, and every later block must repeat it.
        if (!update_->declaredCount) update_->declaredCount = *count;
        if (*count != *update_->declaredCount) {
            return {countChanged, "Block count changed from " +
                                      std::to_string(*update_->declaredCount) + " to " +
                                      std::to_string(*count)};
        }
    }
    // A rejected block leaves nextBlock unchanged, so the same number may be sent again.
    if (!update_->stream.feed(data)) {
        return {badRecord,
                "Block " + std::to_string(number) + " bad image, " + update_->stream.error()};
    }
    // A 16-bit running sum: 0xFFF0 plus a block summing to 0x20 gives 0x0010.
    checksum_ = static_cast<uint32_t>((checksum_ + byteSum(data)) & 0xFFFF);
    update_->imageChars += data.size();
    ++update_->blocks;
    ++update_->nextBlock;
    return {};
}

// Checks in order: at least two arguments with an integer first, the refuse-start fault, the model
// ignoring case, then the start code. Code 177 starts a RAM update; 66 starts an instrument image
// in the loader and an update image otherwise. A new start replaces any update in progress and
// zeroes the checksum.
Outcome Instrument::durnelStart(Request& request) {
    const auto fields = splitFields(request.arguments);
    int64_t code = 0;
    if (fields.size() < 2 || !parseInteger(fields[0], code)) {
        return durnelRefusal(badStartCode, "Bad start arguments");
    }
    if (config_.faults.refuseStart) return durnelRefusal(refusedByUnit, "Update start refused");
    const std::string_view model = unquote(fields[1]);
    if (!equalsAnyCase(model, config_.model)) {
        return durnelRefusal(wrongModel, "Model " + std::string(model) + " is not this unit");
    }
    if (code != 66 && code != 177) {
        return durnelRefusal(badStartCode, "Unknown start code " + std::to_string(code));
    }
    update_ = std::make_unique<Update>();
    update_->kind = code == 177             ? ImageKind::ramUpdate
                    : mode_ == Mode::loader ? ImageKind::instrument
                                            : ImageKind::update;
    checksum_ = 0;
    return {"+0"};
}

Outcome Instrument::durnelBlockSize(Request&) {
    return {std::to_string(config_.blockSize)};
}

Outcome Instrument::durnelChecksum(Request&) {
    return {"+" + std::to_string(checksum_)};
}

Outcome Instrument::durnelBlock(Request& request) {
    const BlockArguments block = parseBlockArguments(request.arguments, config_.blockSize);
    if (nlohmann::json* entry = request.logEntry) {
        if (!block.numbers.empty()) (*entry)["block"] = block.numbers[0];
        if (block.numbers.size() > 1) (*entry)["count"] = block.numbers[1];
        (*entry)["bytes"] = block.declaredLength;
        (*entry)["received"] = block.receivedLength;
    }
    // A durnel block needs exactly two numbers: the block and the count.
    if (!block.ok || block.numbers.size() != 2) {
        return durnelRefusal(badBlock, block.ok ? "Block needs a number and a count"
                                                : "Bad block argument, " + block.error);
    }
    std::optional<Outcome> fault;
    const Refusal refusal =
        acceptBlock(request, block.numbers[0], block.numbers[1], block.data, fault);
    // Fault outcomes pass through unchanged: no reply with a dropped connection, or no reply at
    // all.
    if (fault) return *fault;
    if (refusal.code == 0) return {"+0"};
    return durnelRefusal(refusal.code, refusal.text);
}

Outcome Instrument::durnelEnd(Request& request) {
    if (!update_) return durnelRefusal(noUpdate, "No update in progress");
    // The update is taken out first, so every refusal below still ends it and a new start is
    // needed.
    auto update = std::move(update_);
    if (!update->stream.finish()) {
        return durnelRefusal(imageIncomplete, "Image incomplete, " + update->stream.error());
    }
    // The argument must read exactly "+" followed by the decimal checksum, for example "+4660";
    // "4660" or "+04660" fails.
    if (trim(request.arguments) != "+" + std::to_string(checksum_) || config_.faults.badChecksum) {
        return durnelRefusal(checksumMismatch, "Image checksum mismatch");
    }
    const std::string revision = newRevision(*update);
    if (!revision.empty()) {
        switch (update->kind) {
            case ImageKind::instrument:
                storedRevision_ = revision;
                break;
            case ImageKind::update:
                storedUpdateRevision_ = revision;
                break;
            case ImageKind::ramUpdate:
                runningUpdateRevision_ = revision;  // runs from RAM until the next power-on
                break;
        }
    }
    lastImageKind_ = update->kind == ImageKind::instrument ? "instrument"
                     : update->kind == ImageKind::update   ? "update"
                                                           : "ram-update";
    ++updatesCompleted_;
    return {"+0"};
}

Outcome Instrument::tarvikStart(Request& request) {
    const auto fields = splitFields(request.arguments);
    // Exactly five fields; the first and third are not examined here.
    if (fields.size() != 5) return tarvikRefusal("Start needs five arguments");
    if (config_.faults.refuseStart) return tarvikRefusal("Update start refused");
    const std::string_view model = unquote(fields[1]);
    if (!equalsAnyCase(model, config_.model)) {
        return tarvikRefusal("Model " + std::string(model) + " is not this unit");
    }
    int64_t address = 0;
    const std::string_view addressText = fields[3];
    // The address must be #h or #H followed by hex digits within 32 bits, for example #h8000.
    if (addressText.size() < 3 || addressText[0] != '#' ||
        (addressText[1] != 'h' && addressText[1] != 'H') ||
        !parseInteger(addressText.substr(2), address, 16) || address < 0 || address > 0xFFFFFFFF) {
        return tarvikRefusal("Bad image address " + std::string(addressText));
    }
    int64_t size = 0;
    // The size counts data bytes and is checked against the image at the end.
    if (!parseInteger(fields[4], size) || size <= 0) {
        return tarvikRefusal("Bad image size " + std::string(fields[4]));
    }
    update_ = std::make_unique<Update>();
    update_->imageAddress = static_cast<uint32_t>(address);
    update_->imageSize = static_cast<uint64_t>(size);
    checksum_ = 0;
    return {tarvikOk};
}

Outcome Instrument::tarvikBlock(Request& request) {
    const BlockArguments block = parseBlockArguments(request.arguments, config_.blockSize);
    if (nlohmann::json* entry = request.logEntry) {
        if (!block.numbers.empty()) (*entry)["block"] = block.numbers[0];
        (*entry)["bytes"] = block.declaredLength;
        (*entry)["received"] = block.receivedLength;
    }
    // A tarvik block carries one number and no count.
    if (!block.ok || block.numbers.size() != 1) {
        return tarvikRefusal(block.ok ? "Block needs one number"
                                      : "Bad block argument, " + block.error);
    }
    std::optional<Outcome> fault;
    const Refusal refusal = acceptBlock(request, block.numbers[0], {}, block.data, fault);
    if (fault) return *fault;
    if (refusal.code == 0) return {tarvikOk};
    return tarvikRefusal(refusal.text);
}

// The arguments are checked before the update is looked at, so bad ones leave it running; kind 1
// is the instrument image and kind 2 the update image.
Outcome Instrument::tarvikEnd(Request& request) {
    const auto fields = splitFields(request.arguments);
    int64_t kind = 0;
    int64_t abort = 0;
    if (fields.size() != 2 || !parseInteger(fields[0], kind) || !parseInteger(fields[1], abort) ||
        (kind != 1 && kind != 2) || (abort != 0 && abort != 1)) {
        return tarvikRefusal("Bad end arguments");
    }
    if (!update_) return tarvikRefusal("No update in progress");
    auto update = std::move(update_);
    // An abort discards the update and still answers ok.
    if (abort) return {tarvikOk};
    if (!update->stream.finish()) {
        return tarvikRefusal("Image incomplete, " + update->stream.error());
    }
    if (update->stream.dataBytes() != update->imageSize) {
        return tarvikRefusal("Image holds " + std::to_string(update->stream.dataBytes()) +
                             " data bytes, the start declared " +
                             std::to_string(update->imageSize));
    }
    if (config_.faults.badChecksum) return tarvikRefusal("Image checksum mismatch");
    const std::string revision = newRevision(*update);
    if (!revision.empty()) (kind == 1 ? storedRevision_ : storedUpdateRevision_) = revision;
    // Priority follows the kind just written; wrong-priority turns 1 into 2 and 2 into 1.
    priority_ = static_cast<int>(kind);
    if (config_.faults.wrongPriority) priority_ = 3 - priority_;
    lastImageKind_ = kind == 1 ? "instrument" : "update";
    ++updatesCompleted_;
    return {tarvikOk};
}

Outcome Instrument::tarvikRevision(Request& request) {
    int64_t which = 0;
    // 0 asks for the stored instrument revision and 1 for the stored update revision; either may
    // differ from what is running until a reboot.
    if (!parseInteger(request.arguments, which) || (which != 0 && which != 1)) {
        errors_.push(-222, "Data out of range");
        return {};
    }
    return {which == 0 ? storedRevision_ : storedUpdateRevision_};
}

Outcome Instrument::tarvikPriority(Request&) {
    std::string reply = "+";  // appended: GCC 12 at -O3 warns falsely on "+" + temporary
    reply += std::to_string(priority_);
    return {reply};
}

Outcome Instrument::updateReboot(Request&) {
    // Only a durnel unit in normal mode, without no-loader, goes to the loader; a durnel unit
    // already in the loader, and every tarvik unit, restarts in normal mode.
    if (config_.family == Family::durnel && mode_ == Mode::normal && !config_.faults.noLoader) {
        return rebootInto(Mode::loader, true, ":diag:upd:reb");
    }
    return rebootInto(Mode::normal, true, ":diag:upd:reb");
}

Outcome Instrument::reboot(Request&) {
    return rebootInto(Mode::normal, true, ":diag:reboot");
}

// Called with mutex_ held, from a command handler or from powerCycle. The mode is set before
// powerOn, which keeps it; the unit then refuses connections for rebootTime seconds. A commanded
// reboot under no-return leaves it gone until powerCycle. The returned reboot outcome carries no
// reply.
Outcome Instrument::rebootInto(Mode mode, bool commanded, const char* cause) {
    mode_ = mode;
    powerOn();
    rebootingUntil_ = now_() + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(config_.rebootTime()));
    if (commanded && config_.faults.noReturn) gone_ = true;
    if (log_.enabled())
        log_.write({{"event", "reboot"},
                    {"cause", cause},
                    {"mode", mode == Mode::loader ? "loader" : "normal"},
                    {"returns", !gone_}});
    return {std::nullopt, Outcome::After::reboot};
}

}  // namespace kestrova::sim
