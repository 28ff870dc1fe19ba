// The transfer progress window, driven the way the block transfers drive it.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "support/ScriptedPlatform.h"
#include "wizard/pages/DialogTemplate.h"
#include "wizard/qt/DialogBuilder.h"
#include "wizard/qt/QtProgressWindows.h"
#include "wizard/qt/QtTransferProgress.h"

using namespace kestrova::ui;
using kestrova::platform::Answer;
namespace platform = kestrova::platform;

// Qt Test runs each private slot below as its own test case, in the order declared; QTEST_MAIN at
// the end builds the application they run in.
class ProgressTest : public QObject {
    Q_OBJECT
  private slots:
    void createdHiddenOwnedByTheMainWindow();
    void displaySequenceOfATransfer();
    void positionsBeyondTheRangeStayInIt();
    void cancelAsksAndRecordsTheAnswer();
    void figuresShowUnderTheTemplateWithoutMovingIt();
};

void ProgressTest::createdHiddenOwnedByTheMainWindow() {
    kestrova::testing::ScriptedMessageBoxes boxes;
    QWidget mainWindow;
    QtProgressWindows windows(boxes);
    windows.setMainWindow(&mainWindow);
    // create() returns an owning pointer; while it lives, current() reports the same dialog, and
    // resetting it further down must clear current() again.
    auto window = windows.create();
    auto* dialog = dynamic_cast<QtTransferProgress*>(window.get());
    QVERIFY(dialog);
    QCOMPARE(windows.current(), dialog);
    QCOMPARE(dialog->parentWidget(), &mainWindow);
    QVERIFY(!dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("File Transfer In Progress"));
    QVERIFY(!(dialog->windowFlags() & Qt::WindowSystemMenuHint));
    QCOMPARE(static_cast<QLabel*>(dialog->control(1028))->text(), QString());
    QCOMPARE(dialog->barStep(), 10);
    window.reset();
    QVERIFY(!windows.current());
}

void ProgressTest::displaySequenceOfATransfer() {
    kestrova::testing::ScriptedMessageBoxes boxes;
    QtTransferProgress dialog(nullptr, boxes);
    platform::ProgressWindow& window = dialog;
    // isVisibleTo asks whether a control would show once the dialog does, so it gives a real
    // answer even before show(); isVisible would be false for every child of a hidden dialog.
    const auto shown = [&](int id) { return dialog.control(id)->isVisibleTo(&dialog); };

    window.setTitle("Uploading Data to the Unit");
    window.showControl(platform::kProgressBar, false);
    window.showControl(platform::kPleaseWaitText, true);
    window.showControl(platform::kCancelButton, false);
    // The showControl calls before show() only set which controls will appear; the dialog itself
    // stays hidden until show().
    QVERIFY(!dialog.isVisible());
    window.show();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Uploading Data to the Unit"));
    QVERIFY(shown(1021) && !shown(1020) && !shown(1004) && shown(1028));

    // The first accepted block.
    window.showControl(platform::kUpdatingText, true);
    window.showControl(platform::kPleaseWaitText, false);
    window.showControl(platform::kProgressBar, true);
    // Each position is read as a percent and reaches the bar unchanged, since 2, 4, 50 and 100 all
    // lie within 0 to 100.
    for (int percent : {2, 4, 50, 100}) {
        window.setPosition(percent);
        QCOMPARE(dialog.progressBar()->value(), percent);
    }
    QVERIFY(shown(1039) && shown(1020) && !shown(1021));
    QVERIFY(!shown(1040) && !shown(1050));
}

void ProgressTest::positionsBeyondTheRangeStayInIt() {
    kestrova::testing::ScriptedMessageBoxes boxes;
    QtTransferProgress dialog(nullptr, boxes);
    // setPosition clamps to the bar's range: after 40, a 250 reads back as 100, and a later -3
    // reads back as 0.
    dialog.setPosition(40);
    dialog.setPosition(250);
    QCOMPARE(dialog.progressBar()->value(), 100);
    dialog.setPosition(-3);
    QCOMPARE(dialog.progressBar()->value(), 0);
}

