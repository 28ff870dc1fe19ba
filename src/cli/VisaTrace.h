#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "cli/ExitStatus.h"
#include "platform/ModuleLoader.h"

namespace kestrova::cli {

// Starts writing a trace of every VISA call to the file at `path` (created or emptied), for
// the libraries TracingModuleLoader loads from now on. False with `error` set when the file
// cannot be written. One trace a process, as there is one VISA library state.
bool startVisaTrace(const std::string& path, std::string& error);

// Adds `--trace FILE` to a command that talks to instruments.
void addTraceOption(CLI::App* command, std::string& path);
// Starts the trace when `path` is not empty; false (the message on standard error) when its
// file cannot be written.
bool startRequestedTrace(const std::string& path);

// The system's loader; while a trace is on, the entry points the engine resolves are wrapped
// so that each call writes one line: the time, how long the call took, the call, the session
// and its resource name, the status and the bytes (see traceData). Lines are written when
// the call returns, each with one write, so that a trace of a run that hangs ends with the
// last call that came back.
//
// When standard error is a terminal, a read that has waited 2 s says on it what it waits for,
// and again every 5 s: the resource, the question last written to it, the attempt (the how
// many-th open of that resource) and the time left before the timeout, e.g.
//   kestrova-cli: waiting for TCPIP0::10.0.0.5::INSTR to answer ":diag:upd:rev? 0" (attempt 1, 18 s
//   left)
class TracingModuleLoader final : public platform::ModuleLoader {
  public:
    TracingModuleLoader();
    ~TracingModuleLoader() override;
    TracingModuleLoader(const TracingModuleLoader&) = delete;
    TracingModuleLoader& operator=(const TracingModuleLoader&) = delete;
    std::unique_ptr<platform::Module> load(const std::string& fileName) override;

  private:
    platform::SystemModuleLoader system_;
    bool noticeStarted_ = false;
};

}  // namespace kestrova::cli
