// The whole wizard against the simulator: a sample file, LAN, the simulator's HiSLIP address,
// Update, Yes. The real engine, the real dlopen of libvantrelvisa.so beside this program,
// real sockets on 127.0.0.1 and kestrova-sim as a process of its own.
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "ScriptedPlatform.h"
#include "WizardHarness.h"
#include "platform/Clock.h"
#include "platform/ModuleLoader.h"
#include "ui/EngineDispatcher.h"
#include "ui/QtHost.h"
#include "ui/QtProgressWindows.h"

using namespace kestrova::ui;
using kestrova::ui::testing::RecordingHelpViewer;
using kestrova::ui::testing::ScriptedFileDialog;

namespace {

// The simulator on a free port; killed when the test ends, whatever happens.
class Simulator {
  public:
    ~Simulator() {
        process.kill();
        process.waitForFinished(5000);
    }
    // The "HOST::hislip0,PORT" part of the HiSLIP resource it reports, or empty.
    QString start(const QStringList& arguments) {
        process.setProgram(QCoreApplication::applicationDirPath() + "/kestrova-sim");
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        const QRegularExpression ready("^ready TCPIP0::(.*::hislip0,\\d+)::INSTR\\s*$");
        while (process.waitForReadyRead(10000) || process.canReadLine()) {
            while (process.canReadLine()) {
                const auto match = ready.match(QString::fromLatin1(process.readLine()));
                if (match.hasMatch()) return match.captured(1);
            }
        }
        return {};
    }
    QProcess process;
};

}  // namespace

class WizardEndToEndTest : public QObject {
    Q_OBJECT
  private slots:
    void updatesTheSimulatorOverHislip();
};

void WizardEndToEndTest::updatesTheSimulatorOverHislip() {
    QTemporaryDir dir;
    const QString log = dir.filePath("sim.log");
    Simulator sim;
    const QString address = sim.start({"--family", "tarvik", "--log", log});
    QVERIFY2(!address.isEmpty(), "kestrova-sim did not report a HiSLIP resource");

    kestrova::testing::ScriptedMessageBoxes boxes;  // every question answered Yes / OK
    QtProgressWindows progressWindows(boxes);
    QtMessagePump pump;
    kestrova::platform::SteadyClock clock;
    kestrova::platform::DlopenModuleLoader loader;
    kestrova::testing::RecordingWaitCursor waitCursor;
    kestrova::testing::FixedProgramInfo program;
    ScriptedFileDialog files;
    RecordingHelpViewer help;
    EngineDispatcher dispatcher;
    WizardServices services;
    services.platform = {&boxes, &progressWindows, &pump, &clock, &loader, &waitCursor, &program};
    services.fileDialog = &files;
    services.helpViewer = &help;
    services.dispatcher = &dispatcher;
    services.programPath = QCoreApplication::applicationFilePath().toStdString();

    CMyPropSheet sheet(services);
    progressWindows.setMainWindow(&sheet);
    sheet.show();
    sheet.pressNext();
    files.answers.push_back(std::string(KESTROVA_SAMPLES) + "/tarvik-update.xs");
    sheet.fileSelection.control<QPushButton>(CFileSelection::kBrowse)->click();
    sheet.pressNext();
    auto* methods = sheet.detection.control<QListWidget>(CDetection::kMethodList);
    methods->setCurrentItem(methods->findItems("LAN", Qt::MatchExactly).value(0));
    sheet.pressNext();
    QCOMPARE(sheet.activeIndex(), 3);
    sheet.manualDetect.control<QLineEdit>(CManualDetect::kMachineName)->setText(address);
    sheet.manualDetect.control<QPushButton>(CManualDetect::kUpdate)->click();

    QStringList shown;
    for (const auto& box : boxes.shown) shown << QString::fromStdString(box.request.text);
    QCOMPARE(shown.value(0), QStringLiteral("Are you sure you want to update the unit?"));
    QCOMPARE(sheet.manualDetect.control<QPlainTextEdit>(CManualDetect::kResults)->toPlainText(),
             QStringLiteral("The firmware update was successful."));
    QVERIFY(sheet.job().idle);
    QVERIFY(!waitCursor.on);
    QVERIFY(!progressWindows.current());  // the transfer's window is gone
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown[1].startsWith("To complete the update:"));

    // The image really went over the wire, in blocks of the file's 4096 characters, and the
    // unit reports the file's revision afterwards.
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray events = file.readAll();
    const QByteArray block = "\"command\":\":diag:update:block?\"";
    QVERIFY(events.count(block) >= 2);
    QVERIFY(events.contains("\"bytes\":4096"));
    QVERIFY(events.contains("\"command\":\":diag:upd:end?"));
    QVERIFY(events.contains("\"reply\":\"A.02.00\""));
}

QTEST_MAIN(WizardEndToEndTest)
#include "ui_wizard_e2e_test.moc"