void ProgressTest::cancelAsksAndRecordsTheAnswer() {
    kestrova::testing::ScriptedMessageBoxes boxes;
    QtTransferProgress dialog(nullptr, boxes);
    dialog.show();
    // script sets the answer the next message box returns; with No, the click must leave the
    // cancel unconfirmed.
    boxes.script(Answer::No);
    static_cast<QPushButton*>(dialog.control(1004))->click();
    QVERIFY(!dialog.cancelConfirmed());
    // Exactly one box is recorded for the click, and its request is kept for the checks that
    // follow.
    QCOMPARE(boxes.shown.size(), size_t(1));
    const auto& box = boxes.shown[0].request;
    QCOMPARE(box.text, std::string("Are you sure you want to cancel?"));
    QCOMPARE(box.caption, std::string("Confirm Update Cancel"));
    QVERIFY(box.buttons == platform::Buttons::YesNo);
    QVERIFY(box.icon == platform::Icon::Question);
    QVERIFY(box.owner == platform::Owner::ProgressDialog);

    boxes.script(Answer::Yes);
    QTest::keyClick(&dialog, Qt::Key_Escape);  // Escape and Return ask the same question
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(dialog.cancelConfirmed());
    QVERIFY(dialog.isVisible());  // neither closed nor hidden
    dialog.close();
    QVERIFY(dialog.isVisible());
    // Four boxes in all: one for the first click, then one each for Escape, Return and the close
    // request. So a close request asks the question instead of closing, and a Yes still leaves the
    // window open.
    QCOMPARE(boxes.shown.size(), size_t(4));

    // A transfer hides Cancel: then Return, Escape and a close request ask nothing, and the
    // window stays.
    dialog.showControl(platform::kCancelButton, false);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTest::keyClick(&dialog, Qt::Key_Return);
    dialog.close();
    QVERIFY(dialog.isVisible());
    // The count is still four, so nothing was asked once Cancel was hidden.
    QCOMPARE(boxes.shown.size(), size_t(4));
}

// Percentage, rate and time left appear on a line of their own below the template's
// controls, which keep the places and sizes the template gives them.
void ProgressTest::figuresShowUnderTheTemplateWithoutMovingIt() {
    kestrova::testing::ScriptedMessageBoxes boxes;
    QtTransferProgress dialog(nullptr, boxes);
    platform::ProgressWindow& window = dialog;
    // The template gives positions in dialog units; DialogBaseUnits converts them to pixels for
    // the dialog's own font, so the checks hold whatever font the machine uses.
    const DialogTemplate* dialogTemplate = findDialogTemplate(kDialogTransferProgress);
    const DialogBaseUnits units = DialogBaseUnits::of(dialog.font());
    auto* figures = qobject_cast<QLabel*>(dialog.control(kTransferFigures));
    QVERIFY(figures);
    QCOMPARE(figures->text(), QString());
    window.show();
    // 1000 of 4000 bytes is 25 %, and the text opens with that percent.
    window.setProgressBytes(1000, 4000);
    QVERIFY2(figures->text().startsWith("25 %"), qPrintable(figures->text()));
    QTest::qWait(1100);  // a rate needs a second of transfer
    // 2000 of 4000 is 50 %. After more than a second of transfer the text also carries a
    // per-second rate and ends with the time left.
    window.setProgressBytes(2000, 4000);
    QVERIFY2(figures->text().startsWith("50 %") && figures->text().contains("/s") &&
                 figures->text().endsWith(" left"),
             qPrintable(figures->text()));
    QVERIFY(figures->isVisibleTo(&dialog));
    // The template's height, converted to pixels, is where its controls end. The figures line must
    // start at or below it, and the dialog must be tall enough to hold it.
    const int templateBottom = units.toPixels(0, dialogTemplate->height).height();
    QVERIFY(figures->geometry().top() >= templateBottom);
    QVERIFY(dialog.height() >= figures->geometry().bottom());
    // Every template control sits at the top-left its template coordinates give, so adding the
    // figures line moved none of them.
    for (const ControlTemplate& c : dialogTemplate->controls) {
        QCOMPARE(dialog.control(c.id)->pos(),
                 units.toPixels(c.x, c.y, c.width, c.height).topLeft());
    }
}

QTEST_MAIN(ProgressTest)
#include "ui_progress_test.moc"
