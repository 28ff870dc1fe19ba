// Renders each wizard page and the transfer progress window to PNG files, walking the wizard
// the way a user does with a sample firmware file. Usage: kestrova-screenshots OUTDIR FILE.xs
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstdio>

#include "platform/Clock.h"
#include "ui/CMyPropSheet.h"
#include "ui/CTransferProgress.h"
#include "ui/FileDialog.h"
#include "ui/HelpViewer.h"
#include "ui/QtHost.h"
#include "ui/UpdateDispatcher.h"

using namespace kestrova;
using namespace kestrova::ui;

namespace {

// No box is expected while taking the pictures; one that comes anyway is reported.
class ReportingBoxes final : public platform::MessageBoxes {
  public:
    platform::Answer show(const platform::MessageBoxRequest& request) override {
        std::fprintf(stderr, "unexpected message box: %s\n", request.text.c_str());
        unexpected = true;
        return platform::Answer::Ok;
    }
    bool unexpected = false;
};

class ChosenFile final : public FileDialog {
  public:
    explicit ChosenFile(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> openFile(const FileOpenRequest&, QWidget*) override { return path_; }

  private:
    std::string path_;
};

class NoHelp final : public HelpViewer {
  public:
    void displayTopic(const std::string&) override {}
};

class NoUpdate final : public UpdateDispatcher {
  public:
    bool runUpdate(CMyPropSheet&, int, std::string, std::string, std::string&) override {
        return false;
    }
};

class NoWindows final : public platform::ProgressWindows {
  public:
    std::unique_ptr<platform::ProgressWindow> create() override { return nullptr; }
};

bool save(QWidget& widget, const QDir& dir, const char* name) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestrova-screenshots OUTDIR FILE.xs\n");
        return 64;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(dir.path());

    ReportingBoxes boxes;
    NoWindows windows;
    QtMessagePump pump;
    platform::SteadyClock clock;
    QtWaitCursor waitCursor;
    QtProgramInfo program(app.arguments(), app.applicationFilePath());
    ChosenFile file(argv[2]);
    NoHelp help;
    NoUpdate dispatcher;
    WizardServices services;
    services.platform = {&boxes, &windows, &pump, &clock, nullptr, &waitCursor, &program};
    services.fileDialog = &file;
    services.helpViewer = &help;
    services.dispatcher = &dispatcher;
    services.programPath = app.applicationFilePath().toStdString();

    CMyPropSheet sheet(services);
    sheet.show();
    bool ok = save(sheet, dir, "1-splash.png");
    sheet.pressNext();
    sheet.fileSelection.onBrowse();
    ok = save(sheet, dir, "2-file-selection.png") && ok;
    sheet.pressNext();
    auto* methods = sheet.detection.control<QListWidget>(CDetection::kMethodList);
    methods->setCurrentRow(1);  // LAN
    ok = save(sheet, dir, "3-communication-method.png") && ok;
    sheet.pressNext();
    sheet.manualDetect.control<QLineEdit>(CManualDetect::kMachineName)
        ->setText(QStringLiteral("192.168.1.20"));
    ok = save(sheet, dir, "4-instrument-detection-lan.png") && ok;
    sheet.pressBack();
    methods->setCurrentRow(0);  // GPIB
    sheet.pressNext();
    ok = save(sheet, dir, "4-instrument-detection-gpib.png") && ok;

    // The progress window as a transfer shows it after its first accepted block.
    CTransferProgress progress(&sheet, boxes);
    progress.setTitle("Uploading Data to the Unit");
    progress.showControl(platform::kCancelButton, false);
    progress.showControl(platform::kUpdatingText, true);
    progress.showControl(platform::kProgressBar, true);
    progress.setPosition(42);
    progress.show();
    ok = save(progress, dir, "5-transfer-progress.png") && ok;
    return ok && !boxes.unexpected ? 0 : 1;
}
