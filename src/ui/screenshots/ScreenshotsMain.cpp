// Renders each wizard page and the transfer progress window to PNG files, walking the wizard
// the way a user does with a sample firmware file.
//   kestrova-screenshots OUTDIR FILE.xs [HOST::hislip0,PORT]
// With an instrument address the last pictures come from a real update of that instrument
// over LAN: the progress window in the middle of the transfer and the page with its outcome.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <cstdio>

#include "platform/Clock.h"
#include "platform/ModuleLoader.h"
#include "ui/CMyPropSheet.h"
#include "ui/CTransferProgress.h"
#include "ui/EngineDispatcher.h"
#include "ui/FileDialog.h"
#include "ui/HelpViewer.h"
#include "ui/QtHost.h"
#include "ui/QtProgressWindows.h"

using namespace kestrova;
using namespace kestrova::ui;

namespace {

// Answers every box with its first button (OK or Yes) and prints it.
class AnsweringBoxes final : public platform::MessageBoxes {
  public:
    platform::Answer show(const platform::MessageBoxRequest& request) override {
        std::printf("box: %s: %s\n", request.caption.c_str(), request.text.c_str());
        ++count;
        return request.buttons == platform::Buttons::YesNo ? platform::Answer::Yes
                                                           : platform::Answer::Ok;
    }
    int count = 0;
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

bool save(QWidget& widget, const QDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool settleAndSave(QWidget& widget, const QDir& dir, const char* name) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return save(widget, dir, name);
}

// Pumps as the transfer asks, and takes the progress window once its bar is under way.
class CapturingPump final : public platform::MessagePump {
  public:
    CapturingPump(QtProgressWindows& windows, const QDir& dir) : windows_(windows), dir_(dir) {}
    void pumpMessages() override {
        QCoreApplication::processEvents();
        CTransferProgress* window = windows_.current();
        if (taken || !window || !window->isVisible()) return;
        if (window->progressBar()->isVisible() && window->progressBar()->value() >= 40) {
            taken = save(*window, dir_, "5-transfer-progress.png");
        }
    }
    bool taken = false;

  private:
    QtProgressWindows& windows_;
    QDir dir_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: kestrova-screenshots OUTDIR FILE.xs [HOST::hislip0,PORT]\n");
        return 64;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(dir.path());
    const QString instrument = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString();

    AnsweringBoxes boxes;
    QtProgressWindows windows(boxes);
    CapturingPump pump(windows, dir);
    platform::SteadyClock clock;
    platform::DlopenModuleLoader loader;
    QtWaitCursor waitCursor;
    QtProgramInfo program(app.arguments(), app.applicationFilePath());
    ChosenFile file(argv[2]);
    NoHelp help;
    EngineDispatcher dispatcher;
    WizardServices services;
    services.platform = {&boxes, &windows, &pump, &clock, &loader, &waitCursor, &program, nullptr};
    services.fileDialog = &file;
    services.helpViewer = &help;
    services.dispatcher = &dispatcher;
    services.programPath = app.applicationFilePath().toStdString();

    CMyPropSheet sheet(services);
    windows.setMainWindow(&sheet);
    sheet.show();
    bool ok = settleAndSave(sheet, dir, "1-splash.png");
    sheet.pressNext();
    sheet.fileSelection.onBrowse();
    ok = settleAndSave(sheet, dir, "2-file-selection.png") && ok;
    sheet.pressNext();
    auto* methods = sheet.detection.control<QListWidget>(CDetection::kMethodList);
    methods->setCurrentRow(0);  // GPIB
    sheet.pressNext();
    ok = settleAndSave(sheet, dir, "4-instrument-detection-gpib.png") && ok;
    sheet.pressBack();
    methods->setCurrentRow(1);  // LAN
    ok = settleAndSave(sheet, dir, "3-communication-method.png") && ok;
    sheet.pressNext();
    auto* machine = sheet.manualDetect.control<QLineEdit>(CManualDetect::kMachineName);
    machine->setText(instrument.isEmpty() ? QStringLiteral("192.168.1.20") : instrument);
    machine->setCursorPosition(0);
    ok = settleAndSave(sheet, dir, "4-instrument-detection-lan.png") && ok;
    if (boxes.count != 0) ok = false;  // nothing so far asks the user anything

    if (!instrument.isEmpty()) {
        sheet.manualDetect.control<QPushButton>(CManualDetect::kUpdate)->click();
        machine->setCursorPosition(0);
        ok = settleAndSave(sheet, dir, "6-update-result.png") && pump.taken && ok;
    } else {
        // The progress window as a transfer shows it after its first accepted block.
        CTransferProgress progress(&sheet, boxes);
        progress.setTitle("Uploading Data to the Unit");
        progress.showControl(platform::kCancelButton, false);
        progress.showControl(platform::kUpdatingText, true);
        progress.showControl(platform::kProgressBar, true);
        progress.setPosition(42);
        progress.show();
        ok = settleAndSave(progress, dir, "5-transfer-progress.png") && ok;
    }
    return ok ? 0 : 1;
}
