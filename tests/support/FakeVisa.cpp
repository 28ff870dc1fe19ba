/*
 * Implements the fake VISA library behind the module-loader interface. Modules handed out by
 * load() resolve names to static forwarders in Access, and each forwarder passes the call to
 * whichever fake is currently active, or returns kViErrorSystem when none is. Each private
 * operation first asks injected() whether a scripted failure applies, then works on the session
 * map and logs the outcome through record(). A write picks a Response through respondTo() and
 * queues its reply in the session, and reads drain that queue. Module counters live in a shared
 * Ledger, so a module can still report after its fake is gone.
 */
#include "support/FakeVisa.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "io/VisaLibrary.h"
#include "support/ScriptedPlatform.h"

namespace kestrova::testing {

using io::ViStatus;
using io::ViUInt32;

namespace {

// The newest constructed fake. The constructor sets it and the destructor restores the one it
// replaced, so nested fakes unwind in stack order.
FakeVisa* activeFake = nullptr;

// entryName() indexes this array by the Entry enumerator's value, so the order must match the
// enum's declaration order exactly: 13 names for 13 enumerators.
const char* const kEntryNames[] = {
    "viOpenDefaultRM", "viFindRsrc",     "viFindNext", "viOpen", "viClose",
    "viStatusDesc",    "viPrintf",       "viScanf",    "viRead", "viWrite",
    "viSetAttribute",  "viGetAttribute", "viClear"};

}  // namespace

// The entry points reach the active fake's private operations through this member struct.
struct FakeVisa::Access {
    // Every forwarder falls back to kViErrorSystem when no fake is active, for example when a
    // module outlives the fake that loaded it.
    static ViStatus openDefaultRM(io::ViSession* rm) {
        return activeFake ? activeFake->openDefaultRM(rm) : io::kViErrorSystem;
    }
    // The search's output arguments are never written; only the call and its scripted status are
    // recorded, through simple().
    static ViStatus findRsrc(io::ViSession s, const char*, io::ViFindList*, ViUInt32*, char*) {
        return activeFake ? activeFake->simple(Entry::viFindRsrc, s) : io::kViErrorSystem;
    }
    static ViStatus findNext(io::ViFindList list, char*) {
        return activeFake ? activeFake->simple(Entry::viFindNext, list) : io::kViErrorSystem;
    }
    static ViStatus open(io::ViSession rm, const char* name, io::ViAccessMode, ViUInt32,
                         io::ViSession* session) {
        return activeFake ? activeFake->open(rm, name, session) : io::kViErrorSystem;
    }
    static ViStatus close(io::ViObject object) {
        return activeFake ? activeFake->close(object) : io::kViErrorSystem;
    }
    static ViStatus statusDesc(io::ViObject object, ViStatus status, char* text) {
        return activeFake ? activeFake->statusDesc(object, status, text) : io::kViErrorSystem;
    }
    // The format string and variadic arguments are ignored, so formatted I/O sends nothing to the
    // scripted instrument and only logs a call.
    static ViStatus formattedWrite(io::ViSession s, const char*, ...) {
        return activeFake ? activeFake->simple(Entry::viPrintf, s) : io::kViErrorSystem;
    }
    static ViStatus formattedRead(io::ViSession s, const char*, ...) {
        return activeFake ? activeFake->simple(Entry::viScanf, s) : io::kViErrorSystem;
    }
    static ViStatus read(io::ViSession s, unsigned char* buffer, ViUInt32 count, ViUInt32* got) {
        return activeFake ? activeFake->read(s, buffer, count, got) : io::kViErrorSystem;
    }
    static ViStatus write(io::ViSession s, const unsigned char* buffer, ViUInt32 count,
                          ViUInt32* got) {
        return activeFake ? activeFake->write(s, buffer, count, got) : io::kViErrorSystem;
    }
    static ViStatus setAttribute(io::ViObject object, io::ViAttr attribute, io::ViAttrState value) {
        return activeFake ? activeFake->setAttribute(object, attribute, value) : io::kViErrorSystem;
    }
    static ViStatus getAttribute(io::ViObject object, io::ViAttr, void*) {
        return activeFake ? activeFake->simple(Entry::viGetAttribute, object) : io::kViErrorSystem;
    }
    static ViStatus clear(io::ViSession s) {
        return activeFake ? activeFake->simple(Entry::viClear, s) : io::kViErrorSystem;
    }

