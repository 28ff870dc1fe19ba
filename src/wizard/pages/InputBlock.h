#pragma once

#include "wizard/pages/SheetView.h"

namespace kestrova::ui {

// Blocks the user's input to the sheet for its lifetime (SheetView::setInputBlocked).
class InputBlock {
  public:
    explicit InputBlock(SheetView& sheet) : sheet_(sheet) { sheet_.setInputBlocked(true); }
    ~InputBlock() { sheet_.setInputBlocked(false); }
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;

  private:
    SheetView& sheet_;
};

}  // namespace kestrova::ui
