// The wizard on a real X server with a window manager (run by scripts/with-x-server.sh), driven by
// the user's own means: key and mouse events sent through the X server with xdotool. A durnel
// update of kestrova-sim over HiSLIP, with everything real: the program's Qt services and
// message boxes, libvantrelvisa.so, sockets and the simulator. While the engine connects
// again after sending the unit to its loader, the user clicks the close box, presses Escape
// and clicks the disabled Update button: none of it may count, then or afterwards.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "SimulatorProcess.h"
#include "WizardHarness.h"
#include "wizard/qt/QtHelpViewer.h"
#include "wizard/qt/QtPropSheet.h"
#include "wizard/qt/QtWizardServices.h"

using namespace kestrova::ui;
using kestrova::ui::testing::SimulatorProcess;

namespace {

bool xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

bool moveAndClick(QPoint global) {
    return xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y()),
                    "click", "1"});
}

bool clickOn(QWidget* widget) {
    return moveAndClick(widget->mapToGlobal(widget->rect().center()));
}

bool key(const QString& name) {
    return xdotool({"key", name});
}

// The close box of a framed window: the right-most button of the title bar that the window
// manager draws above the window.
QPoint closeBoxOf(QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const int titleHeight = inner.top() - frame.top();
    return {frame.right() - (frame.right() - inner.right()) - titleHeight / 2,
            frame.top() + titleHeight / 2};
}

QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class X11WizardTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void anUpdateDrivenByKeysAndMouseIgnoresTheCloseBoxWhileConnecting();
    void theHelpCanBeReadAndClosedWhileTheWizardWaits();
};

void X11WizardTest::initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("needs an X server: run through scripts/with-x-server.sh");
    }
}

void X11WizardTest::anUpdateDrivenByKeysAndMouseIgnoresTheCloseBoxWhileConnecting() {
    QTemporaryDir dir;
    const QString log = dir.filePath("sim.log");
    SimulatorProcess sim;
    const QString address =
        sim.start({"--family", "durnel", "--reboot-seconds", "3", "--log", log});
    QVERIFY2(!address.isEmpty(), "kestrova-sim did not report a HiSLIP resource");

    // Where the close box is: a click there closes a framed window of the program.
    {
        QDialog probe;
        probe.setWindowTitle(QStringLiteral("Close box probe"));
        probe.resize(300, 120);
        probe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        QTRY_VERIFY(probe.frameGeometry() != probe.geometry());
        QVERIFY(moveAndClick(closeBoxOf(&probe)));
        QTRY_VERIFY(!probe.isVisible());
    }

    // As the program starts for "kestrova FILE.xs".
    const QString file = QStringLiteral(KESTROVA_SAMPLES "/durnel-instrument.xs");
    QtWizardServices services({QStringLiteral("kestrova"), file},
                              QCoreApplication::applicationFilePath());
    QtPropSheet sheet(services.services());
    services.attach(sheet);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowActive(&sheet));
    sheet.logic().openFileAtStart(services.services().fileToOpen);
    QCOMPARE(sheet.activeIndex(), 1);
    QVERIFY(sheet.logic().fileSelection.fileAccepted());

    QVERIFY(clickOn(sheet.sheetButton(4)));  // Next
    QTRY_COMPARE(sheet.activeIndex(), 2);
    auto* methods = sheet.detection.control<QListWidget>(CDetection::kMethodList);
    QListWidgetItem* lan = methods->findItems("LAN", Qt::MatchExactly).value(0);
    QVERIFY(lan);
    const QRect item = methods->visualItemRect(lan);
    QVERIFY(moveAndClick(methods->viewport()->mapToGlobal(item.center())));
    QTRY_COMPARE(methods->currentItem(), lan);
    QVERIFY(clickOn(sheet.sheetButton(4)));
    QTRY_COMPARE(sheet.activeIndex(), 3);

    // The whole resource name, typed into the machine-name field.
    auto* machine = sheet.manualDetect.control<QLineEdit>(CManualDetect::kMachineName);
    QVERIFY(clickOn(machine));
    QTRY_VERIFY(machine->hasFocus());
    const QString resource = "TCPIP0::" + address + "::INSTR";
    QVERIFY(xdotool({"type", "--delay", "5", resource}));
    QTRY_COMPARE(machine->text(), address);

    // Tab to Update; Return presses it.
    auto* update = sheet.manualDetect.control<QPushButton>(CManualDetect::kUpdate);
    for (int i = 0; i < 12 && !update->hasFocus(); ++i) {
        QVERIFY(key("Tab"));
        QTest::qWait(100);
    }
    QVERIFY(update->hasFocus());

    // What the user does once Return has started the update, driven from a timer, which
    // runs inside the update's own waits.
    bool confirmed = false;
    bool disturbed = false;
    QStringList laterBoxes;
    QElapsedTimer lastClick;
    QTimer user;
    user.setInterval(100);
    connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box is answered with a click on its default button, again if a click was lost
        // while the window manager was still placing the box.
        const bool mayClick = !lastClick.isValid() || lastClick.elapsed() > 1500;
        if (box && box->isVisible() && mayClick) {
            if (box->text() == QLatin1String("Are you sure you want to update the unit?")) {
                confirmed = true;
            } else if (!laterBoxes.contains(box->text())) {
                laterBoxes << box->text();  // the request to cycle the unit's power
            }
            QAbstractButton* answer = box->defaultButton();
            if (!answer) answer = box->buttons().value(0);
            lastClick.start();
            clickOn(answer);
            return;
        }
        // The unit went to its loader: the engine is connecting to it again.
        if (confirmed && !disturbed && fileText(log).contains("\"cause\":\":diag:upd:reb\"")) {
            disturbed = true;
            moveAndClick(closeBoxOf(&sheet));
            key("Escape");
            clickOn(update);
        }
    });
    user.start();
    QVERIFY(key("Return"));

    auto* results = sheet.manualDetect.control<QPlainTextEdit>(CManualDetect::kResults);
    QTRY_VERIFY_WITH_TIMEOUT(sheet.logic().job().idle && !results->toPlainText().isEmpty(), 90000);
    user.stop();
    QVERIFY(confirmed);
    if (!disturbed) qWarning().noquote() << results->toPlainText() << "\n" << fileText(log);
    QVERIFY(disturbed);
    qInfo() << "boxes after the close box:" << laterBoxes;
    QCOMPARE(results->toPlainText(), QStringLiteral("The firmware update was successful."));
    QTest::qWait(1000);  // anything replayed would act now
    QVERIFY(sheet.isVisible());
    QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == &sheet);
    QCOMPARE(results->toPlainText(), QStringLiteral("The firmware update was successful."));
    QCOMPARE(fileText(log).count("\"command\":\":diag:upd:start?"), 1);

    QVERIFY(sheet.logic().job().idle);
}

