#include "wizard/pages/EngineDispatcher.h"

#include "update/UpdateProcedures.h"

namespace kestrova::ui {

bool EngineDispatcher::runUpdate(JobState& job, int libraryKind, std::string interfaceName,
                                 std::string address, std::string& resultText) {
    return kestrova::runUpdate(job, libraryKind, std::move(interfaceName), std::move(address),
                               resultText);
}

}  // namespace kestrova::ui