    // Returns the forwarder as an untyped pointer, which the caller must cast back to the matching
    // signature. An unknown name gives nullptr, as a missing export would.
    static void* entry(const std::string& name) {
        if (name == "viOpenDefaultRM") return reinterpret_cast<void*>(&openDefaultRM);
        if (name == "viFindRsrc") return reinterpret_cast<void*>(&findRsrc);
        if (name == "viFindNext") return reinterpret_cast<void*>(&findNext);
        if (name == "viOpen") return reinterpret_cast<void*>(&open);
        if (name == "viClose") return reinterpret_cast<void*>(&close);
        if (name == "viStatusDesc") return reinterpret_cast<void*>(&statusDesc);
        if (name == "viPrintf") return reinterpret_cast<void*>(&formattedWrite);
        if (name == "viScanf") return reinterpret_cast<void*>(&formattedRead);
        if (name == "viRead") return reinterpret_cast<void*>(&read);
        if (name == "viWrite") return reinterpret_cast<void*>(&write);
        if (name == "viSetAttribute") return reinterpret_cast<void*>(&setAttribute);
        if (name == "viGetAttribute") return reinterpret_cast<void*>(&getAttribute);
        if (name == "viClear") return reinterpret_cast<void*>(&clear);
        return nullptr;
    }
};

namespace {

// One loaded library handle. Construction counts it as both live and loaded in the ledger it
// shares with the fake.
class FakeModule final : public platform::Module {
  public:
    FakeModule(std::shared_ptr<FakeVisa::Ledger> ledger, std::set<std::string> missing,
               bool releaseFails)
        : ledger_(std::move(ledger)), missing_(std::move(missing)), releaseFails_(releaseFails) {
        ++ledger_->live;
        ++ledger_->loaded;
    }
    // Decrements live only if release() has not already done so, so a module that is released and
    // then destroyed is uncounted once.
    ~FakeModule() override {
        if (!gone_) --ledger_->live;
    }

    // Every lookup is logged, even one that fails. After release, or for a name in missing_, the
    // lookup yields nullptr.
    void* resolve(const char* name) override {
        ledger_->resolved.push_back(name);
        if (gone_ || missing_.count(name) != 0) return nullptr;
        return FakeVisa::Access::entry(name);
    }
    // Counts every release attempt. releaseFails_ changes only the returned result; the module is
    // treated as gone either way.
    bool release() override {
        ++ledger_->released;
        if (!gone_) --ledger_->live;
        gone_ = true;
        return !releaseFails_;
    }

