#include "FailureDetail.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "StatusText.h"

namespace vantrelvisa {
namespace {

// The calling thread's sentence lives in a fixed buffer, not in a std::string: thread-local
// data must have no destructor. MinGW's runtime (emulated TLS, thread_local destructors kept
// by the threads library) frees a thread's thread-local block before it runs the destructors
// of its thread_local objects, so a destructor would free memory through a pointer read from
// freed memory as every thread that used the library ends. Under wine that thread died
// holding the heap's lock and the next allocation of the process waited for ever.
constexpr size_t kDetailCapacity = 1024;

struct Detail {
    ViStatus status;
    bool recorded;
    char text[kDetailCapacity];
};
static_assert(std::is_trivially_destructible_v<Detail>,
              "thread-local data must not need a destructor (see above)");

thread_local Detail lastDetail{};

// The length of the longest prefix of `text` that fits in `capacity` bytes and does not end
// inside a UTF-8 sequence.
size_t fittingLength(const std::string& text, size_t capacity) {
    if (text.size() <= capacity) return text.size();
    size_t length = capacity;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    return length;
}

}  // namespace

void recordFailureDetail(ViStatus status, std::string text) {
    const size_t length = fittingLength(text, kDetailCapacity - 1);
    std::memcpy(lastDetail.text, text.data(), length);
    lastDetail.text[length] = '\0';
    lastDetail.status = status;
    lastDetail.recorded = true;
}

void clearFailureDetail() {
    lastDetail.recorded = false;
}

void recordFailureStep(ViStatus status, const std::string& step, const std::string& otherwise) {
    if (const char* detail = failureDetail(status)) {
        recordFailureDetail(status, step + ": " + detail);
    } else {
        recordFailureDetail(status, otherwise.empty() ? step : step + ": " + otherwise);
    }
}

std::string unansweredRequest(ViStatus status, const std::string& request,
                              const std::string& host) {
    if (status == VI_ERROR_TMO) return "no answer to " + request + " from " + host;
    return host + " closed the connection or sent something else before answering " + request;
}

const char* failureDetail(ViStatus status) {
    if (!lastDetail.recorded || lastDetail.status != status) return nullptr;
    return lastDetail.text;
}

std::string describeStatusWithDetail(ViStatus status, bool& known) {
    std::string text = describeStatus(status, known);
    const char* detail = failureDetail(status);
    if (!detail) return text;
    const char* name = statusName(status);
    return std::string(name ? name : "VISA status") + ": " + detail;
}

}  // namespace vantrelvisa
