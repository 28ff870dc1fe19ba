// A small program for the process helper's tests: does what its first argument says.
//   echo ARG...   each argument on a line of its own, in brackets
//   env NAME      the variable's value
//   exit N        "out" on standard output, "err" on standard error, exit status N
//   cat           copies input lines to output until the input ends, then exit status 3
//   flood N       N bytes on standard output and N on standard error, in turns
//   sleep         "sleeping", then sleeps a minute
//   interrupt     "waiting", then exit status 42 once interrupted (SIGINT, Ctrl+Break)
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#endif

namespace {

std::atomic<bool> interrupted{false};

#if defined(_WIN32)
BOOL WINAPI onControl(DWORD) {
    interrupted = true;
    return TRUE;
}
#else
void onInterrupt(int) {
    interrupted = true;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "echo") {
        for (int i = 2; i < argc; ++i) std::cout << '[' << argv[i] << "]\n";
        return 0;
    }
    if (command == "env" && argc > 2) {
        const char* value = std::getenv(argv[2]);
        std::cout << (value ? value : "(unset)") << '\n';
        return 0;
    }
    if (command == "exit" && argc > 2) {
        std::cout << "out\n";
        std::cerr << "err\n";
        return std::atoi(argv[2]);
    }
    if (command == "cat") {
        for (std::string line; std::getline(std::cin, line);) std::cout << line << std::endl;
        return 3;
    }
    if (command == "flood" && argc > 2) {
        const std::string piece(1000, 'x');
        for (long left = std::atol(argv[2]); left > 0; left -= 1000) {
            std::fwrite(piece.data(), 1, piece.size(), stdout);
            std::fwrite(piece.data(), 1, piece.size(), stderr);
        }
        return 0;
    }
    if (command == "sleep") {
        std::cout << "sleeping" << std::endl;
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    if (command == "interrupt") {
#if defined(_WIN32)
        ::SetConsoleCtrlHandler(onControl, TRUE);
#else
        std::signal(SIGINT, onInterrupt);
#endif
        std::cout << "waiting" << std::endl;
        for (int i = 0; i < 3000 && !interrupted; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return interrupted ? 42 : 1;
    }
    std::cerr << "unknown command\n";
    return 64;
}
