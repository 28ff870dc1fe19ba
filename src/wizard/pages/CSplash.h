#pragma once

#include "wizard/pages/CWizardPage.h"

namespace kestrova::ui {

// The first page: the program's name, revision and icon. It is the program's about box.
class CSplash final : public CWizardPage {
  public:
    explicit CSplash(CMyPropSheet& sheet);
    bool onSetActive() override;
};

}  // namespace kestrova::ui
