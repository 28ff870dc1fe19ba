// Renders each wizard page, the message boxes and the transfer progress window to PNG files,
// walking the wizard the way a user does with a sample firmware file.
//   kestrova-screenshots OUTDIR FILE.xs [HOST::hislip0,PORT]
// With an instrument address the last pictures come from a real update of that instrument
// over LAN: the progress window in the middle of the transfer and the page with its outcome.
// Under an X server with a window manager the pictures are taken from the screen, frames and
// titles included; elsewhere the window's title is drawn above it.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QThread>
#include <QUrl>
#include <QWindow>
#include <cstdio>
#include <vector>

#include "platform/Clock.h"
#include "platform/ModuleLoader.h"
#include "wizard/pages/DialogTemplate.h"
#include "wizard/pages/EngineDispatcher.h"
#include "wizard/pages/FileDialog.h"
#include "wizard/qt/QtBlockingCalls.h"
#include "wizard/qt/QtHelpViewer.h"
#include "wizard/qt/QtHost.h"
#include "wizard/qt/QtMessageBoxes.h"
#include "wizard/qt/QtProgressWindows.h"
#include "wizard/qt/QtPropSheet.h"
#include "wizard/qt/QtTransferProgress.h"

using namespace kestrova;
using namespace kestrova::ui;

namespace {

bool save(QWidget& widget, const QDir& dir, const QString& name);

// Shows every box as the program does, takes its picture, and answers it with its first
// button (OK or Yes).
class PicturedBoxes final : public platform::MessageBoxes {
  public:
    explicit PicturedBoxes(const QDir& dir) : dir_(dir) {}
    void setOwner(QWidget* owner) { owner_ = owner; }
    platform::Answer show(const platform::MessageBoxRequest& request) override {
        std::printf("box: %s: %s\n", request.caption.c_str(), request.text.c_str());
        ++count;
        QMessageBox box(owner_);
        ui::QtMessageBoxes::prepare(box, request);
        box.show();
        QString name = QString::fromStdString(request.caption).toLower().replace(' ', '-');
        saved = save(box, dir_, QString("box-%1-%2.png").arg(count).arg(name)) && saved;
        return request.buttons == platform::Buttons::YesNo ? platform::Answer::Yes
                                                           : platform::Answer::Ok;
    }
    int count = 0;
    bool saved = true;

  private:
    QDir dir_;
    QWidget* owner_ = nullptr;
};

class ChosenFile final : public FileDialog {
  public:
    explicit ChosenFile(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> openFile(const FileOpenRequest&, platform::Owner) override {
        return path_;
    }

  private:
    std::string path_;
};

// Lets the window system draw the window and its frame.
// On a window manager's screen the window is ready once it has its frame; a busy machine
// gets up to three seconds, and a little more to draw it.
void settle(QWidget& widget) {
    const bool framed = QGuiApplication::platformName() == QLatin1String("xcb");
    for (int i = 0; i < 60; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const bool exposed = widget.windowHandle() && widget.windowHandle()->isExposed();
        const bool hasFrame = !framed || widget.frameGeometry() != widget.geometry();
        if (exposed && hasFrame && i >= 4) break;
        QThread::msleep(50);
    }
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
}

// Whether a picture shows nothing but one colour, sampled on a grid.
bool oneColour(const QImage& image) {
    if (image.isNull()) return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            if (image.pixel(x, y) != first) return false;
        }
    }
    return true;
}

// The window as the screen shows it. A window manager's frame is on the screen only: with
// one (frame larger than the window) the picture comes from there; without, the title is
// drawn above the window's own picture in a plain bar.
QPixmap picture(QWidget& widget) {
    settle(widget);
    const QRect frame = widget.frameGeometry();
    QScreen* screen = widget.screen();
    if (QGuiApplication::platformName() == QLatin1String("xcb") && screen &&
        frame != widget.geometry()) {
        // On a busy machine the server may not have drawn the window yet: a picture of one
        // colour is taken again, for up to five seconds.
        QPixmap shot;
        for (int i = 0; i < 50; ++i) {
            shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
            if (!oneColour(shot.toImage())) break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        }
        return shot;
    }
    const QPixmap inside = widget.grab();
    const int bar = widget.fontMetrics().height() + 10;
    QPixmap framed(inside.width() + 2, inside.height() + bar + 1);
    framed.fill(QColor(0x40, 0x40, 0x40));
    QPainter painter(&framed);
    QFont font = widget.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(8, 0, framed.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft,
                     widget.windowTitle());
    painter.drawPixmap(1, bar, inside);
    return framed;
}

