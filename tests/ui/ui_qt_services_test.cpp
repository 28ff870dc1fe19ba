// The Qt side of the platform services: real message boxes with their owners, the program's
// arguments and name, the wait cursor.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/CMyPropSheet.h"
#include "ui/CTransferProgress.h"
#include "ui/QtHost.h"
#include "ui/QtWizardServices.h"
#include "update/Compatibility.h"

using namespace kestrova::ui;
namespace platform = kestrova::platform;

namespace {

struct Seen {
    QWidget* parent = nullptr;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;
    Qt::TextFormat format = Qt::AutoText;
};

// Answers the next message box with `button` once it is on screen, noting how it looked.
void answerNextBox(QMessageBox::StandardButton button, Seen& seen) {
    QTimer::singleShot(0, [button, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen = {box->parentWidget(), box->windowTitle(),         box->text(),
                box->icon(),         int(box->buttons().size()), box->textFormat()};
        box->button(button)->click();
    });
}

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
};

void QtServicesTest::messageBoxesBelongToTheWindowTheOwnerNames() {
    QtWizardServices qt({"/usr/bin/kestrova"}, "/usr/bin/kestrova");
    CMyPropSheet sheet(qt.services());
    qt.attach(sheet);
    platform::MessageBoxes& boxes = *qt.services().platform.messageBoxes;

    Seen seen;
    answerNextBox(QMessageBox::No, seen);
    QVERIFY(boxes.show(request(platform::Owner::ManualDetectPage, platform::Buttons::YesNo,
                               platform::Icon::Question)) == platform::Answer::No);
    QCOMPARE(seen.parent, static_cast<QWidget*>(&sheet.manualDetect));
    QCOMPARE(seen.title, QStringLiteral("Confirm Firmware Update"));
    QCOMPARE(seen.text, QStringLiteral("Are you sure you want to update the unit?"));
    QCOMPARE(seen.icon, QMessageBox::Question);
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
        QCOMPARE(seen.format, Qt::PlainText);
    }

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
        QCOMPARE(seen.icon, QMessageBox::Warning);
    }

    // The progress window's own question belongs to the progress window.
    auto window = qt.services().platform.progressWindows->create();
    auto* progress = dynamic_cast<CTransferProgress*>(window.get());
    QCOMPARE(progress->parentWidget(), static_cast<QWidget*>(&sheet));
    answerNextBox(QMessageBox::Yes, seen);
    progress->onCancel();
    QCOMPARE(seen.parent, static_cast<QWidget*>(progress));
    QVERIFY(progress->cancelConfirmed());
}

void QtServicesTest::boxesClosedWithoutAButtonGiveTheSafeAnswer() {
    QtMessageBoxes real;
    QTimer::singleShot(0,
                       [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    QVERIFY(real.show(request(platform::Owner::None, platform::Buttons::YesNo,
                              platform::Icon::Question)) == platform::Answer::No);

    using B = platform::Buttons;
    using A = platform::Answer;
    QVERIFY(QtMessageBoxes::answerOf(QMessageBox::NoButton, B::YesNo) == A::No);
    QVERIFY(QtMessageBoxes::answerOf(QMessageBox::NoButton, B::OkCancel) == A::Cancel);
    QVERIFY(QtMessageBoxes::answerOf(QMessageBox::NoButton, B::Ok) == A::Ok);
    QVERIFY(QtMessageBoxes::answerOf(QMessageBox::Yes, B::YesNo) == A::Yes);
}

void QtServicesTest::programArgumentsLeaveOutTheProgramsPath() {
    // A program path with "/b" in it must not read as the bypass flag.
    const QtProgramInfo info({"/home/bob/bin/kestrova", "/B", "x"}, "/home/bob/bin/kestrova");
    QCOMPARE(info.argumentsText(), std::string("/B x"));
    QCOMPARE(info.programName(), std::string("kestrova"));
    QCOMPARE(QtProgramInfo({"/usr/bin/kestrova"}, "/usr/bin/kestrova").argumentsText(),
             std::string());
    QVERIFY(kestrova::bypassRequested(info));
    QVERIFY(!kestrova::bypassRequested(
        QtProgramInfo({"/home/bob/bin/kestrova", "--x"}, "/home/bob/bin/kestrova")));
}

void QtServicesTest::waitCursorIsBalanced() {
    {
        QtWaitCursor cursor;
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

QTEST_MAIN(QtServicesTest)
#include "ui_qt_services_test.moc"
