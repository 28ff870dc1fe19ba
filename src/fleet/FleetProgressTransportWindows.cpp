#include <windows.h>

#include <atomic>

#include "fleet/FleetProgressTransport.h"

namespace kestrova::cli {
namespace {

// Room for many events: the fleet reads at least every 100 ms, a child sends about ten a
// second.
constexpr DWORD kPipeBuffer = 64 * (kFleetProgressMaxEvent + 1);
// Names tried before giving up, should another program hold the ones made here.
constexpr int kNameAttempts = 8;

HANDLE handleOf(std::intptr_t end) {
    return reinterpret_cast<HANDLE>(end);
}

// A name no other channel of this or another fleet has: the process, a count and the time.
std::wstring uniquePipeName() {
    static std::atomic<unsigned long> count{0};
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return L"\\\\.\\pipe\\kestrova-fleet-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(count.fetch_add(1)) + L"-" +
           std::to_wstring(static_cast<unsigned long long>(now.QuadPart));
}

class Event {
  public:
    Event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() {
        if (handle_) CloseHandle(handle_);
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

}  // namespace

void ProgressEnd::reset() {
    if (value_ >= 0) CloseHandle(handleOf(value_));
    value_ = -1;
}

bool openProgressChannel(ProgressEnd& fleet, ProgressEnd& child, std::string& failure) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::wstring name = uniquePipeName();
        // One instance only, and only if this process made it: nobody else can be its client
        // once the child's end below is open.
        const HANDLE server = CreateNamedPipeW(
            name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
            0, kPipeBuffer, 0, nullptr);
        if (server == INVALID_HANDLE_VALUE) {
            // A name somebody else holds: another is tried.
            const DWORD error = GetLastError();
            if (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY) continue;
            failure = "no pipe: error " + std::to_string(error);
            return false;
        }
        ProgressEnd read(reinterpret_cast<std::intptr_t>(server));
        // Overlapped, so that the child can take back a write the pipe has no room for.
        // FILE_READ_ATTRIBUTES lets the child check what it was given.
        const HANDLE client = CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (client == INVALID_HANDLE_VALUE) {
            // Another program connected first: the pipe is not this fleet's alone.
            const DWORD error = GetLastError();
            if (error == ERROR_PIPE_BUSY) continue;
            failure = "no pipe: error " + std::to_string(error);
            return false;
        }
        fleet = std::move(read);
        child = ProgressEnd(reinterpret_cast<std::intptr_t>(client));
        return true;
    }
    failure = "no pipe: every name tried is taken";
    return false;
}

bool progressEndUsable(std::intptr_t end) {
    if (end <= 0 || end > kFleetProgressEndMax) return false;
    const HANDLE pipe = handleOf(end);
    DWORD flags = 0;
    // The client end of a message pipe, as the fleet opens it (PIPE_CLIENT_END is 0).
    return GetFileType(pipe) == FILE_TYPE_PIPE &&
           GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr) &&
           (flags & PIPE_TYPE_MESSAGE) != 0 && (flags & PIPE_SERVER_END) == 0;
}

bool sendProgressEvent(std::intptr_t end, const std::string& event) {
    const HANDLE pipe = handleOf(end);
    Event done;
    if (!done.get()) return false;
    OVERLAPPED overlapped{};
    overlapped.hEvent = done.get();
    if (WriteFile(pipe, event.data(), static_cast<DWORD>(event.size()), nullptr, &overlapped)) {
        return true;
    }
    if (GetLastError() != ERROR_IO_PENDING) return false;
    // The pipe has no room: the fleet reads slowly or not at all. The write is taken back
    // rather than waited for (cancelling completes at once); the event is dropped, as the
    // next one supersedes it.
    CancelIoEx(pipe, &overlapped);
    DWORD written = 0;
    return GetOverlappedResult(pipe, &overlapped, &written, TRUE) &&
           written == static_cast<DWORD>(event.size());
}

ProgressReceive receiveProgressEvent(std::intptr_t end, std::string& event) {
    const HANDLE pipe = handleOf(end);
    DWORD available = 0;
    // Only a pipe holding a message is read, so that the read returns at once.
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
        return ProgressReceive::closed;
    }
    if (available == 0) return ProgressReceive::none;
    char buffer[kFleetProgressMaxEvent + 1];
    DWORD got = 0;
    if (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr)) {
        event.assign(buffer, got);
        return ProgressReceive::event;
    }
    if (GetLastError() != ERROR_MORE_DATA) return ProgressReceive::closed;
    event.assign(buffer, got);
    // The rest of an event that long is read and dropped: it is in the pipe already.
    char rest[4096];
    while (!ReadFile(pipe, rest, sizeof rest, &got, nullptr) && GetLastError() == ERROR_MORE_DATA) {
    }
    return ProgressReceive::event;
}

}  // namespace kestrova::cli
