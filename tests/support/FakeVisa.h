#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "io/VisaTypes.h"
#include "platform/ModuleLoader.h"

namespace kestrova::testing {

// The library files the engine loads by name, as the system calls them: the maker's build
// (the one an installed system keeps first) and the generic one.
#ifdef _WIN32
inline constexpr const char* kMakersLibrary = "vantrelvisa32.dll";
inline constexpr const char* kGenericLibrary = "visa32.dll";
#else
inline constexpr const char* kMakersLibrary = "libvantrelvisa.so";
inline constexpr const char* kGenericLibrary = "libvisa.so";
#endif

class FakeClock;

// An in-process VISA library behind the module-loader interface, with a scripted instrument
// at the other end. Its modules resolve the 13 entry points Kestrova needs to functions of
// this fake, so the real loading, session and instrument code runs unchanged.
//
// Only one FakeVisa is active at a time (the newest); while it lives, it is what every
// module it handed out talks to. Destroying it unloads the I/O library if it is the
// library's module loader, so no test leaves a loaded library to the next.
//
// The instrument: each write is one command (the bytes without their final line feed). The
// fake picks a Response for it: first from `responder`, else from the rule with the longest
// prefix of the command (see on()), else `unknownCommand`. A write discards any unread reply,
// as an IEEE 488.2 instrument does when a new command interrupts a query. Reads deliver the
// queued reply; with nothing queued they time out (VI_ERROR_TMO, advancing `clock` by the
// session's timeout when a clock is given).
class FakeVisa final : public platform::ModuleLoader {
  public:
    using ViStatus = io::ViStatus;
    using ViSession = io::ViSession;
    using ViUInt32 = io::ViUInt32;

    enum class Entry {
        viOpenDefaultRM,
        viFindRsrc,
        viFindNext,
        viOpen,
        viClose,
        viStatusDesc,
        viPrintf,
        viScanf,
        viRead,
        viWrite,
        viSetAttribute,
        viGetAttribute,
        viClear
    };
    static const char* entryName(Entry entry);

    // What the instrument does with one command.
    struct Response {
        std::optional<std::string> reply;  // bytes queued for reading; none: reads time out
        ViStatus readStatus = 0;           // status of the read that delivers the last byte
        ViStatus writeStatus = 0;          // status viWrite returns
        std::optional<ViUInt32> accepted;  // byte count viWrite reports; default all of them

        // A reply line: text followed by one line feed.
        static Response line(const std::string& text);
        // Exactly these bytes, no terminator added.
        static Response bytes(const std::string& data, ViStatus readStatus = 0);
        // Accepted, but no reply: a read after it times out.
        static Response silent();
        static Response writeFails(ViStatus status);
        // The write reports only `accepted` bytes (with status 0); `then` is the rest.
        static Response shortWrite(ViUInt32 accepted, Response then = silent());
        // The read fails with status after delivering `partial`.
        static Response readFails(ViStatus status, const std::string& partial = "");
    };

    FakeVisa();
    ~FakeVisa() override;
    FakeVisa(const FakeVisa&) = delete;
    FakeVisa& operator=(const FakeVisa&) = delete;

    // ---- Scripting the instrument ----
    // Answers for commands that begin with prefix (case-sensitive). Responses are used in
    // order; the last one keeps answering. Calling on() again with the same prefix appends.
    FakeVisa& on(const std::string& prefix, Response response);
    FakeVisa& on(const std::string& prefix, const std::vector<Response>& responses);
    // Shortcut: on(prefix, Response::line(text)).
    FakeVisa& reply(const std::string& prefix, const std::string& text);
    // Removes every rule.
    void clearRules();
    // Consulted before the rules; return nullopt to fall through to them.
    std::function<std::optional<Response>(const std::string& command)> responder;
    Response unknownCommand = Response::silent();

