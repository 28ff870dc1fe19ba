#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "fleet/FleetOutcome.h"
#include "fleet/FleetRun.h"
#include "platform/WideText.h"

namespace kestrova::cli {
namespace {

// Ctrl+C and Ctrl+Break seen while the fleet runs (the handler runs on a thread of its own).
std::atomic<int> gInterrupts{0};

BOOL WINAPI onConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    gInterrupts.fetch_add(1);
    return TRUE;
}

class ConsoleForwarding {
  public:
    ConsoleForwarding() {
        gInterrupts.store(0);
        SetConsoleCtrlHandler(onConsoleControl, TRUE);
    }
    ~ConsoleForwarding() { SetConsoleCtrlHandler(onConsoleControl, FALSE); }
    ConsoleForwarding(const ConsoleForwarding&) = delete;
    ConsoleForwarding& operator=(const ConsoleForwarding&) = delete;
};

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// One argument as the C runtime's command-line parser reads it back (CommandLineToArgvW's
// rules: backslashes are literal except before a quote).
std::wstring quotedArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            out.append(2 * backslashes + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(2 * backslashes, L'\\');
    out.push_back(L'"');
    return out;
}

// Reads a pipe to its end; keepEnd: keep only the last kMaxErrorKept bytes; otherwise stop
// keeping after kMaxOutput.
void readAll(HANDLE pipe, std::string& text, bool keepEnd) {
    char buffer[8192];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        if (keepEnd || text.size() < kMaxOutput) text.append(buffer, got);
        if (keepEnd && text.size() > kMaxErrorKept) text.erase(0, text.size() - kMaxErrorKept);
    }
}

struct Child {
    std::size_t index = 0;
    std::thread thread;
    std::chrono::steady_clock::time_point start{};
    // The fleet's end of the child's progress channel, read on the fleet's own thread.
    ProgressEnd progress;
    bool done = false;  // guarded by the fleet's mutex
};

struct Shared {
    std::mutex mutex;
    std::condition_variable ended;
};

// Starts this program again with the arguments, standard input from NUL, its outputs
// through pipes and the child's end of its progress channel, in a process group of its own
// (so that a Ctrl+C on the console reaches only this process, which forwards it once as
// Ctrl+Break). False with the reason in failure.
bool startChild(const std::vector<std::string>& arguments, const ProgressEnd& progress,
                PROCESS_INFORMATION& process, Handle& outRead, Handle& errRead,
                std::string& failure) {
    std::wstring program(32768, L'\0');
    const DWORD length =
        GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0 || length >= program.size()) {
        failure = "not started: the program's own file is not known";
        return false;
    }
    program.resize(length);

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outReadRaw = nullptr, outWriteRaw = nullptr, errReadRaw = nullptr, errWriteRaw = nullptr;
    if (!CreatePipe(&outReadRaw, &outWriteRaw, &inherit, 0)) {
        failure = "not started: no pipe";
        return false;
    }
    outRead.reset(outReadRaw);
    const Handle outWrite(outWriteRaw);
    if (!CreatePipe(&errReadRaw, &errWriteRaw, &inherit, 0)) {
        failure = "not started: no pipe";
        return false;
    }
    errRead.reset(errReadRaw);
    const Handle errWrite(errWriteRaw);
    SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0);
    const Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr));

    // Only these handles are inherited, not whatever else this process holds open (such as
    // the channels of children started meanwhile on other threads).
    const HANDLE progressWrite = reinterpret_cast<HANDLE>(progress.get());
    SetHandleInformation(progressWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    HANDLE inherited[4] = {input.get(), outWrite.get(), errWrite.get(), progressWrite};
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listBytes(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
        failure = "not started: the process attributes could not be prepared";
        return false;
    }
    UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                              sizeof inherited, nullptr, nullptr);

    std::wstring commandLine = quotedArgument(program);
    for (std::size_t i = 1; i < arguments.size(); ++i)
        commandLine += L" " + quotedArgument(platform::wideFromUtf8(arguments[i]));

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = outWrite.get();
    startup.StartupInfo.hStdError = errWrite.get();
    startup.lpAttributeList = list;
    const BOOL started = CreateProcessW(
        program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
        CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
        nullptr, nullptr, &startup.StartupInfo, &process);
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(list);
    if (!started) {
        failure = "not started: CreateProcess failed with error " + std::to_string(error);
        return false;
    }
    return true;
}

