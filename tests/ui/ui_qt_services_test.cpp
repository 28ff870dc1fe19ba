// The Qt side of the platform services: real message boxes with their owners, the program's
// arguments and name, the wait cursor.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <thread>

#include "update/Compatibility.h"
#include "wizard/qt/BusyInputGuard.h"
#include "wizard/qt/QtBlockingCalls.h"
#include "wizard/qt/QtHelpViewer.h"
#include "wizard/qt/QtHost.h"
#include "wizard/qt/QtMessageBoxes.h"
#include "wizard/qt/QtPropSheet.h"
#include "wizard/qt/QtTransferProgress.h"
#include "wizard/qt/QtWizardServices.h"

using namespace kestrova::ui;
namespace platform = kestrova::platform;

namespace {

// What answerNextBox records about a box: its parent window, title, text, icon, number of buttons
// and text format.
struct Seen {
    QWidget* parent = nullptr;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;
    Qt::TextFormat format = Qt::AutoText;
};

// Answers the next message box with `button` once it is on screen, noting how it looked.
void answerNextBox(QMessageBox::StandardButton button, Seen& seen) {
    // A zero-delay single shot runs once the event loop turns, and that happens inside the box's
    // own modal loop, so the lambda finds the box as the active modal widget. seen is captured by
    // reference and must outlive the box.
    QTimer::singleShot(0, [button, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen = {box->parentWidget(), box->windowTitle(),         box->text(),
                box->icon(),         int(box->buttons().size()), box->textFormat()};
        // Clicking the chosen standard button ends the box's modal loop, so show() returns that
        // button's answer.
        box->button(button)->click();
    });
}

// Builds a request with a fixed text and caption, so each check only varies the owner, the buttons
// and the icon.
platform::MessageBoxRequest request(platform::Owner owner, platform::Buttons buttons,
                                    platform::Icon icon) {
    platform::MessageBoxRequest r;
    r.text = "Are you sure you want to update the unit?";
    r.caption = "Confirm Firmware Update";
    r.buttons = buttons;
    r.icon = icon;
    r.owner = owner;
    return r;
}

}  // namespace

class QtServicesTest : public QObject {
    Q_OBJECT
  private slots:
    void messageBoxesBelongToTheWindowTheOwnerNames();
    void boxesClosedWithoutAButtonGiveTheSafeAnswer();
    void programArgumentsLeaveOutTheProgramsPath();
    void waitCursorIsBalanced();
    void messageBoxesShowTheirCaptionWhole_data();
    void messageBoxesShowTheirCaptionWhole();
    void helpWithoutADesktopBrowserShowsInTheProgramsOwnViewer();
    void theOwnHelpWindowSitsOnScreenAboveTheModalSheetAndClosesWithEscape();
    void theHelpWindowTakesInputWhileAnUpdateKeepsTheWizardBusy();
    void blockingCallsRunInOrderWhileTheWindowsAreDrawn();
    void sleepsKeepTheWindowsDrawn();
};