  private:
    std::shared_ptr<FakeVisa::Ledger> ledger_;
    std::set<std::string> missing_;
    bool releaseFails_;
    bool gone_ = false;
};

}  // namespace

// ---- Responses ----

FakeVisa::Response FakeVisa::Response::line(const std::string& text) {
    Response r;
    // The reply is set, so a read after this command delivers the text plus the line feed instead
    // of timing out.
    r.reply = text + "\n";
    return r;
}

FakeVisa::Response FakeVisa::Response::bytes(const std::string& data, ViStatus readStatus) {
    Response r;
    r.reply = data;
    r.readStatus = readStatus;
    return r;
}

// reply stays empty, so write() queues nothing and the next read times out.
FakeVisa::Response FakeVisa::Response::silent() {
    return Response{};
}

// Reports zero bytes accepted. No reply is queued, because write() queues one only when
// writeStatus is 0.
FakeVisa::Response FakeVisa::Response::writeFails(ViStatus status) {
    Response r;
    r.writeStatus = status;
    r.accepted = 0;
    return r;
}

// Overrides only the reported count on `then`. write() still caps it at the requested count:
// shortWrite(10) on a 6-byte write reports 6.
FakeVisa::Response FakeVisa::Response::shortWrite(ViUInt32 accepted, Response then) {
    then.accepted = accepted;
    return then;
}

// read() returns readStatus with the last byte. With an empty partial, the first read delivers 0
// bytes and returns status at once.
FakeVisa::Response FakeVisa::Response::readFails(ViStatus status, const std::string& partial) {
    Response r;
    r.reply = partial;
    r.readStatus = status;
    return r;
}

// ---- Set-up ----

FakeVisa::FakeVisa() : previous_(activeFake) {
    activeFake = this;
    // Codes missing from this map are described as "Unknown status N" and get the unknown-status
    // warning.
    descriptions = {
        {0, "VI_SUCCESS: The operation completed successfully."},
        {io::kViErrorTimeout, "VI_ERROR_TMO: The timeout expired before the operation completed."},
        {io::kViErrorResourceNotFound,
         "VI_ERROR_RSRC_NFOUND: The resource is not present or its location is incomplete."},
        {io::kViErrorIo, "VI_ERROR_IO: An unknown I/O error occurred."},
    };
}

FakeVisa::~FakeVisa() {
    // The I/O library is unloaded only when this fake is its current loader, so a library loaded
    // through another loader is left alone.
    if (io::currentModuleLoader() == this) {
        io::unloadBackEnd();
        io::setModuleLoader(nullptr);
    }
    activeFake = previous_;
}

const char* FakeVisa::entryName(Entry entry) {
    return kEntryNames[static_cast<int>(entry)];
}

FakeVisa& FakeVisa::on(const std::string& prefix, Response response) {
    // operator[] creates the rule on first use; later calls with the same prefix append to its
    // queue.
    rules_[prefix].responses.push_back(std::move(response));
    return *this;
}

FakeVisa& FakeVisa::on(const std::string& prefix, const std::vector<Response>& responses) {
    for (const Response& r : responses) on(prefix, r);
    return *this;
}

FakeVisa& FakeVisa::reply(const std::string& prefix, const std::string& text) {
    return on(prefix, Response::line(text));
}

void FakeVisa::clearRules() {
    rules_.clear();
}

void FakeVisa::failNext(Entry entry, ViStatus status, int times) {
    // Appends times copies of status. Each entry's failures are consumed front first, and times <=
    // 0 adds none.
    for (int i = 0; i < times; ++i) failures_[entry].push_back(status);
}

// ---- Logs ----

std::vector<std::string> FakeVisa::commands() const {
    std::vector<std::string> texts;
    for (const Write& w : writes) texts.push_back(w.command);
    return texts;
}

int FakeVisa::count(Entry entry) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [entry](const Call& c) { return c.entry == entry; }));
}

int FakeVisa::countCommand(const std::string& command) const {
    return static_cast<int>(std::count_if(writes.begin(), writes.end(),
                                          [&](const Write& w) { return w.command == command; }));
}

std::set<FakeVisa::ViSession> FakeVisa::openSessions() const {
    std::set<ViSession> open;
    // sessions_ holds only instrument sessions; the resource manager is never in it.
    for (const auto& [session, state] : sessions_) open.insert(session);
    return open;
}

int FakeVisa::liveModules() const {
    return ledger_->live;
}
int FakeVisa::modulesLoaded() const {
    return ledger_->loaded;
}
int FakeVisa::modulesReleased() const {
    return ledger_->released;
}

ViUInt32 FakeVisa::timeoutOf(ViSession session) const {
    const auto found = sessions_.find(session);
    // The 2000 default also applies to unknown and already closed sessions.
    return found == sessions_.end() ? 2000 : found->second.timeoutMs;
}

// Ledger counters, call numbering, open sessions and the script all survive this.
void FakeVisa::clearLog() {
    loadAttempts.clear();
    calls.clear();
    writes.clear();
    opened.clear();
    timeouts.clear();
}

std::unique_ptr<platform::Module> FakeVisa::load(const std::string& fileName) {
    loadAttempts.push_back(fileName);
    // A name absent from files fails to load. Each module receives a copy of missingEntryPoints
    // and releaseFails, so later changes to them do not reach modules already loaded.
    if (files.count(fileName) == 0) return nullptr;
    return std::make_unique<FakeModule>(ledger_, missingEntryPoints, releaseFails);
}

// ---- The library ----

std::optional<ViStatus> FakeVisa::injected(Entry entry) {
    // Every call reaching a fake operation takes a number, failed or not. The interceptor is asked
    // first, and when it supplies a status the failNext queue is not consumed.
    const int number = callNumber_++;
    if (interceptor) {
        if (auto status = interceptor(entry, number)) return status;
    }
    auto found = failures_.find(entry);
    if (found == failures_.end() || found->second.empty()) return std::nullopt;
    const ViStatus status = found->second.front();
    found->second.pop_front();
    return status;
}

