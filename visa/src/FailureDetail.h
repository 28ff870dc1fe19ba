#pragma once

#include <string>

#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {

// A status alone cannot say which file is missing or which permission is lacking. When a
// viOpen fails for such a reason, the opener records a sentence for the calling thread;
// viStatusDesc then describes that status with the sentence, also for session 0, which is
// what a caller passes after a failed open. Each viOpen starts with no detail.
void recordFailureDetail(ViStatus status, std::string text);
void clearFailureDetail();
// Names the step a failure happened in: "STEP: " before the recorded sentence when there is
// one for `status`, otherwise STEP alone with `otherwise` after it when given. An open that
// tries several things (a portmapper, then a link) says which of them failed.
void recordFailureStep(ViStatus status, const std::string& step, const std::string& otherwise = "");

// How a request sent during an open ended without its answer: "no answer to Initialize from
// HOST" for a timeout, "HOST closed the connection before answering Initialize" otherwise.
std::string unansweredRequest(ViStatus status, const std::string& request, const std::string& host);

// The recorded sentence when `status` is the one it was recorded for, else nullptr. Long
// sentences are kept to their first kilobyte.
const char* failureDetail(ViStatus status);

// viStatusDesc's text: the recorded sentence after the status name when there is one,
// otherwise the standard description.
std::string describeStatusWithDetail(ViStatus status, bool& known);

}  // namespace vantrelvisa