void QtServicesTest::messageBoxesBelongToTheWindowTheOwnerNames() {
    // The services are built from the argument list and the program path; attaching the sheet
    // gives owners a window to map to.
    QtWizardServices qt({"/usr/bin/kestrova"}, "/usr/bin/kestrova");
    QtPropSheet sheet(qt.services());
    qt.attach(sheet);
    platform::MessageBoxes& boxes = *qt.services().platform.messageBoxes;

    Seen seen;
    answerNextBox(QMessageBox::No, seen);
    QVERIFY(boxes.show(request(platform::Owner::ManualDetectPage, platform::Buttons::YesNo,
                               platform::Icon::Question)) == platform::Answer::No);
    // The ManualDetectPage owner maps to the sheet's manualDetect page as the box's parent.
    QCOMPARE(seen.parent, static_cast<QWidget*>(&sheet.manualDetect));
    QCOMPARE(seen.title, QStringLiteral("Confirm Firmware Update"));
    QCOMPARE(seen.text, QStringLiteral("Are you sure you want to update the unit?"));
    QCOMPARE(seen.icon, QMessageBox::Question);
    // YesNo gives a box with two buttons.
    QCOMPARE(seen.buttonCount, 2);

    // Texts that look like markup (a path, an instrument's reply) show exactly as written.
    for (const char* text : {"Cannot open the firmware file \"/tmp/<b>fw</b>.xs\".",
                             "-113,\"Undefined header &lt;x\""}) {
        platform::MessageBoxRequest r =
            request(platform::Owner::None, platform::Buttons::Ok, platform::Icon::Exclamation);
        r.text = text;
        answerNextBox(QMessageBox::Ok, seen);
        boxes.show(r);
        QCOMPARE(seen.text, QString::fromUtf8(text));
        // Plain text format keeps tags and entities literal; AutoText could render the first text
        // as bold and decode the entity in the second.
        QCOMPARE(seen.format, Qt::PlainText);
    }

    // Owners and the parent each should give: a page maps to its page widget, Sheet and
    // Application both map to the sheet, and None gives a box with no parent.
    const struct {
        platform::Owner owner;
        QWidget* window;
    } owners[] = {{platform::Owner::FileSelectionPage, &sheet.fileSelection},
                  {platform::Owner::Sheet, &sheet},
                  {platform::Owner::Application, &sheet},
                  {platform::Owner::None, nullptr}};
    for (const auto& o : owners) {
        answerNextBox(QMessageBox::Ok, seen);
        QVERIFY(boxes.show(request(o.owner, platform::Buttons::Ok, platform::Icon::Exclamation)) ==
                platform::Answer::Ok);
        QCOMPARE(seen.parent, o.window);
        // Exclamation maps to QMessageBox::Warning, whatever the owner.
        QCOMPARE(seen.icon, QMessageBox::Warning);
    }

    // The progress window's own question belongs to the progress window.
    auto window = qt.services().platform.progressWindows->create();
    auto* progress = dynamic_cast<QtTransferProgress*>(window.get());
    QCOMPARE(progress->parentWidget(), static_cast<QWidget*>(&sheet));
    answerNextBox(QMessageBox::Yes, seen);
    // onCancel is called directly, just as the Cancel button would call it, so the question's
    // parent can be checked; answering Yes confirms the cancel.
    progress->onCancel();
    QCOMPARE(seen.parent, static_cast<QWidget*>(progress));
    QVERIFY(progress->cancelConfirmed());
}

