#pragma once

#include "wizard/pages/UpdateDispatcher.h"

namespace kestrova::ui {

// Runs the update engine's dispatcher on the wizard's job and records the run in the
// update history.
class EngineDispatcher final : public UpdateDispatcher {
  public:
    bool runUpdate(UpdateJob& job, std::string interfaceName, std::string address,
                   std::string& resultText) override;
};

}  // namespace kestrova::ui
