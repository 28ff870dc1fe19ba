#pragma once

#include <string>

#include "update/UpdateJob.h"

namespace kestrova::ui {

// Runs one update of the wizard's job: the entry point the manual detection page calls.
// The procedure writes its outcome into resultText.
class UpdateDispatcher {
  public:
    virtual ~UpdateDispatcher() = default;
    virtual bool runUpdate(UpdateJob& job, std::string interfaceName, std::string address,
                           std::string& resultText) = 0;
};

}  // namespace kestrova::ui