void QtServicesTest::boxesClosedWithoutAButtonGiveTheSafeAnswer() {
    QtMessageBoxes real;
    // Escape closes the box without pressing any of its buttons.
    QTimer::singleShot(0,
                       [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    QVERIFY(real.show(request(platform::Owner::None, platform::Buttons::YesNo,
                              platform::Icon::Question)) == platform::Answer::No);

    using B = platform::Buttons;
    using A = platform::Answer;
    // answerOf maps a box closed without a button by the button set: YesNo gives No, OkCancel
    // gives Cancel and Ok gives Ok. A real button maps to its own answer.
    QVERIFY(QtMessageBoxes::answerOf(QMessageBox::NoButton, B::YesNo) == A::No);
    QVERIFY(QtMessageBoxes::answerOf(QMessageBox::NoButton, B::OkCancel) == A::Cancel);
    QVERIFY(QtMessageBoxes::answerOf(QMessageBox::NoButton, B::Ok) == A::Ok);
    QVERIFY(QtMessageBoxes::answerOf(QMessageBox::Yes, B::YesNo) == A::Yes);
}

void QtServicesTest::programArgumentsLeaveOutTheProgramsPath() {
    // A program path with "/b" in it must not read as the bypass flag.
    const QtProgramInfo info({"/home/bob/bin/kestrova", "/B", "x"}, "/home/bob/bin/kestrova");
    // argumentsText joins the arguments after the program path with spaces, and programName is the
    // last component of the path.
    QCOMPARE(info.argumentsText(), std::string("/B x"));
    QCOMPARE(info.programName(), std::string("kestrova"));
    // With only the program path given, no arguments remain, so the text is empty.
    QCOMPARE(QtProgramInfo({"/usr/bin/kestrova"}, "/usr/bin/kestrova").argumentsText(),
             std::string());
    // The /B argument requests the bypass, while an argument list holding only --x does not.
    QVERIFY(kestrova::bypassRequested(info));
    QVERIFY(!kestrova::bypassRequested(
        QtProgramInfo({"/home/bob/bin/kestrova", "--x"}, "/home/bob/bin/kestrova")));
}

void QtServicesTest::waitCursorIsBalanced() {
    {
        QtWaitCursor cursor;
        // begin sets the wait cursor as the application's override cursor, and end removes it.
        cursor.begin();
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        cursor.end();
        cursor.end();  // an extra end does not pop someone else's cursor
        QVERIFY(!QApplication::overrideCursor());
        cursor.begin();
    }
    QVERIFY(!QApplication::overrideCursor());  // left on: restored when the services go
}

// Short texts under long captions, as the wizard shows them: the box must be wide enough for
// the title bar to show the caption whole beside three title-bar buttons.
void QtServicesTest::messageBoxesShowTheirCaptionWhole_data() {
    // Each row pairs a short message with a caption longer than that message.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::newRow("file") << "Please select a file."
                          << "Information Required";
    QTest::newRow("machine") << "Please enter the Machine Name or IP."
                             << "Information Required";
    QTest::newRow("cancel") << "Are you sure you want to cancel?"
                            << "Confirm Update Cancel";
}

void QtServicesTest::messageBoxesShowTheirCaptionWhole() {
    QFETCH(QString, text);
    QFETCH(QString, caption);
    platform::MessageBoxRequest r;
    r.text = text.toStdString();
    r.caption = caption.toStdString();
    r.buttons = platform::Buttons::Ok;
    r.icon = platform::Icon::Exclamation;
    QMessageBox box;
    // prepare fills the box from the request without running it, so the test can show the box and
    // measure it.
    QtMessageBoxes::prepare(box, r);
    box.show();
    // The width is read only after the window is exposed, once its layout has settled.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QFont bold = QApplication::font();
    bold.setBold(true);
    // Needed width is the caption's width in the bold application font plus 24 pixels for each of
    // three title-bar buttons; a caption 150 pixels wide needs a box at least 222 pixels wide.
    const int needed = QFontMetrics(bold).horizontalAdvance(caption) + 3 * 24;
    QVERIFY2(box.width() >= needed, qPrintable(QString("%1 < %2").arg(box.width()).arg(needed)));
    QCOMPARE(box.windowTitle(), caption);
    QCOMPARE(box.text(), text);
}

void QtServicesTest::helpWithoutADesktopBrowserShowsInTheProgramsOwnViewer() {
    QTemporaryDir dir;
    // Lays out the topic where the request points: the .chm name without its extension becomes a
    // folder, and the topic after :: is the file inside it.
    QVERIFY(QDir(dir.path()).mkpath("KestrovaHelp"));
    QFile topic(dir.filePath("KestrovaHelp/Kestrovahtml.htm"));
    QVERIFY(topic.open(QIODevice::WriteOnly));
    topic.write("<html><body><h1>Updating firmware</h1></body></html>");
    topic.close();
    const std::string request = (dir.path() + "/KestrovaHelp.chm::Kestrovahtml.htm").toStdString();

    QList<QUrl> asked;
    bool desktopTakesIt = true;
    // The callback records each file URL it is asked to open and reports whether the desktop took
    // it.
    QtHelpViewer help([&](const QUrl& file) {
        asked << file;
        return desktopTakesIt;
    });
    help.displayTopic(request);
    QVERIFY(!help.ownViewer());  // the desktop's browser has it

    desktopTakesIt = false;
    help.displayTopic(request);
    // Both requests asked the desktop first. Only the second, refused, opened the program's own
    // viewer on the topic's local file.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[1], QUrl::fromLocalFile(topic.fileName()));
    QTextBrowser* viewer = help.ownViewer();
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->source(), QUrl::fromLocalFile(topic.fileName()));
    QVERIFY(viewer->toPlainText().contains("Updating firmware"));
    // A further request reuses the same viewer window instead of opening a second one.
    help.displayTopic(request);  // again: the same window
    QCOMPARE(help.ownViewer(), viewer);
}

// The sheet runs modally; a help window of no owner would be blocked by it until the program
// ends. The help window belongs to the sheet, lies wholly on the screen even when the sheet
// sits in a corner, and Escape closes it.
void QtServicesTest::theOwnHelpWindowSitsOnScreenAboveTheModalSheetAndClosesWithEscape() {
    QDialog sheet;
    sheet.resize(400, 300);
    const QRect area = sheet.screen()->availableGeometry();
    sheet.move(area.right() - 150, area.bottom() - 100);  // mostly off the screen's corner
    // Since the callback always refuses, every topic goes to the program's own viewer.
    QtHelpViewer help([](const QUrl&) { return false; });
    help.setParentWindow(&sheet);
    QStringList failed;
    // The checks run from a timer because exec blocks. Failures are gathered in a list, since a
    // QVERIFY inside the lambda would only return from the lambda.
    QTimer::singleShot(0, &sheet, [&] {
        help.displayTopic("/nowhere/KestrovaHelp.chm::Kestrovahtml.htm");
        QTextBrowser* viewer = help.ownViewer();
        if (!viewer) {
            failed << "no viewer";
        } else {
            if (!viewer->isWindow() || !viewer->isVisible()) failed << "not a visible window";
            // A window of the modal sheet's own is not blocked by it.
            if (viewer->parentWidget() != &sheet) failed << "not the sheet's";
            if (!area.contains(viewer->geometry())) failed << "off the screen";
            // The topic path does not exist, so the viewer shows a not-found message instead of
            // staying empty.
            if (!viewer->toPlainText().contains("was not found")) failed << "text";
            if (!QTest::qWaitForWindowActive(viewer)) failed << "not active";
            QTest::keyClick(viewer->windowHandle(), Qt::Key_Escape);
            if (viewer->isVisible()) failed << "Escape did not close it";
            if (!sheet.isVisible()) failed << "the sheet closed";
        }
        // reject ends the sheet's exec so the test can go on to its final check.
        sheet.reject();
    });
    sheet.exec();
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(", ")));
}

