// The wizard while the update engine waits for an instrument: the real engine and the
// program's own Qt services, with an in-process VISA library whose every open blocks for a
// while and then finds no instrument, as a silent host does.
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "WizardHarness.h"
#include "support/FakeVisa.h"
#include "support/ScriptedPlatform.h"
#include "wizard/qt/QtWizardServices.h"

using namespace kestrova::ui;
using kestrova::testing::FakeVisa;
using kestrova::ui::testing::ScriptedFileDialog;

namespace {

// Each blocked open lasts 200 ms, long enough for several ticks of the 20 ms timer in the repaint
// test.
constexpr int kBlockMilliseconds = 200;
constexpr int kResourceNotFound = -1073807343;  // VI_ERROR_RSRC_NFOUND

// The program's services, with scripted message boxes (every question answered Yes) and the
// blocking VISA library in place of the real one.
class BusyWizard {
  public:
    explicit BusyWizard(std::function<void()> duringOpen = {})
        : host_({QStringLiteral("kestrova")}, QCoreApplication::applicationFilePath()) {
        // The fake's default status for opens is resource-not-found, so no instrument is ever
        // found.
        visa.openStatusDefault = kResourceNotFound;
        visa.interceptor = [this, duringOpen](FakeVisa::Entry entry,
                                              int) -> std::optional<FakeVisa::ViStatus> {
            // Only viOpen is slowed; every other entry returns nullopt straight away.
            if (entry != FakeVisa::Entry::viOpen) return std::nullopt;
            // `opening` is raised only for the sleep, so the timer and the paint counter count
            // just the time spent inside an open.
            opening = true;
            // `opens++ == 0` runs the hook during the first open only; the later attempts just
            // block.
            if (duringOpen && opens++ == 0) duringOpen();
            std::this_thread::sleep_for(std::chrono::milliseconds(kBlockMilliseconds));
            opening = false;
            return std::nullopt;
        };
        // The scripted boxes, the blocking library and the file dialog replace the host's own
        // before the sheet is built from these services.
        WizardServices& services = host_.services();
        services.platform.messageBoxes = &boxes;
        services.platform.moduleLoader = &visa;
        services.fileDialog = &files;
        sheet = std::make_unique<QtPropSheet>(services);
        host_.attach(*sheet);
        // A constructed BusyWizard already sits on the manual page with LAN and machine name
        // "silent", so a test only has to press Update.
        toManualPageOverLan();
    }

    void toManualPageOverLan() {
        sheet->show();
        sheet->pressNext();
        // The answer is queued before Browse is clicked, because the click asks the dialog at
        // once.
        files.answers.push_back(std::string(KESTROVA_SAMPLES) + "/tarvik-update.xs");
        sheet->fileSelection.control<QPushButton>(CFileSelection::kBrowse)->click();
        sheet->pressNext();
        auto* methods = sheet->detection.control<QListWidget>(CDetection::kMethodList);
        methods->setCurrentItem(methods->findItems("LAN", Qt::MatchExactly).value(0));
        sheet->pressNext();
        sheet->manualDetect.control<QLineEdit>(CManualDetect::kMachineName)->setText("silent");
    }

    QPushButton* update() const {
        return sheet->manualDetect.control<QPushButton>(CManualDetect::kUpdate);
    }
    QString results() const {
        return sheet->manualDetect.control<QPlainTextEdit>(CManualDetect::kResults)->toPlainText();
    }

    FakeVisa visa;
    kestrova::testing::ScriptedMessageBoxes boxes;
    ScriptedFileDialog files;
    // Atomic because the interceptor writes it from the thread the engine blocks, while the timer
    // and event filter read it on the GUI thread.
    std::atomic<bool> opening{false};
    int opens = 0;
    std::unique_ptr<QtPropSheet> sheet;

  private:
    QtWizardServices host_;
};

}  // namespace

class BusyWizardTest : public QObject {
    Q_OBJECT
  private slots:
    void theWindowRepaintsWithTheWaitCursorWhileConnecting();
    void inputGivenWhileConnectingIsDropped_data();
    void inputGivenWhileConnectingIsDropped();
};

