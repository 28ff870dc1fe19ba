#pragma once

#include <string>

#include "wizard/pages/CWizardPage.h"

namespace kestrova::ui {

// The communication method page: offers the methods the chosen file supports and keeps the
// choice in the job's commMethod.
class CDetection final : public CWizardPage {
  public:
    explicit CDetection(CMyPropSheet& sheet);

    bool onSetActive() override;
    void onSelectionChange(int id) override;

    static constexpr int kMethodList = 1043;
    static constexpr int kMethodName = 1033;
    static constexpr int kHint = 1034;

  protected:
    void doDataExchange(bool saveAndValidate) override;

  private:
    void showMethod(int method);

    std::string methodName_;
    std::string hint_;
};

}  // namespace kestrova::ui