// While an update runs, input to the wizard is thrown away; the help changes nothing and
// stays open to the user.
void QtServicesTest::theHelpWindowTakesInputWhileAnUpdateKeepsTheWizardBusy() {
    QDialog sheet;
    QtHelpViewer help([](const QUrl&) { return false; });
    help.setParentWindow(&sheet);
    sheet.show();
    help.displayTopic("/nowhere/KestrovaHelp.chm::Kestrovahtml.htm");
    QTextBrowser* viewer = help.ownViewer();
    QVERIFY(viewer && viewer->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(viewer));
    {
        // While the guard lives, keys sent to the sheet are dropped, yet the help window, which is
        // a separate top-level window, still receives them.
        BusyInputGuard busy(&sheet);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(sheet.isVisible());  // the wizard ignores it
        QTest::keyClick(viewer->windowHandle(), Qt::Key_Escape);
        QVERIFY(!viewer->isVisible());  // the help takes it
    }
}

// While a blocking call runs on the helper, timers and paint events are dispatched; calls run
// one after another on one and the same thread.
void QtServicesTest::blockingCallsRunInOrderWhileTheWindowsAreDrawn() {
    QWidget window;
    window.resize(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    QtBlockingCalls calls;
    // These are filled on the helper thread and read only after run has returned.
    std::vector<std::thread::id> threads;
    std::vector<int> order;
    std::atomic<int> ticksDuring{0};
    calls.run([&] {
        threads.push_back(std::this_thread::get_id());
        order.push_back(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    // Read right after the first call's 300 ms sleep. With a 10 ms timer, at least 3 ticks show
    // that the event loop kept running during the call.
    ticksDuring = ticks;
    calls.run([&] {
        threads.push_back(std::this_thread::get_id());
        order.push_back(2);
    });
    QCOMPARE(order, (std::vector<int>{1, 2}));
    QCOMPARE(threads.size(), size_t(2));
    // Both calls ran on one and the same thread, and that thread is not the test's own.
    QCOMPARE(threads[0], threads[1]);
    QVERIFY(threads[0] != std::this_thread::get_id());
    QVERIFY2(ticksDuring >= 3, qPrintable(QString::number(ticksDuring)));
}

void QtServicesTest::sleepsKeepTheWindowsDrawn() {
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    QtClock clock;
    // The tick count is an unsigned 32-bit value, so the difference stays correct even if the
    // counter wraps between the two reads.
    const std::uint32_t start = clock.tickMilliseconds();
    // The sleep keeps dispatching events, so the 10 ms timer must tick at least 3 times during the
    // 300 ms.
    clock.sleepMilliseconds(300);
    const std::uint32_t slept = clock.tickMilliseconds() - start;
    QVERIFY2(slept >= 300, qPrintable(QString::number(slept)));
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
}

QTEST_MAIN(QtServicesTest)
#include "ui_qt_services_test.moc"
