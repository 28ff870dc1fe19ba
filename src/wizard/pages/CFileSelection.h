#pragma once

#include <string>

#include "wizard/pages/CWizardPage.h"

namespace kestrova::ui {

// The firmware file page: Browse reads and checks a file and shows its path, models,
// revision and description; Next is allowed once a file has been accepted.
class CFileSelection final : public CWizardPage {
  public:
    explicit CFileSelection(CMyPropSheet& sheet);

    bool onSetActive() override;
    bool onWizardNext() override;
    void onClicked(int id) override;

    void onBrowse();
    // Takes this file exactly as if Browse had returned it.
    void openFile(const std::string& path);
    // Opens this file as openFile does once the page is active: at once if it is.
    void openWhenActive(const std::string& path);
    void clearFileInfo();

    bool fileAccepted() const { return fileAccepted_; }

    static constexpr int kPath = 1007;
    static constexpr int kBrowse = 1008;
    static constexpr int kModels = 1009;
    static constexpr int kRevision = 1000;
    static constexpr int kDescription = 1011;

  private:
    void readChosenFile();

    bool fileAccepted_ = false;
    std::string lastFolder_;   // the folder of the last file chosen; Browse starts there
    std::string openPending_;  // a file to open once the page is active
};

}  // namespace kestrova::ui
