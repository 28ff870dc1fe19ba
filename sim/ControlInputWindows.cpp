#include <mutex>
#include <thread>

#include "sim/ControlInput.h"
#include "sim/Socket.h"

namespace kestrova::sim {

// Windows cannot poll standard input together with sockets, and has no signals to ask a
// console program to stop. A reader thread and the console's control handler put what they
// get into `pending` and send a datagram to the loop's wake socket, which the loop polls.
struct ControlInput::State {
    FileDescriptor wake;   // bound to 127.0.0.1, polled by the loop
    FileDescriptor waker;  // sends to it
    sockaddr_in wakeAddress{};
    std::mutex mutex;
    std::string pending;

    void add(const char* bytes, std::size_t size) {
        {
            std::lock_guard lock(mutex);
            pending.append(bytes, size);
        }
        const char one = 1;
        sendTo(waker.get(), &one, 1, reinterpret_cast<const sockaddr*>(&wakeAddress),
               sizeof wakeAddress);
    }
};

namespace {

// The state the console control handler reports to; it lives as long as the process.
std::shared_ptr<ControlInput::State>& consoleTarget() {
    static std::shared_ptr<ControlInput::State> target;
    return target;
}

BOOL WINAPI onConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    if (const auto target = consoleTarget()) target->add("\nquit\n", 6);
    return TRUE;
}

}  // namespace

ControlInput::ControlInput() : state_(std::make_shared<State>()) {
    std::string error;
    state_->wake = bindUdp("127.0.0.1", 0, error);
    state_->waker = bindUdp("127.0.0.1", 0, error);
    state_->wakeAddress.sin_family = AF_INET;
    state_->wakeAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    state_->wakeAddress.sin_port = htons(state_->wake.valid() ? localPort(state_->wake.get()) : 0);

    consoleTarget() = state_;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);

    // The reader keeps the state alive; it ends when standard input does, or with the
    // process while it waits for input.
    std::thread([state = state_] {
        const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        if (input == nullptr || input == INVALID_HANDLE_VALUE) return;
        char chunk[512];
        DWORD got = 0;
        while (ReadFile(input, chunk, sizeof chunk, &got, nullptr) && got > 0)
            state->add(chunk, got);
    }).detach();
}

ControlInput::~ControlInput() {
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    consoleTarget().reset();
}

std::size_t ControlInput::entryCount() const {
    return 1;
}

void ControlInput::addPollEntries(std::vector<pollfd>& fds) const {
    fds.push_back({state_->wake.get(), POLLIN, 0});
}

std::vector<std::string> ControlInput::takeLines(const pollfd* entries) {
    if (!(entries[0].revents & POLLIN)) return {};
    char datagram[64];
    receiveFrom(state_->wake.get(), datagram, sizeof datagram, nullptr, nullptr);
    std::lock_guard lock(state_->mutex);
    return takeCompleteLines(state_->pending);
}

}  // namespace kestrova::sim