// Returns status so that callers can end with return record(...).
ViStatus FakeVisa::record(Entry entry, std::uint32_t object, std::string detail, ViStatus status) {
    calls.push_back({entry, object, std::move(detail), status});
    return status;
}

FakeVisa::Response FakeVisa::respondTo(const std::string& command) {
    if (responder) {
        if (auto response = responder(command)) return *response;
    }
    Rule* best = nullptr;
    std::size_t bestLength = 0;
    // The longest matching prefix wins: with rules "*IDN" and "*", the command "*IDN?" uses
    // "*IDN". An empty prefix matches every command.
    for (auto& [prefix, rule] : rules_) {
        if (command.compare(0, prefix.size(), prefix) == 0 &&
            (!best || prefix.size() > bestLength)) {
            best = &rule;
            bestLength = prefix.size();
        }
    }
    if (!best || best->responses.empty()) return unknownCommand;
    Response response = best->responses.front();
    // The final response is copied but never popped, so it answers every later match.
    if (best->responses.size() > 1) best->responses.pop_front();
    return response;
}

ViStatus FakeVisa::simple(Entry entry, std::uint32_t object) {
    // Succeeds with 0 unless a failure is injected.
    return record(entry, object, "", injected(entry).value_or(0));
}

ViStatus FakeVisa::openDefaultRM(ViSession* resourceManager) {
    if (auto status = injected(Entry::viOpenDefaultRM)) {
        *resourceManager = 0;
        return record(Entry::viOpenDefaultRM, 0, "", *status);
    }
    // Resource managers and sessions draw from one handle counter. Opening another manager
    // replaces the current one, and sessions opened under the old one remain in sessions_.
    resourceManager_ = nextHandle_++;
    *resourceManager = resourceManager_;
    return record(Entry::viOpenDefaultRM, resourceManager_, "", 0);
}

ViStatus FakeVisa::open(ViSession resourceManager, const char* name, ViSession* session) {
    const std::string resource = name ? name : "";
    // The name is logged before any check, so failed opens appear in opened too. A null name
    // becomes the empty string.
    opened.push_back(resource);
    *session = 0;
    if (auto status = injected(Entry::viOpen))
        return record(Entry::viOpen, resourceManager, resource, *status);
    // Only the currently open resource manager can open sessions; handle 0 always fails here.
    if (resourceManager == 0 || resourceManager != resourceManager_) {
        return record(Entry::viOpen, resourceManager, resource, io::kViErrorInvalidObject);
    }
    const auto scripted = openStatus.find(resource);
    const ViStatus status = scripted != openStatus.end() ? scripted->second : openStatusDefault;
    // Warnings (positive statuses) open a session as well as 0 does; negative statuses leave
    // *session at 0.
    if (status >= 0) {
        *session = nextHandle_++;
        sessions_[*session] = SessionState{};
        ++sessionsOpened_;
    }
    return record(Entry::viOpen, resourceManager, resource, status);
}

ViStatus FakeVisa::close(std::uint32_t object) {
    if (auto status = injected(Entry::viClose)) return record(Entry::viClose, object, "", *status);
    // resourceManager_ is 0 once the manager is closed, so the 0 check keeps close(0) from
    // matching a closed manager.
    if (object != 0 && object == resourceManager_) {
        resourceManager_ = 0;
        sessions_.clear();  // closing the resource manager closes its sessions
        return record(Entry::viClose, object, "", 0);
    }
    // An unknown or already closed handle gives kViErrorInvalidObject.
    if (sessions_.erase(object) == 0)
        return record(Entry::viClose, object, "", io::kViErrorInvalidObject);
    return record(Entry::viClose, object, "", 0);
}

ViStatus FakeVisa::statusDesc(std::uint32_t object, ViStatus status, char* description) {
    const std::string detail = std::to_string(status);
    // An injected failure leaves description untouched.
    if (auto injectedStatus = injected(Entry::viStatusDesc)) {
        return record(Entry::viStatusDesc, object, detail, *injectedStatus);
    }
    const auto found = descriptions.find(status);
    const std::string text =
        found != descriptions.end() ? found->second : "Unknown status " + std::to_string(status);
    // Truncates to kViStatusDescLength - 1 bytes so the terminator always fits in the caller's
    // buffer.
    const std::size_t length = std::min<std::size_t>(text.size(), io::kViStatusDescLength - 1);
    std::memcpy(description, text.data(), length);
    description[length] = '\0';
    return record(Entry::viStatusDesc, object, detail,
                  found != descriptions.end() ? 0 : io::kViWarnUnknownStatus);
}

