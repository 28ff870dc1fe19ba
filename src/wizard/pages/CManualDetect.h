#pragma once

#include <string>
#include <utility>
#include <vector>

#include "wizard/pages/CWizardPage.h"
#include "wizard/pages/DialogTemplate.h"

namespace kestrova::ui {

// The last page: the user names the instrument for the chosen communication method and
// presses Update; the page hands the job to the update dispatcher and shows its outcome.
class CManualDetect final : public CWizardPage {
  public:
    explicit CManualDetect(CMyPropSheet& sheet);

    bool onInitDialog() override;
    bool onSetActive() override;
    bool onQueryCancel() override;
    bool onWizardFinish() override;
    void onClicked(int id) override;
    void onSelectionChange(int id) override;
    void onTextEdited(int id) override;
    bool onDeltaPos(int id, int position, int delta) override;

    // One update attempt, from disabling the inputs to enabling them again.
    void onUpdate();

    static constexpr int kLibrary = 1012;
    static constexpr int kInterfaceLabel = 1049;
    static constexpr int kGpibInterface = 1013;
    static constexpr int kGpibInterfaceUpDown = 1016;
    static constexpr int kLanInterface = 1032;
    static constexpr int kLanInterfaceUpDown = 1047;
    static constexpr int kAddressLabel = 1044;
    static constexpr int kGpibAddress = 1014;
    static constexpr int kGpibAddressUpDown = 1017;
    static constexpr int kPrompt = 1035;
    static constexpr int kUsbId = 1036;
    static constexpr int kMachineName = 1052;
    static constexpr int kInstrSuffix = 1051;
    static constexpr int kUpdateToRevision = 1000;
    static constexpr int kResults = 1003;
    static constexpr int kUpdate = 1002;
    static constexpr int kStatusLine = ui::kStatusLine;

  protected:
    void doDataExchange(bool saveAndValidate) override;

  private:
    void applyLibraryLayout();
    void layOutFields();
    void setResults(std::string text);
    void setStatus(const std::string& text);
    // Disables every input of the page and returns what each was before.
    std::vector<std::pair<int, bool>> disableInputs();
    void restoreInputs(const std::vector<std::pair<int, bool>>& inputs);
    void acceptLanResource(const std::string& text);
    void showInstrSuffix();
    // Steps 2 to 6 of Update: from reading the fields to showing the outcome.
    void runAttempt();

    std::string library_ = "VISA";
    std::string gpibInterface_ = "GPIB0";
    int gpibAddress_ = 5;
    std::string lanInterface_ = "TCPIP0";
    std::string machineName_;
    std::string usbId_;
    std::string prompt_;
    std::string addressLabel_;
    std::string updateToRevision_;
    std::string results_;
};

}  // namespace kestrova::ui