    // ---- Scripting the library ----
    // File names that load; the default has only the maker's build.
    std::set<std::string> files{kMakersLibrary};
    // Entry points the modules do not export.
    std::set<std::string> missingEntryPoints;
    bool releaseFails = false;
    // viOpen status per resource name, else openStatusDefault. Statuses >= 0 open a session.
    std::map<std::string, ViStatus> openStatus;
    ViStatus openStatusDefault = 0;
    // viStatusDesc texts; codes without a text get VI_WARN_UNKNOWN_STATUS.
    std::map<ViStatus, std::string> descriptions;
    // The next `times` calls of entry return status without doing anything else.
    void failNext(Entry entry, ViStatus status, int times = 1);
    // Called with every call's entry point and its number (counting from 0 over all entry
    // points); a status makes that call fail with it. Handy for failing at the Nth call.
    std::function<std::optional<ViStatus>(Entry entry, int callNumber)> interceptor;
    // When set, every read that times out moves this clock by the session's timeout.
    FakeClock* clock = nullptr;

    // ---- What happened ----
    struct Call {
        Entry entry;
        std::uint32_t object;  // session or resource manager the call was made on
        std::string detail;    // resource name, command, attribute value, status described
        ViStatus status;
    };
    struct Write {
        ViSession session;
        std::string command;  // the bytes without their final line feed
        std::string bytes;    // everything passed to viWrite
        ViUInt32 requested;   // the count passed to viWrite
        ViUInt32 accepted;    // the count reported back
        ViStatus status;
    };
    std::vector<std::string> loadAttempts;  // file names asked for, in order
    std::vector<Call> calls;
    std::vector<Write> writes;
    std::vector<std::string> opened;  // resource names passed to viOpen
    std::vector<ViUInt32> timeouts;   // every VI_ATTR_TMO_VALUE set, in milliseconds

    std::vector<std::string> commands() const;           // writes[i].command, in order
    int count(Entry entry) const;                        // calls of one entry point
    int countCommand(const std::string& command) const;  // writes of exactly that command
    std::set<ViSession> openSessions() const;            // instrument sessions not closed yet
    int sessionsOpened() const { return sessionsOpened_; }
    bool resourceManagerOpen() const { return resourceManager_ != 0; }
    int liveModules() const;  // modules handed out and neither released nor destroyed
    int modulesLoaded() const;
    int modulesReleased() const;  // release() calls, successful or not
    // Entry point names asked of the modules, in order.
    const std::vector<std::string>& resolved() const { return ledger_->resolved; }
    // Milliseconds of timeout currently set on a session (2000 when never set).
    ViUInt32 timeoutOf(ViSession session) const;
    // Forgets the logs (calls, writes, opened, timeouts, loadAttempts), keeps the script.
    void clearLog();

    std::unique_ptr<platform::Module> load(const std::string& fileName) override;

    // The entry points call these on the active fake.
    struct Access;
    // Counters shared with the modules, which may outlive the fake.
    struct Ledger {
        int live = 0;
        int loaded = 0;
        int released = 0;
        std::vector<std::string> resolved;
    };

  private:
    struct Rule {
        std::deque<Response> responses;
    };
    struct Pending {
        std::string data;
        ViStatus finalStatus = 0;
    };
    struct SessionState {
        ViUInt32 timeoutMs = 2000;
        std::optional<Pending> output;
    };
    std::optional<ViStatus> injected(Entry entry);
    ViStatus record(Entry entry, std::uint32_t object, std::string detail, ViStatus status);
    Response respondTo(const std::string& command);

    ViStatus openDefaultRM(ViSession* resourceManager);
    ViStatus open(ViSession resourceManager, const char* name, ViSession* session);
    ViStatus close(std::uint32_t object);
    ViStatus statusDesc(std::uint32_t object, ViStatus status, char* description);
    ViStatus read(ViSession session, unsigned char* buffer, ViUInt32 count, ViUInt32* returned);
    ViStatus write(ViSession session, const unsigned char* buffer, ViUInt32 count,
                   ViUInt32* returned);
    ViStatus setAttribute(std::uint32_t object, io::ViAttr attribute, io::ViAttrState value);
    ViStatus simple(Entry entry, std::uint32_t object);

    FakeVisa* previous_ = nullptr;
    std::map<std::string, Rule> rules_;
    std::map<Entry, std::deque<ViStatus>> failures_;
    int callNumber_ = 0;
    ViSession resourceManager_ = 0;
    ViSession nextHandle_ = 1;
    int sessionsOpened_ = 0;
    std::map<ViSession, SessionState> sessions_;
    std::shared_ptr<Ledger> ledger_ = std::make_shared<Ledger>();
};

}  // namespace kestrova::testing
