// The whole wizard against the simulator: a sample file, LAN, the simulator's HiSLIP address,
// Update, Yes. The real engine, the real dlopen of libvantrelvisa.so beside this program,
// real sockets on 127.0.0.1 and kestrova-sim as a process of its own.
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "SimulatorProcess.h"
#include "WizardHarness.h"
#include "platform/Clock.h"
#include "platform/ModuleLoader.h"
#include "support/ScriptedPlatform.h"
#include "wizard/pages/EngineDispatcher.h"
#include "wizard/qt/QtBlockingCalls.h"
#include "wizard/qt/QtHost.h"
#include "wizard/qt/QtProgressWindows.h"

using namespace kestrova::ui;
using kestrova::ui::testing::RecordingHelpViewer;
using kestrova::ui::testing::ScriptedFileDialog;
using kestrova::ui::testing::SimulatorProcess;

class WizardEndToEndTest : public QObject {
    Q_OBJECT
  private slots:
    void updatesTheSimulatorOverHislip_data();
    void updatesTheSimulatorOverHislip();
    void aSilentUnitIsShownAsWhatTheWizardWaitsFor();
};

void WizardEndToEndTest::updatesTheSimulatorOverHislip_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("socket");
    QTest::newRow("tarvik") << "tarvik"
                            << "tarvik-update.xs" << false;
    QTest::newRow("durnel") << "durnel"
                            << "durnel-update.xs" << false;
    // The whole raw-socket resource pasted into the LAN page's machine-name field.
    QTest::newRow("tarvik, raw socket") << "tarvik"
                                        << "tarvik-update.xs" << true;
}

void WizardEndToEndTest::updatesTheSimulatorOverHislip() {
    QFETCH(QString, family);
    QFETCH(QString, file);
    QFETCH(bool, socket);
    QTemporaryDir dir;
    const QString log = dir.filePath("sim.log");
    // The history goes where kestrova-cli keeps it, here in the test's own folder.
    qputenv("XDG_STATE_HOME", dir.path().toUtf8());
    SimulatorProcess sim;
    const QStringList arguments{"--family", family, "--log", log};
    const QString address = socket ? sim.startSocket(arguments) : sim.start(arguments);
    QVERIFY2(!address.isEmpty(), "kestrova-sim did not report its resource");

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
    services.platform = {&boxes,  &progressWindows, &pump,    &clock,
                         &loader, &waitCursor,      &program, nullptr};
    services.fileDialog = &files;
    services.helpViewer = &help;
    services.dispatcher = &dispatcher;
    services.programPath = QCoreApplication::applicationFilePath().toStdString();

    QtPropSheet sheet(services);
    progressWindows.setMainWindow(&sheet);
    sheet.show();
    sheet.pressNext();
    files.answers.push_back(std::string(KESTROVA_SAMPLES) + "/" + file.toStdString());
    sheet.fileSelection.control<QPushButton>(CFileSelection::kBrowse)->click();
    sheet.pressNext();
    auto* methods = sheet.detection.control<QListWidget>(CDetection::kMethodList);
    methods->setCurrentItem(methods->findItems("LAN", Qt::MatchExactly).value(0));
    sheet.pressNext();
    QCOMPARE(sheet.activeIndex(), 3);
    auto* machineName = sheet.manualDetect.control<QLineEdit>(CManualDetect::kMachineName);
    if (socket) {
        // Pasted, as a user does: the page splits the resource into its fields.
        QApplication::clipboard()->setText(address);
        machineName->paste();
        QCOMPARE(machineName->text(), address.mid(QStringLiteral("TCPIP0::").size()));
    } else {
        machineName->setText(address);
    }
    sheet.manualDetect.control<QPushButton>(CManualDetect::kUpdate)->click();

    QStringList shown;
    for (const auto& box : boxes.shown) shown << QString::fromStdString(box.request.text);
    QCOMPARE(shown.value(0), QStringLiteral("Are you sure you want to update the unit?"));
    QCOMPARE(sheet.manualDetect.control<QPlainTextEdit>(CManualDetect::kResults)->toPlainText(),
             QStringLiteral("The firmware update was successful."));
    // Under the results: model, serial, revision before -> after and the time taken.
    const QString summary = qobject_cast<QLabel*>(sheet.manualDetect.control(kStatusLine))->text();
    QVERIFY2(summary.contains(" -> A.02.00 in "), qPrintable(summary));
    QVERIFY(sheet.logic().job().idle);
    QVERIFY(!waitCursor.on);
    QVERIFY(!progressWindows.current());  // the transfer's window is gone
    if (family == "tarvik") {
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown[1].startsWith("To complete the update:"));
    } else {
        QCOMPARE(shown.size(), 1);
    }

    // The image really went over the wire and the update was closed; a tarvik unit takes
    // blocks of the file's 4096 characters and reports the file's revision afterwards. The
    // last command of each procedure gets no reply: the simulator may log it a moment after
    // the update has returned.
    const auto events = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray last =
        family == "tarvik" ? "\"command\":\":diag:upd:reb\"" : "\"command\":\":diag:reboot\"";
    QTRY_VERIFY_WITH_TIMEOUT(events().contains(last), 10000);
    const QByteArray block = "\"command\":\":diag:update:block?\"";
    QVERIFY(events().count(block) >= 2);
    QVERIFY(events().contains("\"command\":\":diag:upd:end?"));
    if (family == "tarvik") {
        QVERIFY(events().contains("\"bytes\":4096"));
        QVERIFY(events().contains("\"reply\":\"A.02.00\""));
    }

    // The run is in the update history that kestrova-cli lists: started, then ended.
    QFile history(dir.filePath("kestrova/history.jsonl"));
    QVERIFY(history.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = history.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    const auto started = nlohmann::json::parse(lines[0].toStdString(), nullptr, false);
    const auto ended = nlohmann::json::parse(lines[1].toStdString(), nullptr, false);
    QCOMPARE(started.value("record", ""), std::string("started"));
    QCOMPARE(ended.value("record", ""), std::string("ended"));
    QCOMPARE(ended.value("runId", ""), started.value("runId", "-"));
    QCOMPARE(ended.value("success", false), true);
    QCOMPARE(ended.value("result", ""), std::string("The firmware update was successful."));
    QVERIFY(!ended["unitBefore"].value("model", "").empty());
    QVERIFY(started["unitBefore"] == ended["unitBefore"]);
    // A whole socket resource typed in the machine-name field is split: the interface goes
    // to its own field, the record keeps what the field held.
    const QString recordedAddress =
        socket ? address.mid(QStringLiteral("TCPIP0::").size()) : address;
    QCOMPARE(ended["target"].value("address", ""), recordedAddress.toStdString());
    QCOMPARE(ended.value("sha256", "").size(), std::size_t(64));
}

