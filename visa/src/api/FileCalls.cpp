// viReadToFile and viWriteFromFile: transfers between the device and a file, at most `cnt`
// bytes, through a fixed piece buffer whatever their size.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "ObjectTable.h"
#include "vantrelvisa/vantrelvisa.h"

using namespace vantrelvisa;

namespace {

constexpr size_t kPiece = 64 * 1024;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Closes the file and reports a failed final write as a file error.
ViStatus closeFile(File& file, ViStatus status) {
    const bool closed = std::fclose(file.release()) == 0;
    if (!closed && status >= 0) return VI_ERROR_FILE_IO;
    return status;
}

}  // namespace

extern "C" {

ViStatus viReadToFile(ViSession vi, ViConstString filename, ViUInt32 cnt, ViPUInt32 retCnt) {
    if (retCnt) *retCnt = 0;
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return VI_ERROR_INV_OBJECT;
    if (!filename) return VI_ERROR_INV_PARAMETER;
    std::lock_guard lock(session->ioMutex);
    File file(std::fopen(filename, session->attributes.fileAppendEnabled ? "ab" : "wb"));
    if (!file) return VI_ERROR_FILE_ACCESS;
    Deadline deadline = Deadline::never();
    if (ViStatus begun = session->beginCall(deadline); begun != VI_SUCCESS) return begun;
    std::vector<uint8_t> piece(std::min<size_t>(kPiece, cnt));
    size_t total = 0;
    ViStatus status = VI_SUCCESS_MAX_CNT;
    for (bool first = true; total < cnt; first = false) {
        // A device that streams without END still ends the call by its deadline.
        if (!first && deadline.expired()) {
            status = VI_ERROR_TMO;
            break;
        }
        size_t count = 0;
        status = session->read(piece.data(), std::min(piece.size(), cnt - total), count, deadline);
        if (count > 0 && std::fwrite(piece.data(), 1, count, file.get()) != count) {
            status = VI_ERROR_FILE_IO;
        } else {
            total += count;
        }
        if (status != VI_SUCCESS_MAX_CNT) break;
    }
    if (retCnt) *retCnt = static_cast<ViUInt32>(total);
    return closeFile(file, status);
}

ViStatus viWriteFromFile(ViSession vi, ViConstString filename, ViUInt32 cnt, ViPUInt32 retCnt) {
    if (retCnt) *retCnt = 0;
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return VI_ERROR_INV_OBJECT;
    if (!filename) return VI_ERROR_INV_PARAMETER;
    std::lock_guard lock(session->ioMutex);
    File file(std::fopen(filename, "rb"));
    if (!file) return VI_ERROR_FILE_ACCESS;
    Deadline deadline = Deadline::never();
    if (ViStatus begun = session->beginCall(deadline); begun != VI_SUCCESS) return begun;
    std::vector<uint8_t> piece(std::min<size_t>(kPiece, cnt));
    size_t total = 0;
    ViStatus status = VI_SUCCESS;
    for (bool first = true; total < cnt; first = false) {
        if (!first && deadline.expired()) {
            status = VI_ERROR_TMO;
            break;
        }
        const size_t n =
            std::fread(piece.data(), 1, std::min(piece.size(), cnt - total), file.get());
        if (std::ferror(file.get())) {
            status = VI_ERROR_FILE_IO;
            break;
        }
        // The END indicator goes with the last byte: that of the count, or of the file.
        bool last = total + n == cnt;
        if (!last) {
            const int next = std::fgetc(file.get());
            last = next == EOF;
            if (!last) std::ungetc(next, file.get());
        }
        if (n == 0) break;  // an empty file: nothing to send
        size_t written = 0;
        status = session->write(piece.data(), n, last && session->attributes.sendEndEnabled,
                                deadline, written);
        total += written;
        if (status < 0 || last) break;
    }
    if (retCnt) *retCnt = static_cast<ViUInt32>(total);
    return closeFile(file, status);
}

}  // extern "C"