bool save(QWidget& widget, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    if (!picture(widget).save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool settleAndSave(QWidget& widget, const QDir& dir, const char* name) {
    return save(widget, dir, QString::fromLatin1(name));
}

// Several windows as they lie on the screen together (the help window over the wizard);
// without a window manager, the last of them alone.
bool saveTogether(const std::vector<QWidget*>& windows, const QDir& dir, const QString& name) {
    QRect area;
    for (QWidget* window : windows) settle(*window);
    // A window that has just moved gets its frame back from the window manager a moment later.
    for (int i = 0; i < 20 && windows.back()->frameGeometry() == windows.back()->geometry(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    for (QWidget* window : windows) area = area.united(window->frameGeometry());
    QScreen* screen = windows.front()->screen();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !screen ||
        windows.front()->frameGeometry() == windows.front()->geometry()) {
        return save(*windows.back(), dir, name);
    }
    const QString path = dir.filePath(name);
    if (!screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Pumps as the transfer asks, and takes the progress window once its bar is under way and it
// shows the time left. The simulator on the same machine takes a block in a moment: each
// block is held back a little, so that the picture shows the figures of a longer transfer.
class CapturingPump final : public platform::MessagePump {
  public:
    CapturingPump(QtProgressWindows& windows, const QDir& dir) : windows_(windows), dir_(dir) {}
    void pumpMessages() override {
        QCoreApplication::processEvents();
        QtTransferProgress* window = windows_.current();
        if (taken || !window || !window->isVisible()) return;
        QThread::msleep(400);
        auto* figures = qobject_cast<QLabel*>(window->control(kTransferFigures));
        if (window->progressBar()->isVisible() && window->progressBar()->value() >= 40 && figures &&
            figures->text().endsWith(QStringLiteral(" left"))) {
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

    PicturedBoxes boxes(dir);
    QtProgressWindows windows(boxes);
    CapturingPump pump(windows, dir);
    QtClock clock;
    QtBlockingCalls blockingCalls;
    platform::DlopenModuleLoader loader;
    QtWaitCursor waitCursor;
    QtProgramInfo program(app.arguments(), app.applicationFilePath());
    // The file dialog returns absolute paths.
    ChosenFile file(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath().toStdString());
    // The program's own help window, as on a desktop without a browser for HTML.
    QtHelpViewer help([](const QUrl&) { return false; });
    EngineDispatcher dispatcher;
    WizardServices services;
    services.platform = {&boxes,  &windows,    &pump,    &clock,
                         &loader, &waitCursor, &program, &blockingCalls};
    services.fileDialog = &file;
    services.helpViewer = &help;
    services.dispatcher = &dispatcher;
    services.programPath = app.applicationFilePath().toStdString();

    QtPropSheet sheet(services);
    windows.setMainWindow(&sheet);
    help.setParentWindow(&sheet);
    boxes.setOwner(&sheet);
    sheet.show();
    bool ok = settleAndSave(sheet, dir, "1-splash.png");
    sheet.pressNext();
    sheet.logic().fileSelection.onBrowse();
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
    if (boxes.count != 0) ok = false;  // nothing so far asks the user anything
    auto* update = sheet.manualDetect.control<QPushButton>(CManualDetect::kUpdate);
    update->click();  // no machine name yet: the page asks for one
    // The whole resource name as a user pastes it; the field shows it as after typing.
    auto* machine = sheet.manualDetect.control<QLineEdit>(CManualDetect::kMachineName);
    machine->setFocus();
    machine->insert(
        "TCPIP0::" + (instrument.isEmpty() ? QStringLiteral("192.168.1.20") : instrument) +
        "::INSTR");
    ok = settleAndSave(sheet, dir, "4-instrument-detection-lan.png") && ok;
    sheet.pressHelp();
    if (QTextBrowser* viewer = help.ownViewer()) {
        // Smaller and off to the side, so that the picture shows the wizard behind it.
        viewer->resize(480, 340);
        viewer->move(sheet.geometry().topLeft() + QPoint(sheet.width() / 2, sheet.height() / 3));
        ok = saveTogether({&sheet, viewer}, dir, "7-help-over-the-wizard.png") && ok;
        viewer->close();
    } else {
        ok = false;
    }

    if (!instrument.isEmpty()) {
        update->click();
        ok = settleAndSave(sheet, dir, "6-update-result.png") && pump.taken && ok;
    } else {
        // The progress window as a transfer shows it after its first accepted block.
        QtTransferProgress progress(&sheet, boxes);
        progress.setTitle("Uploading Data to the Unit");
        progress.showControl(platform::kCancelButton, false);
        progress.showControl(platform::kUpdatingText, true);
        progress.showControl(platform::kProgressBar, true);
        progress.setPosition(42);
        progress.show();
        progress.setProgressBytes(8192, 20480);
        ok = settleAndSave(progress, dir, "5-transfer-progress.png") && ok;
    }
    return ok && boxes.saved ? 0 : 1;
}