// The unit stops answering at block 3: the status line says which block the wizard waits
// for, and once the engine gives up, a plain sentence explains the raw status of the outcome.
void WizardEndToEndTest::aSilentUnitIsShownAsWhatTheWizardWaitsFor() {
    SimulatorProcess sim;
    const QString address = sim.start({"--family", "tarvik", "--fault", "silent-at-block=3"});
    QVERIFY2(!address.isEmpty(), "kestrova-sim did not report its resource");

    kestrova::testing::ScriptedMessageBoxes boxes;
    QtProgressWindows progressWindows(boxes);
    QtMessagePump pump;
    QtClock clock;  // as the program: sleeps and blocking calls keep the windows going
    QtBlockingCalls blockingCalls;
    kestrova::platform::DlopenModuleLoader loader;
    kestrova::testing::RecordingWaitCursor waitCursor;
    kestrova::testing::FixedProgramInfo program;
    ScriptedFileDialog files;
    RecordingHelpViewer help;
    EngineDispatcher dispatcher;
    WizardServices services;
    services.platform = {&boxes,  &progressWindows, &pump,    &clock,
                         &loader, &waitCursor,      &program, &blockingCalls};
    services.fileDialog = &files;
    services.helpViewer = &help;
    services.dispatcher = &dispatcher;
    services.programPath = QCoreApplication::applicationFilePath().toStdString();

    QtPropSheet sheet(services);
    progressWindows.setMainWindow(&sheet);
    sheet.show();
    sheet.pressNext();
    files.answers.push_back(std::string(KESTROVA_SAMPLES) + "/tarvik-update.xs");
    sheet.fileSelection.control<QPushButton>(CFileSelection::kBrowse)->click();
    sheet.pressNext();
    auto* methods = sheet.detection.control<QListWidget>(CDetection::kMethodList);
    methods->setCurrentItem(methods->findItems("LAN", Qt::MatchExactly).value(0));
    sheet.pressNext();
    sheet.manualDetect.control<QLineEdit>(CManualDetect::kMachineName)->setText(address);

    auto* status = qobject_cast<QLabel*>(sheet.manualDetect.control(kStatusLine));
    QStringList seen;
    QTimer watch;
    watch.setInterval(50);
    connect(&watch, &QTimer::timeout, [&] {
        if (seen.isEmpty() || seen.last() != status->text()) seen << status->text();
    });
    watch.start();
    sheet.manualDetect.control<QPushButton>(CManualDetect::kUpdate)->click();
    watch.stop();

    const QString results =
        sheet.manualDetect.control<QPlainTextEdit>(CManualDetect::kResults)->toPlainText();
    QVERIFY(results != QStringLiteral("The firmware update was successful."));
    QVERIFY2(seen.contains(QStringLiteral("Waiting for the unit to answer block 3 ...")),
             qPrintable(seen.join(" | ") + " / " + results));
    QVERIFY2(status->text().contains("did not answer in time"),
             qPrintable(results + " / " + status->text()));
}

QTEST_MAIN(WizardEndToEndTest)
#include "ui_wizard_e2e_test.moc"
