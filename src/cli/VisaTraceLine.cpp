#include "cli/VisaTraceLine.h"

#include "proto/TraceText.h"

namespace kestrova::cli {

// The format is shared with the VISA library's own trace, which cannot depend on the program.
std::string traceData(const unsigned char* data, std::size_t size, std::size_t limit) {
    return proto::traceData(data, size, limit);
}

std::string traceStatus(std::int32_t status) {
    return proto::traceStatus(status);
}

}  // namespace kestrova::cli
