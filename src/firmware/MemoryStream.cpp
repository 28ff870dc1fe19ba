/*
 * Gives a read-only FILE* over a range of bytes, so that code reading stdio streams can read
 * memory. On Windows the bytes are written into a delete-on-close temporary file, whose handle
 * becomes a stdio stream. Elsewhere fmemopen wraps the bytes, and zero bytes become a one-byte
 * stream already read past its byte.
 */
#include "firmware/MemoryStream.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>
#endif

namespace kestrova {

#ifdef _WIN32
std::FILE* openMemoryStream(const void* data, std::size_t size) {
    // Windows has no fmemopen: a temporary file that the system deletes with its last handle.
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    // Zero is a failure, and a result larger than the buffer is the size GetTempPathW would need,
    // which is also treated as a failure.
    if (length == 0 || length > folder.size()) return nullptr;
    folder.resize(length);
    std::wstring name(MAX_PATH + 1, L'\0');
    // With 0 as the unique number, GetTempFileNameW creates an empty file, which CreateFileW then
    // replaces.
    if (GetTempFileNameW(folder.c_str(), L"kst", 0, name.data()) == 0) return nullptr;
    // Share mode 0 keeps other openers out, and DELETE_ON_CLOSE removes the file when its last
    // handle closes, including the one the stream ends up owning.
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // The file GetTempFileNameW created is deleted here, since no delete-on-close handle
        // exists for it.
        DeleteFileW(name.c_str());
        return nullptr;
    }
    const auto* bytes = static_cast<const char*>(data);
    std::size_t written = 0;
    while (written < size) {
        // WriteFile takes a DWORD count, so the data is written in pieces of at most 1 GiB.
        const std::size_t piece = size - written < (1u << 30) ? size - written : (1u << 30);
        DWORD wrote = 0;
        if (!WriteFile(handle, bytes + written, static_cast<DWORD>(piece), &wrote, nullptr) ||
            wrote == 0) {
            CloseHandle(handle);
            return nullptr;
        }
        written += wrote;
    }
    // This rewinds, so reading starts at the first byte.
    SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
    // On success the descriptor owns the handle, and from here it is released through _close or
    // fclose, not CloseHandle.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, "rb");
    // Closing the descriptor also closes the handle, which deletes the file.
    if (!stream) _close(descriptor);
    return stream;
}
#else
std::FILE* openMemoryStream(const void* data, std::size_t size) {
    // fmemopen refuses a size of 0; an empty stream is one that ends at once.
    static char empty = 0;
    if (size == 0) {
        std::FILE* stream = fmemopen(&empty, 1, "rb");
        // Reading the one byte leaves the stream at its end, so the first read sees EOF.
        if (stream) std::fgetc(stream);
        return stream;
    }
    // fmemopen takes a non-const buffer, but in "rb" mode it only reads it.
    return fmemopen(const_cast<void*>(data), size, "rb");
}
#endif

}  // namespace kestrova