// The sheet runs modally as in the program; F1 opens the program's own help window, which
// must lie on the screen, scroll under the wheel and close with Escape, the wizard still
// open behind it.
void X11WizardTest::theHelpCanBeReadAndClosedWhileTheWizardWaits() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("KestrovaHelp"));
    QFile topic(dir.filePath("KestrovaHelp/Kestrovahtml.htm"));
    QVERIFY(topic.open(QIODevice::WriteOnly));
    topic.write("<html><body><h1>Updating firmware</h1>");
    for (int i = 0; i < 200; ++i)
        topic.write(QByteArray("<p>Paragraph ") + QByteArray::number(i) + "</p>");
    topic.write("</body></html>");
    topic.close();

    kestrova::ui::testing::Wizard w((dir.path() + "/kestrova").toStdString());
    QtHelpViewer help([](const QUrl&) { return false; });
    help.setParentWindow(&w.sheet());
    w.services.helpViewer = &help;

    bool done = false;
    QTimer::singleShot(0, &w.sheet(), [&] {
        const auto closeWizard = qScopeGuard([&] { w.sheet().done(QDialog::Rejected); });
        QVERIFY(QTest::qWaitForWindowActive(&w.sheet()));
        QVERIFY(key("F1"));
        QTRY_VERIFY(help.ownViewer() && help.ownViewer()->isVisible());
        QTextBrowser* viewer = help.ownViewer();
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        QTRY_VERIFY(viewer->frameGeometry() != viewer->geometry());
        const QRect screen = viewer->screen()->geometry();
        QVERIFY2(screen.contains(viewer->frameGeometry()), "the help window is off the screen");
        QVERIFY(moveAndClick(viewer->mapToGlobal(viewer->rect().center())));
        QVERIFY(xdotool({"click", "--repeat", "5", "5"}));  // the wheel, downwards
        QTRY_VERIFY(viewer->verticalScrollBar()->value() > 0);
        QVERIFY(key("Escape"));
        QTRY_VERIFY(!viewer->isVisible());
        QVERIFY(w.sheet().isVisible());

        // Alt+N on the file page, Down, Return: the list has the keyboard, so Down picks the
        // next method and Return goes on with Next, never pressing Cancel.
        w.sheet().pressNext();
        w.job().filePath = "/work/firmware/chosen.xs";
        w.job().header.supportedio = "gpib,lan,usb";
        QTRY_VERIFY(w.sheet().isActiveWindow());
        QVERIFY(key("alt+n"));
        QTRY_COMPARE(w.sheet().activeIndex(), 2);
        auto* list = w.sheet().detection.control<QListWidget>(CDetection::kMethodList);
        QTRY_VERIFY(list->hasFocus());
        QVERIFY(key("Down"));
        QTRY_COMPARE(w.job().commMethod, 1);
        QVERIFY(key("Return"));
        QTRY_COMPARE(w.sheet().activeIndex(), 3);
        QVERIFY(w.sheet().isVisible());
        done = true;
    });
    w.sheet().exec();
    QVERIFY(done);
}

QTEST_MAIN(X11WizardTest)
#include "ui_x11_wizard_test.moc"