// Runs one child to its end on the calling thread and fills its outcome. The child's end of
// the progress channel is closed here once the child holds its own copy.
void runChild(const std::vector<std::string>& arguments, ProgressEnd progress, Child& child,
              FleetOutcome& outcome, Shared& shared, std::atomic<DWORD>& processId) {
    PROCESS_INFORMATION process{};
    Handle outRead;
    Handle errRead;
    std::string failure;
    const bool started = startChild(arguments, progress, process, outRead, errRead, failure);
    progress.reset();
    if (!started) {
        outcome.failure = failure;
    } else {
        const Handle processHandle(process.hProcess);
        const Handle threadHandle(process.hThread);
        processId.store(process.dwProcessId);
        std::string outText;
        std::string errText;
        std::thread errReader([&] { readAll(errRead.get(), errText, true); });
        readAll(outRead.get(), outText, false);
        errReader.join();
        WaitForSingleObject(processHandle.get(), INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(processHandle.get(), &code);
        std::string abnormal;
        // NTSTATUS error codes: the process ended by an exception, not by exiting.
        if (code >= 0xC0000000u) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
            abnormal = std::string("kestrova-cli ended by exception ") + hex;
        }
        finishOutcome(outText, errText, static_cast<int>(code), abnormal, outcome);
    }
    std::lock_guard lock(shared.mutex);
    child.done = true;
    shared.ended.notify_all();
}

}  // namespace

std::vector<FleetOutcome> runFleet(const std::vector<std::string>& commandArguments,
                                   const std::vector<FleetTarget>& targets, int parallel,
                                   FleetObserver& observer) {
    std::vector<FleetOutcome> outcomes = startOutcomes(targets);
    if (parallel < 1) parallel = 1;

    ConsoleForwarding forwarding;
    Shared shared;
    std::vector<std::atomic<DWORD>> processIds(targets.size());
    // A list: each child's thread holds its element while others are removed.
    std::list<Child> running;
    std::size_t next = 0;
    int forwarded = 0;

    while (next < targets.size() || !running.empty()) {
        const bool interrupted = gInterrupts.load() > 0;
        while (!interrupted && next < targets.size() &&
               running.size() < static_cast<std::size_t>(parallel)) {
            ProgressEnd fleetEnd;
            ProgressEnd childEnd;
            std::string failure;
            if (!openProgressChannel(fleetEnd, childEnd, failure)) {
                outcomes[next].failure = "not started: " + failure;
                observer.finished(outcomes[next]);
                ++next;
                continue;
            }
            std::vector<std::string> arguments{"kestrova-cli"};
            arguments.insert(arguments.end(), commandArguments.begin(), commandArguments.end());
            arguments.insert(arguments.end(), targets[next].arguments.begin(),
                             targets[next].arguments.end());
            arguments.insert(arguments.end(),
                             {"--json", kFleetProgressOption, std::to_string(childEnd.get())});
            Child& child = running.emplace_back();
            child.index = next;
            child.start = std::chrono::steady_clock::now();
            child.progress = std::move(fleetEnd);
            child.thread =
                std::thread(runChild, std::move(arguments), std::move(childEnd), std::ref(child),
                            std::ref(outcomes[next]), std::ref(shared), std::ref(processIds[next]));
            observer.started(next);
            ++next;
        }
        if (interrupted) {
            for (; next < targets.size(); ++next) {
                outcomes[next].failure = "not started: the fleet run was interrupted";
                observer.finished(outcomes[next]);
            }
        }
        // Every interrupt is forwarded once to every running child, as Ctrl+Break (a process
        // group of its own does not receive Ctrl+C).
        for (const int seen = gInterrupts.load(); forwarded < seen; ++forwarded) {
            for (const Child& child : running) {
                const DWORD id = processIds[child.index].load();
                if (id != 0) GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, id);
            }
        }
        for (Child& child : running) {
            takeFleetProgress(child.progress, [&](const FleetProgress& progress) {
                observer.progressed(child.index, progress);
            });
        }
        for (auto it = running.begin(); it != running.end();) {
            bool done = false;
            {
                std::lock_guard lock(shared.mutex);
                done = it->done;
            }
            if (!done) {
                ++it;
                continue;
            }
            it->thread.join();
            // What the child sent last, up to the bound of one wake.
            takeFleetProgress(it->progress, [&](const FleetProgress& progress) {
                observer.progressed(it->index, progress);
            });
            outcomes[it->index].seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - it->start).count();
            observer.finished(outcomes[it->index]);
            it = running.erase(it);
        }
        if (!running.empty()) {
            std::unique_lock lock(shared.mutex);
            bool anyDone = false;
            for (const Child& child : running) anyDone = anyDone || child.done;
            if (!anyDone) shared.ended.wait_for(lock, std::chrono::milliseconds(100));
        }
        observer.tick();
    }
    return outcomes;
}

}  // namespace kestrova::cli
