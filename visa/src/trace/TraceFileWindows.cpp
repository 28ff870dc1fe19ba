/*
 * Keeps a trace file on Windows as a handle from CreateFileW, opened only to append data, with the
 * UTF-8 path turned into UTF-16 first. open checks the opened handle and refuses links,
 * directories and anything that is not a disk file. append hands each line to a single WriteFile
 * at the end of the file. close frees the handle and resets it to null, and both open and the
 * destructor call it first, so reopening never leaks a handle.
 */
#include <windows.h>

#include <string>

#include "trace/TraceFile.h"

namespace vantrelvisa::trace {
namespace {

std::wstring widened(const std::string& text) {
    // Passing -1 counts the terminating null, so "ab" measures 3; the second call fills those 3,
    // and the resize drops the null, leaving 2 characters. A failed measure returns an empty path.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

}  // namespace

TraceFile::~TraceFile() {
    close();
}

bool TraceFile::open(const std::string& path, std::string& error) {
    close();
    // FILE_APPEND_DATA alone: every write goes to the end. FILE_FLAG_OPEN_REPARSE_POINT opens
    // a link itself, which the attribute check below then refuses.
    HANDLE file =
        CreateFileW(widened(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot open " + path + " (Windows error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // The reparse-point test refuses a link that FILE_FLAG_OPEN_REPARSE_POINT opened as itself,
    // and FILE_TYPE_DISK refuses pipes, consoles and character devices.
    if (!GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
        GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        error = path + " is not a regular file";
        return false;
    }
    handle_ = file;
    return true;
}

bool TraceFile::isOpen() const {
    return handle_ != nullptr;
}

void TraceFile::append(const std::string& line) {
    if (!handle_) return;
    DWORD written = 0;
    // The written count is not checked, so a failed or short write loses only that line.
    WriteFile(static_cast<HANDLE>(handle_), line.data(), static_cast<DWORD>(line.size()), &written,
              nullptr);
}

void TraceFile::close() {
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

}  // namespace vantrelvisa::trace
