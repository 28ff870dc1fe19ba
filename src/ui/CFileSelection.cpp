/*
 * Runs the wizard page where the user chooses a firmware file. Browsing or openFile stores the
 * path in the job, then readChosenFile opens it, reads its header and model list, and validates
 * the header and image. On success it shows the path, models, revision and description. Any
 * failure clears the job and the controls. fileAccepted_ records whether the shown file passed,
 * and onSetActive uses it to keep or clear what is shown.
 */
#include "ui/CFileSelection.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/FirmwareHeaderReader.h"
#include "firmware/FirmwareValidation.h"
#include "firmware/ImageFile.h"
#include "firmware/TextReader.h"
#include "ui/CMyPropSheet.h"
#include "ui/DialogTemplate.h"
#include "ui/FileDialog.h"
#include "ui/WizardButtons.h"

namespace kestrova::ui {
namespace {

// Every box here has one OK button and an exclamation icon and is owned by this page; its answer
// is not used.
void showBox(CMyPropSheet& sheet, std::string text, const char* caption) {
    platform::MessageBoxRequest box;
    box.text = std::move(text);
    box.caption = caption;
    box.buttons = platform::Buttons::Ok;
    box.icon = platform::Icon::Exclamation;
    box.owner = platform::Owner::FileSelectionPage;
    sheet.services().platform.messageBoxes->show(box);
}

}  // namespace

CFileSelection::CFileSelection(CMyPropSheet& sheet) : CWizardPage(sheet, kDialogFileSelection) {}

void CFileSelection::connectControls() {
    connect(control<QPushButton>(kBrowse), &QPushButton::clicked, this, [this] { onBrowse(); });
}

bool CFileSelection::onSetActive() {
    sheet().postWizardButtons(kWizBack | kWizNext);
    if (fileAccepted_) {
        updateData(false);
    } else {
        clearFileInfo();
    }
    return CWizardPage::onSetActive();
}

bool CFileSelection::onWizardNext() {
    if (sheet().job().filePath.empty()) {
        showBox(sheet(), "Please select a file.", "Information Required");
        return false;
    }
    fileAccepted_ = true;
    return true;
}

void CFileSelection::clearFileInfo() {
    sheet().job().reset();
    control<QListWidget>(kModels)->clear();
    control<QLineEdit>(kPath)->clear();
    control<QLineEdit>(kRevision)->clear();
    control<QPlainTextEdit>(kDescription)->clear();
    updateData(false);
}

void CFileSelection::onBrowse() {
    JobState& job = sheet().job();
    // Kept before clearFileInfo resets the job, so that cancelling the dialog can read the
    // previous file again.
    const std::string previousPath = job.filePath;
    clearFileInfo();

    FileOpenRequest request;
    request.defaultExtension = "xs";
    request.filter = "Firmware files (*.xs) | *.xs| All files (*.*) | *.*||";
    // The dialog starts in the folder of the last chosen file, else in the services' current
    // directory.
    request.initialFolder = lastFolder_.empty() ? sheet().services().currentDirectory : lastFolder_;
    request.hideReadOnly = true;
    request.fileMustExist = true;
    if (auto chosen = sheet().services().fileDialog->openFile(request, this)) {
        job.filePath = *chosen;
        // "/data/fw/unit.xs" leaves "/data/fw" as the next starting folder.
        lastFolder_ = std::filesystem::path(*chosen).parent_path().string();
    } else if (previousPath.empty()) {
        // Cancelled with no earlier file: the page stays cleared.
        return;
    } else {
        job.filePath = previousPath;  // read the previous file again
    }
    readChosenFile();
}

void CFileSelection::openFile(const std::string& path) {
    clearFileInfo();
    sheet().job().filePath = path;
    lastFolder_ = std::filesystem::path(path).parent_path().string();
    readChosenFile();
}

void CFileSelection::readChosenFile() {
    JobState& job = sheet().job();
    TextReader file;
    if (!file.open(job.filePath)) {
        showBox(sheet(), "Cannot open the firmware file \"" + job.filePath + "\".", "Error");
        clearFileInfo();
        return;
    }
    // The path is set before the header is read, so it is on the page while any box the reading
    // raises is open.
    control<QLineEdit>(kPath)->setText(QString::fromStdString(job.filePath));
    updateData(false);

    std::vector<std::string> models;
    platform::MessageBoxes& boxes = *sheet().services().platform.messageBoxes;
    const bool read = readFirmwareHeader(file, job.filePath, job.header, models, boxes);
    // The list box keeps the models in file order: each goes in at the end.
    auto* list = control<QListWidget>(kModels);
    for (const std::string& model : models) list->addItem(QString::fromStdString(model));

    ImageReport image;
    // The checks run in order and stop at the first failure; the header check gets the number of
    // models listed.
    if (!read || !validateFirmwareHeader(job.header, list->count(), boxes) ||
        !validateFirmwareImage(job.filePath, job.header, boxes, image)) {
        clearFileInfo();
        fileAccepted_ = false;
        return;
    }
    control<QPlainTextEdit>(kDescription)
        ->setPlainText(QString::fromStdString(job.header.updatedescription));
    control<QLineEdit>(kRevision)->setText(QString::fromStdString(job.header.imagerev));
    // Marks the file accepted, so a later return to the page keeps what is shown.
    fileAccepted_ = true;
}

}  // namespace kestrova::ui
