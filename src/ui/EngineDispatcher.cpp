#include "ui/EngineDispatcher.h"

#include "ui/CMyPropSheet.h"

namespace kestrova::ui {

bool EngineDispatcher::runUpdate(CMyPropSheet& sheet, int libraryKind, std::string interfaceName,
                                 std::string address, std::string& resultText) {
    (void)sheet, (void)libraryKind, (void)interfaceName, (void)address, (void)resultText;
    return false;
}

}  // namespace kestrova::ui
