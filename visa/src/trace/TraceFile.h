#pragma once

#include <string>

namespace vantrelvisa::trace {

// The file a trace appends its lines to. Opened for appending and created when missing; a
// symbolic link at the path is refused rather than followed (a trace path in a shared folder
// must not become a way to append to someone else's file), and so is anything but a regular
// file. Each line is one system write, so lines of concurrent callers never mix.
class TraceFile {
  public:
    TraceFile() = default;
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // False with `error` set (a sentence naming the path) when the file cannot be used.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const;
    void append(const std::string& line);
    void close();

  private:
#if defined(_WIN32)
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace vantrelvisa::trace
