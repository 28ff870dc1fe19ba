#pragma once

#include <string>

namespace kestrova::ui {

class CMyPropSheet;

// Runs one update of the sheet's job: the entry point the manual detection page calls. The
// procedure writes its outcome into resultText.
class UpdateDispatcher {
  public:
    virtual ~UpdateDispatcher() = default;
    virtual bool runUpdate(CMyPropSheet& sheet, int libraryKind, std::string interfaceName,
                           std::string address, std::string& resultText) = 0;
};

}  // namespace kestrova::ui
