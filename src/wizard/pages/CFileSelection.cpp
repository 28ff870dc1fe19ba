/*
 * Runs the firmware file page. Browse, openFile and a deferred open each clear the job, set
 * filePath and call readChosenFile. That call opens the image, lists the header's models and
 * accepts the file only if the header and the image both pass validation. fileAccepted_ decides
 * whether re-entering the page keeps or clears what is shown, and openPending_ holds a path
 * requested while the page was inactive.
 */
#include "wizard/pages/CFileSelection.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "firmware/FirmwareHeaderReader.h"
#include "firmware/FirmwareValidation.h"
#include "firmware/ImageFile.h"
#include "wizard/pages/CMyPropSheet.h"
#include "wizard/pages/DialogTemplate.h"
#include "wizard/pages/DialogView.h"
#include "wizard/pages/FileDialog.h"
#include "wizard/pages/SheetView.h"
#include "wizard/pages/WizardButtons.h"

namespace kestrova::ui {
namespace {

using platform::Buttons;
using platform::Icon;

// A bare file name has no parent and yields an empty string, so the next Browse starts in the
// current directory.
std::string folderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

}  // namespace

CFileSelection::CFileSelection(CMyPropSheet& sheet)
    : CWizardPage(sheet, kDialogFileSelection, platform::Owner::FileSelectionPage) {}

void CFileSelection::onClicked(int id) {
    if (id == kBrowse) onBrowse();
}

bool CFileSelection::onSetActive() {
    sheet().view().postWizardButtons(kWizBack | kWizNext);
    if (fileAccepted_) {
        updateData(false);
    } else {
        clearFileInfo();
    }
    const bool active = CWizardPage::onSetActive();
    // std::exchange empties openPending_ before the open, so a pending file is read only once,
    // after the base activation.
    if (!openPending_.empty()) openFile(std::exchange(openPending_, {}));
    return active;
}

bool CFileSelection::onWizardNext() {
    if (sheet().job().filePath.empty()) {
        messageBox("Please select a file.", "Information Required", Buttons::Ok, Icon::Exclamation);
        return false;
    }
    fileAccepted_ = true;
    return true;
}

void CFileSelection::clearFileInfo() {
    sheet().job().reset();
    view().clearItems(kModels);
    for (int id : {kPath, kRevision, kDescription}) view().setText(id, {});
    updateData(false);
}

void CFileSelection::onBrowse() {
    UpdateJob& job = sheet().job();
    // The path is saved because clearFileInfo resets the job. A cancelled dialog reads the
    // previous file again, or leaves the page cleared if there was none.
    const std::string previousPath = job.filePath;
    clearFileInfo();

    FileOpenRequest request;
    request.defaultExtension = "xs";
    request.filter = "Firmware files (*.xs) | *.xs| All files (*.*) | *.*||";
    // lastFolder_ stays empty until a file is chosen, so the first Browse starts in the services'
    // current directory.
    request.initialFolder = lastFolder_.empty() ? sheet().services().currentDirectory : lastFolder_;
    request.hideReadOnly = true;
    request.fileMustExist = true;
    if (auto chosen =
            sheet().services().fileDialog->openFile(request, platform::Owner::FileSelectionPage)) {
        job.filePath = *chosen;
        lastFolder_ = folderOf(*chosen);
    } else if (previousPath.empty()) {
        return;
    } else {
        job.filePath = previousPath;  // read the previous file again
    }
    readChosenFile();
}

void CFileSelection::openFile(const std::string& path) {
    clearFileInfo();
    sheet().job().filePath = path;
    lastFolder_ = folderOf(path);
    readChosenFile();
}

void CFileSelection::openWhenActive(const std::string& path) {
    // If the page is inactive, onSetActive opens the path later; a second request before then
    // replaces the first.
    if (sheet().activePage() == this) {
        openFile(path);
    } else {
        openPending_ = path;
    }
}

void CFileSelection::readChosenFile() {
    UpdateJob& job = sheet().job();
    // The file stays open in the job from here to the last block sent.
    if (!job.image.open(job.filePath)) {
        messageBox("Cannot open the firmware file \"" + job.filePath + "\".", "Error", Buttons::Ok,
                   Icon::Exclamation);
        clearFileInfo();
        return;
    }
    view().setText(kPath, job.filePath);
    updateData(false);

    std::vector<std::string> models;
    platform::MessageBoxes& boxes = *sheet().services().platform.messageBoxes;
    const bool read = job.image.readHeader(job.header, models, boxes);
    // The list box keeps the models in file order: each goes in at the end.
    for (const std::string& model : models) view().appendItem(kModels, model);

    // The header check gets the model count read back from the list box, and short-circuiting runs
    // the image check only after the header passes.
    if (!read ||
        !validateFirmwareHeader(job.header, static_cast<std::size_t>(view().itemCount(kModels)),
                                boxes) ||
        !validateFirmwareImage(job.image, job.header, boxes)) {
        // Any failed read or check clears the page and the job and withdraws acceptance.
        clearFileInfo();
        fileAccepted_ = false;
        return;
    }
    view().setText(kDescription, job.header.updatedescription);
    view().setText(kRevision, job.header.imagerev);
    fileAccepted_ = true;
}

}  // namespace kestrova::ui
