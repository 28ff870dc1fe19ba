#pragma once

#include "platform/MessageBoxes.h"

// Answers every box with its first button and counts the boxes shown.
class QuietMessageBoxes final : public kestrova::platform::MessageBoxes {
  public:
    kestrova::platform::Answer show(const kestrova::platform::MessageBoxRequest&) override {
        ++shown;
        return kestrova::platform::Answer::Ok;
    }
    int shown = 0;
};