ViStatus FakeVisa::read(ViSession session, unsigned char* buffer, ViUInt32 count,
                        ViUInt32* returned) {
    *returned = 0;
    if (auto status = injected(Entry::viRead)) return record(Entry::viRead, session, "", *status);
    const auto found = sessions_.find(session);
    if (found == sessions_.end())
        return record(Entry::viRead, session, "", io::kViErrorInvalidObject);
    SessionState& state = found->second;
    // With nothing queued the read times out, advancing the clock by this session's timeout when a
    // clock is set.
    if (!state.output) {
        if (clock) clock->sleepMilliseconds(state.timeoutMs);
        return record(Entry::viRead, session, "", io::kViErrorTimeout);
    }
    Pending& pending = *state.output;
    // Delivers at most count bytes and returns kViSuccessMaxCount while bytes remain. With reply
    // "ABC\n" and count 2, the first read gives "AB"; the second gives "C\n" with the reply's
    // readStatus and empties the queue.
    const std::size_t n = std::min<std::size_t>(count, pending.data.size());
    std::memcpy(buffer, pending.data.data(), n);
    *returned = static_cast<ViUInt32>(n);
    std::string delivered = pending.data.substr(0, n);
    pending.data.erase(0, n);
    ViStatus status = io::kViSuccessMaxCount;
    if (pending.data.empty()) {
        status = pending.finalStatus;
        state.output.reset();
    }
    return record(Entry::viRead, session, delivered, status);
}

ViStatus FakeVisa::write(ViSession session, const unsigned char* buffer, ViUInt32 count,
                         ViUInt32* returned) {
    *returned = 0;
    // Only one trailing line feed is stripped, so "*IDN?\r\n" becomes the command "*IDN?\r".
    const std::string bytes(reinterpret_cast<const char*>(buffer), count);
    std::string command = bytes;
    if (!command.empty() && command.back() == '\n') command.pop_back();
    auto logWrite = [&](ViUInt32 accepted, ViStatus status) {
        *returned = accepted;
        writes.push_back({session, command, bytes, count, accepted, status});
        return record(Entry::viWrite, session, command, status);
    };
    // An injected failure returns before the unread reply is discarded, so that reply can still be
    // read afterwards.
    if (auto status = injected(Entry::viWrite)) return logWrite(0, *status);
    const auto found = sessions_.find(session);
    if (found == sessions_.end()) return logWrite(0, io::kViErrorInvalidObject);
    // The discard happens even when the new response's write fails.
    found->second.output.reset();  // a new command discards an unread reply
    const Response response = respondTo(command);
    const ViUInt32 accepted = std::min(response.accepted.value_or(count), count);
    // A reply is queued only when the write succeeds and the response has one; otherwise the next
    // read times out.
    if (response.writeStatus == 0 && response.reply) {
        found->second.output = Pending{*response.reply, response.readStatus};
    }
    return logWrite(accepted, response.writeStatus);
}

ViStatus FakeVisa::setAttribute(std::uint32_t object, io::ViAttr attribute, io::ViAttrState value) {
    const std::string detail = std::to_string(attribute) + "=" + std::to_string(value);
    if (auto status = injected(Entry::viSetAttribute)) {
        return record(Entry::viSetAttribute, object, detail, *status);
    }
    const auto found = sessions_.find(object);
    // Attributes are accepted on open sessions and on the current resource manager; any other
    // handle gives kViErrorInvalidObject.
    if (found == sessions_.end() && object != resourceManager_) {
        return record(Entry::viSetAttribute, object, detail, io::kViErrorInvalidObject);
    }
    // Only a timeout set on a session changes its state and the timeouts log. A timeout set on the
    // resource manager, and any other attribute, is only logged.
    if (attribute == io::kViAttrTimeoutValue && found != sessions_.end()) {
        found->second.timeoutMs = static_cast<ViUInt32>(value);
        timeouts.push_back(static_cast<ViUInt32>(value));
    }
    return record(Entry::viSetAttribute, object, detail, 0);
}

}  // namespace kestrova::testing
