#pragma once

#include <functional>

#include "platform/ActivityReport.h"

namespace kestrova::ui {

// The engine's activity report of the sheet's job: hands what the engine waits for to
// whoever listens at the moment (the manual detection page while its update runs).
class ActivityRelay final : public platform::ActivityReport {
  public:
    std::function<void(const platform::Activity&)> listener;
    void report(const platform::Activity& activity) override {
        if (listener) listener(activity);
    }
};

}  // namespace kestrova::ui
