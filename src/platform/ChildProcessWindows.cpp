// ChildProcess on Windows: CreateProcessW with a quoted command line, anonymous pipes (which
// cannot be waited on with a time limit, so they are looked at with PeekNamedPipe in short
// steps).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <mutex>
#include <thread>

#include "platform/ChildProcess.h"

namespace kestrova::testing {

// The process and thread handles from CreateProcessW, our ends of the pipes (null when not a pipe
// or closed), and ownGroup, which interrupt() checks.
struct ChildProcess::Native {
    PROCESS_INFORMATION process{};
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
    bool ownGroup = false;

    // The process handle stays open until here, so reapNow can still read the exit code and times
    // after the child has ended.
    ~Native() {
        for (HANDLE h : {input, output, error, process.hProcess, process.hThread})
            if (h) ::CloseHandle(h);
    }
};

namespace {

void closeHandle(HANDLE& handle) {
    if (handle) ::CloseHandle(handle);
    handle = nullptr;
}

// The first call measures the UTF-16 length and the second fills the string. Empty text returns
// early because a zero-length conversion fails.
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// One argument quoted so that the child's command-line parser gives it back unchanged:
// backslashes are literal except before a quote.
std::wstring quoted(const std::wstring& argument) {
    // Every argument is quoted, so "" stays an empty argument. For a\"b, the one backslash before
    // the quote becomes 3 plus the quote, giving "a\\\"b". For C:\dir\, the trailing backslash is
    // doubled so the closing quote is not escaped: "C:\dir\\".
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

bool sameName(const std::wstring& a, const std::wstring& b) {
    // TRUE ignores case, so Path and PATH name the same variable, as Windows treats them.
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// This process's environment with `changes` set or replaced, as a Unicode block.
std::wstring environmentBlock(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::wstring block;
    wchar_t* strings = ::GetEnvironmentStringsW();
    // The block is NUL-terminated strings ended by an empty one. Each step moves past one string
    // and its terminator.
    for (const wchar_t* entry = strings; entry && *entry; entry += wcslen(entry) + 1) {
        const std::wstring text = entry;
        // The search for '=' starts at index 1, so an entry beginning with '=' keeps that
        // character in its name.
        const std::wstring name = text.substr(0, text.find(L'=', 1));
        bool replaced = false;
        for (const auto& change : changes)
            replaced = replaced || sameName(wide(change.first), name);
        if (!replaced) block += text + L'\0';
    }
    if (strings) ::FreeEnvironmentStringsW(strings);
    for (const auto& change : changes)
        block += wide(change.first) + L"=" + wide(change.second) + L'\0';
    // Each entry already ends in NUL; this extra one ends the block.
    block += L'\0';
    return block;
}

std::string lastError(const std::string& what) {
    // GetLastError must be read before any other API call changes it, so this is called right
    // after the failing call.
    return what + ": Windows error " + std::to_string(::GetLastError());
}

// Handles made inheritable for one CreateProcessW must not leak into a child another thread
// starts at the same time.
std::mutex& startLock() {
    // A function-local static, created once even when threads race to it.
    static std::mutex lock;
    return lock;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const Options& options)
    : native_(std::make_unique<Native>()) {
    native_->ownGroup = options.ownGroup;
    // Set before anything can fail; the failure path below marks both ended anyway.
    out_.ended = options.output != Stream::Pipe;
    err_.ended = options.error != Stream::Pipe;
    // Held until the constructor returns, past closing the child ends at the bottom.
    const std::lock_guard<std::mutex> hold(startLock());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childEnds[3] = {nullptr, nullptr, nullptr};
    HANDLE* ourEnds[3] = {&native_->input, &native_->output, &native_->error};
    const Stream streams[3] = {options.input, options.output, options.error};
    const std::filesystem::path* files[3] = {nullptr, &options.outputFile, &options.errorFile};
    const DWORD standard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    bool ready = true;
    for (int i = 0; i < 3 && ready; ++i) {
        switch (streams[i]) {
            case Stream::Pipe: {
                HANDLE read = nullptr, write = nullptr;
                // Both ends start out inheritable. Ours is then made non-inheritable so the child
                // gets only its own end. A child holding the write end of its own output pipe
                // would keep that pipe from ever ending.
                ready = ::CreatePipe(&read, &write, &inherit, 0) != 0;
                if (!ready) break;
                childEnds[i] = i == 0 ? read : write;
                *ourEnds[i] = i == 0 ? write : read;
                ::SetHandleInformation(*ourEnds[i], HANDLE_FLAG_INHERIT, 0);
                break;
            }
            case Stream::Null:
                // NUL opened for reading and writing, so one call serves any of the three streams.
                childEnds[i] = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                             OPEN_EXISTING, 0, nullptr);
                break;
            case Stream::File:
                // Input has no file slot (files[0] is null), so File for input leaves childEnds[0]
                // null and start fails in the check below. CREATE_ALWAYS creates or truncates; the
                // share flags let others read the file while the child writes it.
                if (i > 0)
                    childEnds[i] =
                        ::CreateFileW(files[i]->wstring().c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
                break;
            // A failed duplicate leaves childEnds[i] null. The check below does not fail Inherit,
            // so the child then gets a null handle.
            case Stream::Inherit:
                ::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(standard[i]),
                                  ::GetCurrentProcess(), &childEnds[i], 0, TRUE,
                                  DUPLICATE_SAME_ACCESS);
                break;
        }
        // CreateFileW reports failure with INVALID_HANDLE_VALUE, while the other calls leave null.
        // Normalising lets one test cover both.
        if (childEnds[i] == INVALID_HANDLE_VALUE) childEnds[i] = nullptr;
        if (!childEnds[i] && streams[i] != Stream::Inherit) {
            ready = false;
            startError_ = lastError("cannot open a standard stream");
        }
    }
    if (ready) {
        // A bare name is looked up as Windows does; a path names the program exactly.
        const std::wstring path = wide(program);
        // "cmd" has no slash, so no application name is passed and Windows searches for the first
        // token of the command line. "C:\tools\x.exe" is passed as the exact program.
        const bool bare = program.find_first_of("/\\") == std::string::npos;
        // The program itself is the first, quoted token, which the child sees as its own name.
        std::wstring commandLine = quoted(path);
        for (const auto& argument : arguments) commandLine += L" " + quoted(wide(argument));
        std::wstring environment = environmentBlock(options.environment);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childEnds[0];
        startup.hStdOutput = childEnds[1];
        startup.hStdError = childEnds[2];
        DWORD flags = CREATE_UNICODE_ENVIRONMENT;
        if (options.ownGroup) flags |= CREATE_NEW_PROCESS_GROUP;
        // The command line is passed through data() because CreateProcessW requires a writable
        // buffer. TRUE hands every inheritable handle to the child.
        if (!::CreateProcessW(bare ? nullptr : path.c_str(), commandLine.data(), nullptr, nullptr,
                              TRUE, flags, environment.data(), nullptr, &startup,
                              &native_->process)) {
            native_->process = {};
            startError_ = lastError("cannot start " + program);
        }
    }
    // Our read ends report a broken pipe only after the child's ends, these copies included, are
    // all closed.
    for (HANDLE& h : childEnds) closeHandle(h);
    if (!native_->process.hProcess) {
        closeHandle(native_->input);
        closeHandle(native_->output);
        closeHandle(native_->error);
        out_.ended = err_.ended = true;
    }
}

// Waits at most 10 s for the terminated process to go.
ChildProcess::~ChildProcess() {
    if (native_->process.hProcess && !exited_) {
        ::TerminateProcess(native_->process.hProcess, 1);
        ::WaitForSingleObject(native_->process.hProcess, 10000);
    }
}

bool ChildProcess::started() const {
    return native_->process.hProcess != nullptr;
}

std::int64_t ChildProcess::id() const {
    // Zero when not started: process is zero-initialised and reset on failure.
    return native_->process.dwProcessId;
}

// Writes until all text is taken. Returns false when input is not a pipe or has been closed; empty
// text with an open pipe gives true.
bool ChildProcess::write(std::string_view text) {
    while (native_->input && !text.empty()) {
        DWORD written = 0;
        if (!::WriteFile(native_->input, text.data(), static_cast<DWORD>(text.size()), &written,
                         nullptr) ||
            written == 0)
            return false;
        text.remove_prefix(written);
    }
    return native_->input != nullptr;
}

void ChildProcess::closeInput() {
    closeHandle(native_->input);
}

void ChildProcess::closeOutputs() {
    closeHandle(native_->output);
    closeHandle(native_->error);
    out_.ended = err_.ended = true;
}

// Looks at both pipes in steps of about 5 ms. Returns once a pass has read bytes, at the deadline,
// or when both pipes are closed.
size_t ChildProcess::pump(Clock::time_point deadline) {
    for (;;) {
        size_t total = 0;
        for (auto [handle, into] :
             {std::pair{&native_->output, &out_}, std::pair{&native_->error, &err_}}) {
            if (!*handle) continue;
            DWORD available = 0;
            if (!::PeekNamedPipe(*handle, nullptr, 0, nullptr, &available, nullptr)) {
                closeHandle(*handle);  // broken: the child's end is closed
                into->ended = true;
                continue;
            }
            if (available == 0) continue;
            char chunk[4096];
            DWORD n = 0;
            // Reads no more than is available, so ReadFile does not block. With 10000 bytes
            // waiting, this pass takes 4096 and later calls take the rest.
            if (!::ReadFile(*handle, chunk,
                            available < sizeof chunk ? available : DWORD{sizeof chunk}, &n,
                            nullptr) ||
                n == 0) {
                closeHandle(*handle);
                into->ended = true;
                continue;
            }
            into->text.append(chunk, n);
            total += n;
        }
        const auto now = Clock::now();
        if (total > 0 || now >= deadline || (!native_->output && !native_->error)) {
            // With both pipes closed early, sleeps one step so a caller looping to its deadline
            // does not spin.
            if (total == 0 && !native_->output && !native_->error && now < deadline)
                std::this_thread::sleep_for(
                    std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(5)));
            return total;
        }
        std::this_thread::sleep_for(
            std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(5)));
    }
}

bool ChildProcess::reapNow() {
    if (exited_) return true;
    if (!native_->process.hProcess) return false;
    // A zero timeout only checks whether the process has ended.
    if (::WaitForSingleObject(native_->process.hProcess, 0) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    ::GetExitCodeProcess(native_->process.hProcess, &code);
    exited_ = true;
    FILETIME created, ended, kernel, user;
    if (::GetProcessTimes(native_->process.hProcess, &created, &ended, &kernel, &user)) {
        // 2 s of CPU is 20,000,000 units of 100 ns; dividing by 1e7 gives 2.0.
        for (const FILETIME& t : {kernel, user})  // in units of 100 ns
            cpuSeconds_ +=
                static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                    t.dwLowDateTime) /
                1e7;
    }
    // The exit code as given, with no 128 + signal mapping. terminate() leaves 1.
    status_ = static_cast<int>(code);
    return true;
}

// With CREATE_NEW_PROCESS_GROUP the group id equals the child's process id, so dwProcessId names
// the group.
bool ChildProcess::interrupt() {
    // Ctrl+Break reaches only a child with a process group of its own (and the same console).
    if (!started() || exited_ || !native_->ownGroup) return false;
    // (wine 8 refuses it with ERROR_INVALID_HANDLE for a program run without a terminal.)
    return ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, native_->process.dwProcessId) != 0;
}

bool ChildProcess::terminate() {
    // The child's exit code becomes 1.
    return started() && !exited_ && ::TerminateProcess(native_->process.hProcess, 1) != 0;
}

bool ChildProcess::kill() {
    // Same as terminate: no separate hard kill here.
    return terminate();
}
bool ChildProcess::suspend() {
    // Always false; suspendUnavailable says why.
    return false;
}
bool ChildProcess::resume() {
    return false;
}
const char* ChildProcess::suspendUnavailable() {
    return "a process cannot be held still and let go on Windows (no SIGSTOP/SIGCONT)";
}

}  // namespace kestrova::testing