void BusyWizardTest::theWindowRepaintsWithTheWaitCursorWhileConnecting() {
    BusyWizard w;
    QVERIFY(QTest::qWaitForWindowExposed(w.sheet.get()));
    int ticksWhileOpening = 0;
    int paintsWhileOpening = 0;
    bool waitCursorWhileOpening = true;
    QTimer timer;
    timer.setInterval(20);
    // Ticks that fall outside an open are ignored. The three opens block for about 600 ms
    // together, so at 20 ms the check's minimum of 3 ticks leaves wide room.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!w.opening) return;
        ++ticksWhileOpening;
        const QCursor* cursor = QApplication::overrideCursor();
        // The `&=` keeps the flag false once any tick found no override cursor or one of another
        // shape.
        waitCursorWhileOpening &= cursor && cursor->shape() == Qt::WaitCursor;
        // Asks for a repaint on each tick, so the paint counter can see whether paints get through
        // while an open blocks.
        w.sheet->update();
    });
    struct PaintCounter : QObject {
        std::function<void()> painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) painted();
            // Returning false lets every event, paints included, still reach the sheet.
            return false;
        }
    } counter;
    counter.painted = [&] {
        if (w.opening) ++paintsWhileOpening;
    };
    w.sheet->installEventFilter(&counter);
    timer.start();
    // The checks below run straight after click(), so they assume the click returns only once the
    // update has ended.
    w.update()->click();
    QCOMPARE(w.visa.count(FakeVisa::Entry::viOpen), 3);  // the tarvik attempts
    QVERIFY(w.results().startsWith("No upgradeable instrument found."));
    QVERIFY2(ticksWhileOpening >= 3, qPrintable(QString::number(ticksWhileOpening)));
    QVERIFY2(paintsWhileOpening >= 1, qPrintable(QString::number(paintsWhileOpening)));
    QVERIFY(waitCursorWhileOpening);
    // The wait cursor must be removed once the update is over.
    QVERIFY(!QApplication::overrideCursor());
}

// Input reaches the program while the engine is inside its first open.
void BusyWizardTest::inputGivenWhileConnectingIsDropped_data() {
    // Each row names one kind of input, posted from inside the first open.
    QTest::addColumn<QString>("input");
    QTest::newRow("click on Update") << "click";
    QTest::newRow("close box") << "close";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("typing into the machine name") << "type";
}

void BusyWizardTest::inputGivenWhileConnectingIsDropped() {
    QFETCH(QString, input);
    // These start null and are filled after `w` is built; the hook captures them by reference and
    // runs only during the later click's first open, by which time they are set.
    QPushButton* update = nullptr;
    QLineEdit* machine = nullptr;
    QtPropSheet* sheet = nullptr;
    BusyWizard w([&] {
        // From the thread the engine blocks: as the window system queues the user's input.
        const QPointF centre(5, 5);
        if (input == "click") {
            // A press followed by a release, as a real click is queued.
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QCoreApplication::postEvent(
                    update, new QMouseEvent(type, centre, centre, Qt::LeftButton, Qt::LeftButton,
                                            Qt::NoModifier));
            }
        } else if (input == "close") {
            QCoreApplication::postEvent(sheet, new QCloseEvent);
        } else if (input == "escape") {
            QCoreApplication::postEvent(sheet, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
        } else {
            QCoreApplication::postEvent(machine,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_X, {}, "x"));
        }
    });
    update = w.update();
    machine = w.sheet->manualDetect.control<QLineEdit>(CManualDetect::kMachineName);
    sheet = w.sheet.get();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    // The hook posts its events during the first of the opens this click starts.
    update->click();
    const QString outcome = w.results();
    QVERIFY(outcome.startsWith("No upgradeable instrument found."));
    // Delivers whatever events are still queued, so input that was only delayed would act before
    // the checks.
    QTest::qWait(100);
    // A click that got through would start another update, and the count would go past 3.
    QCOMPARE(w.visa.count(FakeVisa::Entry::viOpen), 3);  // no second attempt
    // A close event or Escape that got through would hide the sheet.
    QVERIFY(sheet->isVisible());
    QCOMPARE(w.results(), outcome);
    // A key press that got through would add an "x" to "silent".
    QCOMPARE(machine->text(), QStringLiteral("silent"));
    // Any question raised by a close that got through would add a second box.
    QCOMPARE(w.boxes.shown.size(), size_t(1));  // the confirmation only
}

QTEST_MAIN(BusyWizardTest)
#include "ui_busy_wizard_test.moc"
