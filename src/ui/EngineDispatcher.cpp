/*
 * Implements the sheet's update entry point by handing the sheet's job, the library kind and moved
 * copies of the interface and address to the engine's runUpdate.
 */
#include "ui/EngineDispatcher.h"

#include "ui/CMyPropSheet.h"
#include "update/UpdateProcedures.h"

namespace kestrova::ui {

bool EngineDispatcher::runUpdate(CMyPropSheet& sheet, int libraryKind, std::string interfaceName,
                                 std::string address, std::string& resultText) {
    return kestrova::runUpdate(sheet.job(), libraryKind, std::move(interfaceName),
                               std::move(address), resultText);
}

}  // namespace kestrova::ui
