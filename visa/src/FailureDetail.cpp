#include "FailureDetail.h"

#include <optional>

#include "StatusText.h"

namespace vantrelvisa {
namespace {

struct Detail {
    ViStatus status;
    std::string text;
};

thread_local std::optional<Detail> lastDetail;

}  // namespace

void recordFailureDetail(ViStatus status, std::string text) {
    lastDetail = Detail{status, std::move(text)};
}

void clearFailureDetail() {
    lastDetail.reset();
}

const std::string* failureDetail(ViStatus status) {
    if (!lastDetail || lastDetail->status != status) return nullptr;
    return &lastDetail->text;
}

std::string describeStatusWithDetail(ViStatus status, bool& known) {
    std::string text = describeStatus(status, known);
    const std::string* detail = failureDetail(status);
    if (!detail) return text;
    const char* name = statusName(status);
    return std::string(name ? name : "VISA status") + ": " + *detail;
}

}  // namespace vantrelvisa
