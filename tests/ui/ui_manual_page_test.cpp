// The manual detection page: layouts per method, the up-down ranges, and Update.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "WizardHarness.h"
#include "wizard/pages/WizardButtons.h"
#include "wizard/qt/UpDownControl.h"

using namespace kestrova::ui;
using kestrova::kCommGpib;
using kestrova::kCommLan;
using kestrova::kCommUsb;
using kestrova::platform::Answer;
using kestrova::ui::testing::Wizard;
namespace platform = kestrova::platform;

namespace {

using Page = CManualDetect;
// The controls whose visibility changes with the method. shownFields reports them in this array's
// order, so the expected lists in the tests below are in the same order.
const int kFields[] = {Page::kInterfaceLabel, Page::kGpibInterface,      Page::kGpibInterfaceUpDown,
                       Page::kLanInterface,   Page::kLanInterfaceUpDown, Page::kAddressLabel,
                       Page::kGpibAddress,    Page::kGpibAddressUpDown,  Page::kPrompt,
                       Page::kUsbId,          Page::kMachineName,        Page::kInstrSuffix};

// isVisibleTo(&page) judges visibility within the page alone, so the result is the same whether or
// not the sheet window is on screen.
QList<int> shownFields(QtWizardPage& page) {
    QList<int> shown;
    for (int id : kFields) {
        if (page.control(id)->isVisibleTo(&page)) shown << id;
    }
    return shown;
}

// Reads whichever of the three text widget types the id names; any other widget type gives an
// empty string.
QString text(QtWizardPage& page, int id) {
    QWidget* widget = page.control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) return edit->toPlainText();
    return {};
}

// Sets the whole value in one go. Key-by-key typing and pasting are exercised separately in
// aPastedLanResourceFillsThePagesFields.
void type(QtWizardPage& page, int id, const QString& value) {
    page.control<QLineEdit>(id)->setText(value);
}

// Each call moves the control one step in the sign of delta. The tests rely on the control
// stopping at its ends, so extra steps leave the value at the limit.
void step(QtWizardPage& page, int upDownId, int times, int delta) {
    for (int i = 0; i < times; ++i) page.control<UpDownControl>(upDownId)->step(delta);
}

void pressUpdate(QtWizardPage& page) {
    page.control<QPushButton>(Page::kUpdate)->click();
}

}  // namespace

class ManualPageTest : public QObject {
    Q_OBJECT
  private slots:
    void layoutPerMethod_data();
    void layoutPerMethod();
    void gpibFieldsAndTheirRanges();
    void lanInterfaceRange();
    void arrowKeysStepTheAddress();
    void emptyRequiredFields_data();
    void emptyRequiredFields();
    void updateHandsTheJobToTheDispatcher_data();
    void updateHandsTheJobToTheDispatcher();
    void answeringNoCancels();
    void duringAnUpdateEverythingWaits();
    void everyInputIsDisabledForTheRunAndRestoredAfter_data();
    void everyInputIsDisabledForTheRunAndRestoredAfter();
    void inputGivenDuringTheRunIsDroppedNotReplayed_data();
    void inputGivenDuringTheRunIsDroppedNotReplayed();
    void aPastedLanResourceFillsThePagesFields_data();
    void aPastedLanResourceFillsThePagesFields();
    void addressFieldsShowTheirWholeTextAsToolTip();
    void resultLinesShowAsOneLine();
    void theResultsBoxShowsTheWholeTextAndCopiesIt();
    void changingFromLanToGpibLeavesNoLanField();
    void noMethodChosenKeepsTheTemplatesGpibFields();
    void revisitClearsTheResultsAndShowsTheFilesRevision();
};

void ManualPageTest::layoutPerMethod_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<QString>("prompt");
    // The expected ids are raw numbers in kFields order. GPIB shows no prompt, and USB shows only
    // two of the varying controls.
    QTest::newRow("gpib") << kCommGpib << QList<int>{1049, 1013, 1016, 1044, 1014, 1017} << "";
    QTest::newRow("lan") << kCommLan << QList<int>{1049, 1032, 1047, 1035, 1052, 1051}
                         << "Enter Machine Name/IP";
    QTest::newRow("usb") << kCommUsb << QList<int>{1035, 1036} << "Enter USB Id or alias";
}

void ManualPageTest::layoutPerMethod() {
    QFETCH(int, method);
    QFETCH(QList<int>, shown);
    QFETCH(QString, prompt);
    Wizard w;
    w.toManualPage(method);
    QtWizardPage& page = w.sheet().manualDetect;
    QCOMPARE(shownFields(page), shown);
    QCOMPARE(text(page, Page::kPrompt), prompt);
    // The revision comes from the accepted sample's header.
    QCOMPARE(text(page, Page::kUpdateToRevision), QStringLiteral("A.02.00"));
    QVERIFY(page.control(Page::kUpdate)->isVisibleTo(&page));
    auto* library = page.control<QComboBox>(Page::kLibrary);
    QCOMPARE(library->count(), 1);
    QCOMPARE(library->currentText(), QStringLiteral("VISA"));
    // This sheet button must be hidden while the manual page is showing.
    QVERIFY(w.sheet().sheetButton(2)->isHidden());
    if (method == kCommLan) QCOMPARE(text(page, Page::kInstrSuffix), QStringLiteral("::INSTR"));
}

void ManualPageTest::gpibFieldsAndTheirRanges() {
    Wizard w;
    w.toManualPage(kCommGpib);
    QtWizardPage& page = w.sheet().manualDetect;
    QCOMPARE(text(page, Page::kGpibInterface), QStringLiteral("GPIB0"));
    QCOMPARE(text(page, Page::kGpibAddress), QStringLiteral("5"));
    QCOMPARE(text(page, Page::kAddressLabel), QStringLiteral("GPIB Address"));
    QCOMPARE(text(page, Page::kInterfaceLabel), QStringLiteral("Interface Name"));

    // The defaults are GPIB0 and address 5. The address runs from 0 to 30: 5 + 1 = 6, forty more
    // steps stop at 30, and forty steps down stop at 0.
    step(page, Page::kGpibAddressUpDown, 1, +1);
    QCOMPARE(text(page, Page::kGpibAddress), QStringLiteral("6"));  // from the 5 shown
    step(page, Page::kGpibAddressUpDown, 40, +1);
    QCOMPARE(text(page, Page::kGpibAddress), QStringLiteral("30"));
    step(page, Page::kGpibAddressUpDown, 40, -1);
    QCOMPARE(text(page, Page::kGpibAddress), QStringLiteral("0"));

    // The interface number runs from 0 to 99: 120 steps up stop at 99, one step down gives 98, and
    // 120 steps down stop at 0.
    step(page, Page::kGpibInterfaceUpDown, 120, +1);
    QCOMPARE(text(page, Page::kGpibInterface), QStringLiteral("GPIB99"));
    step(page, Page::kGpibInterfaceUpDown, 1, -1);
    QCOMPARE(text(page, Page::kGpibInterface), QStringLiteral("GPIB98"));
    step(page, Page::kGpibInterfaceUpDown, 120, -1);
    QCOMPARE(text(page, Page::kGpibInterface), QStringLiteral("GPIB0"));

    w.scripted.messageBoxes.script(Answer::Yes);
    // Starting from the limits just reached (interface 0, address 0), seven and twelve steps give
    // GPIB7 and 12, which is what the dispatcher must receive.
    step(page, Page::kGpibInterfaceUpDown, 7, +1);
    step(page, Page::kGpibAddressUpDown, 12, +1);
    pressUpdate(page);
    QCOMPARE(w.dispatcher.calls.size(), size_t(1));
    QCOMPARE(w.dispatcher.calls[0].interfaceName, std::string("GPIB7"));
    QCOMPARE(w.dispatcher.calls[0].address, std::string("12"));
}

void ManualPageTest::lanInterfaceRange() {
    Wizard w;
    w.toManualPage(kCommLan);
    QtWizardPage& page = w.sheet().manualDetect;
    QCOMPARE(text(page, Page::kLanInterface), QStringLiteral("TCPIP0"));
    // The LAN interface runs from 0 to 25: steps below 0 leave TCPIP0, and forty steps up stop at
    // TCPIP25.
    step(page, Page::kLanInterfaceUpDown, 3, -1);
    QCOMPARE(text(page, Page::kLanInterface), QStringLiteral("TCPIP0"));
    step(page, Page::kLanInterfaceUpDown, 40, +1);
    QCOMPARE(text(page, Page::kLanInterface), QStringLiteral("TCPIP25"));
}

void ManualPageTest::arrowKeysStepTheAddress() {
    Wizard w;
    w.toManualPage(kCommGpib);
    QtWizardPage& page = w.sheet().manualDetect;
    // The Up key on the edit field itself steps the value, just like the up-down control: two
    // presses take the address from 5 to 7.
    QTest::keyClick(page.control(Page::kGpibAddress), Qt::Key_Up);
    QTest::keyClick(page.control(Page::kGpibAddress), Qt::Key_Up);
    QCOMPARE(text(page, Page::kGpibAddress), QStringLiteral("7"));
    QTest::keyClick(page.control(Page::kGpibInterface), Qt::Key_Up);
    QCOMPARE(text(page, Page::kGpibInterface), QStringLiteral("GPIB1"));
}

void ManualPageTest::emptyRequiredFields_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("message");
    QTest::newRow("usb") << kCommUsb << "Please enter the USB Id or alias.";
    QTest::newRow("lan") << kCommLan << "Please enter the Machine Name or IP.";
}

void ManualPageTest::emptyRequiredFields() {
    QFETCH(int, method);
    QFETCH(QString, message);
    Wizard w;
    w.toManualPage(method);
    QtWizardPage& page = w.sheet().manualDetect;
    // Counts the buttons already posted on entering the page, so that only those posted by this
    // Update are compared.
    const size_t posted = w.sheet().postedWizardButtons().size();
    pressUpdate(page);
    QCOMPARE(w.boxTexts(), std::vector<std::string>{message.toStdString()});
    const auto& box = w.scripted.messageBoxes.shown[0].request;
    QCOMPARE(box.caption, std::string("Information Required"));
    QVERIFY(box.icon == platform::Icon::Exclamation);
    QVERIFY(box.buttons == platform::Buttons::Ok);
    QVERIFY(box.owner == platform::Owner::ManualDetectPage);
    QVERIFY(w.dispatcher.calls.empty());
    QCOMPARE(text(page, Page::kResults), QString());
    const std::vector<int> tail(w.sheet().postedWizardButtons().begin() + posted,
                                w.sheet().postedWizardButtons().end());
    // Even a rejected Update first disables Finish and then restores Back and Finish, and the job
    // ends idle with Update usable again.
    QCOMPARE(tail, (std::vector<int>{kWizDisabledFinish, kWizBack | kWizFinish}));
    QVERIFY(w.job().idle);
    QVERIFY(page.control(Page::kUpdate)->isEnabled());
}

void ManualPageTest::updateHandsTheJobToTheDispatcher_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("interfaceName");
    QTest::addColumn<QString>("address");
    // GPIB sends its defaults. LAN and USB send the typed text unchanged as the address; even a
    // single blank passes as non-empty. The interface is TCPIP0 for LAN and USB0 for USB.
    QTest::newRow("gpib") << kCommGpib << ""
                          << "GPIB0"
                          << "5";
    QTest::newRow("lan") << kCommLan << "127.0.0.1::hislip0,4880"
                         << "TCPIP0"
                         << "127.0.0.1::hislip0,4880";
    QTest::newRow("lan, one blank is not empty") << kCommLan << " "
                                                 << "TCPIP0"
                                                 << " ";
    QTest::newRow("usb") << kCommUsb << "USB0::0x1AB1::0x04CE::SIM0001::INSTR"
                         << "USB0"
                         << "USB0::0x1AB1::0x04CE::SIM0001::INSTR";
}

void ManualPageTest::updateHandsTheJobToTheDispatcher() {
    QFETCH(int, method);
    QFETCH(QString, typed);
    QFETCH(QString, interfaceName);
    QFETCH(QString, address);
    Wizard w;
    w.toManualPage(method);
    QtWizardPage& page = w.sheet().manualDetect;
    if (method == kCommLan) type(page, Page::kMachineName, typed);
    if (method == kCommUsb) type(page, Page::kUsbId, typed);
    w.scripted.messageBoxes.script(Answer::Yes);
    pressUpdate(page);
    // The Yes/No question box must come before the dispatcher is called.
    QCOMPARE(w.boxTexts(), std::vector<std::string>{"Are you sure you want to update the unit?"});
    const auto& box = w.scripted.messageBoxes.shown[0].request;
    QCOMPARE(box.caption, std::string("Confirm Firmware Update"));
    QVERIFY(box.buttons == platform::Buttons::YesNo);
    QVERIFY(box.icon == platform::Icon::Question);
    QCOMPARE(w.dispatcher.calls.size(), size_t(1));
    QCOMPARE(QString::fromStdString(w.dispatcher.calls[0].interfaceName), interfaceName);
    QCOMPARE(QString::fromStdString(w.dispatcher.calls[0].address), address);
    QCOMPARE(text(page, Page::kResults), QStringLiteral("The firmware update was successful."));
}

void ManualPageTest::answeringNoCancels() {
    Wizard w;
    w.toManualPage(kCommGpib);
    QtWizardPage& page = w.sheet().manualDetect;
    w.scripted.messageBoxes.script(Answer::No);
    pressUpdate(page);
    QVERIFY(w.dispatcher.calls.empty());
    // Answering No skips the dispatcher, shows the cancel text in the results box and leaves the
    // job idle.
    QCOMPARE(text(page, Page::kResults), QStringLiteral("The firmware update is canceled"));
    QVERIFY(w.job().idle);
}

void ManualPageTest::duringAnUpdateEverythingWaits() {
    Wizard w;
    w.toManualPage(kCommGpib);
    // Flushes the button changes posted on entering the page, so that what is applied during the
    // run comes from the update alone.
    w.processPosted();
    QtWizardPage& page = w.sheet().manualDetect;
    bool idle = true;
    QList<bool> enabled;
    std::vector<int> applied;
    // Runs inside the dispatcher call and records the job state, the enabled state of the inputs
    // and the buttons applied while the update is busy.
    w.dispatcher.during = [&](kestrova::UpdateJob&) {
        QtPropSheet& sheet = w.sheet();
        idle = sheet.logic().job().idle;
        for (int id : {Page::kLibrary, Page::kGpibInterfaceUpDown, Page::kGpibAddressUpDown,
                       Page::kUpdate}) {
            enabled << page.control(id)->isEnabled();
        }
        w.processPosted();  // the procedures pump messages
        applied = sheet.appliedWizardButtons();
    };
    w.scripted.messageBoxes.script(Answer::Yes);
    pressUpdate(page);
    QVERIFY(!idle);
    QCOMPARE(enabled, (QList<bool>{false, false, false, false}));
    // While the run is busy, Finish is shown disabled.
    QCOMPARE(applied.back(), kWizDisabledFinish);
    // Right after the dispatcher returns, these sheet buttons stay disabled: they are re-enabled
    // only by a posted message.
    QVERIFY(!w.sheet().sheetButton(5)->isEnabled());
    QVERIFY(!w.sheet().sheetButton(3)->isEnabled());
    w.processPosted();
    // Once the posted messages are handled, Back and Finish return and the job is idle again.
    QCOMPARE(w.sheet().appliedWizardButtons().back(), kWizBack | kWizFinish);
    QVERIFY(w.sheet().sheetButton(5)->isEnabled());
    QVERIFY(w.job().idle);
    QVERIFY(page.control(Page::kUpdate)->isEnabled());
}

void ManualPageTest::everyInputIsDisabledForTheRunAndRestoredAfter_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<QList<int>>("inputs");
    QTest::newRow("GPIB") << int(kCommGpib) << QList<int>{Page::kLibrary,
                                                          Page::kGpibInterface,
                                                          Page::kGpibInterfaceUpDown,
                                                          Page::kGpibAddress,
                                                          Page::kGpibAddressUpDown,
                                                          Page::kUpdate};
    QTest::newRow("LAN") << int(kCommLan)
                         << QList<int>{Page::kLibrary, Page::kLanInterface,
                                       Page::kLanInterfaceUpDown, Page::kMachineName,
                                       Page::kUpdate};
    QTest::newRow("USB") << int(kCommUsb)
                         << QList<int>{Page::kLibrary, Page::kUsbId, Page::kUpdate};
}

void ManualPageTest::everyInputIsDisabledForTheRunAndRestoredAfter() {
    QFETCH(int, method);
    QFETCH(QList<int>, inputs);
    Wizard w;
    w.toManualPage(method);
    QtWizardPage& page = w.sheet().manualDetect;
    // Both fields are filled whatever the method, so the required-field checks pass for LAN and
    // USB alike.
    type(page, Page::kMachineName, "host");
    type(page, Page::kUsbId, "USB0::1::2::3::INSTR");
    QList<int> liveDuringTheRun;
    w.dispatcher.during = [&](kestrova::UpdateJob&) {
        // Records any input that is still enabled while the dispatcher runs; the test expects
        // none.
        for (int id : inputs) {
            if (page.control(id)->isEnabled()) liveDuringTheRun << id;
        }
    };
    pressUpdate(page);
    QCOMPARE(w.dispatcher.calls.size(), size_t(1));
    QCOMPARE(liveDuringTheRun, QList<int>{});
    // The failure message names the id of the input that was not re-enabled.
    for (int id : inputs) QVERIFY2(page.control(id)->isEnabled(), qPrintable(QString::number(id)));
}

// A click on the Update button, the close box and Escape, given while the engine is busy:
// the events wait in the queue until the engine step returns, as they do while the program
// blocks on an instrument.
void ManualPageTest::inputGivenDuringTheRunIsDroppedNotReplayed_data() {
    QTest::addColumn<QString>("input");
    QTest::newRow("click on Update") << "click";
    QTest::newRow("close box") << "close";
    QTest::newRow("Escape") << "escape";
}

void ManualPageTest::inputGivenDuringTheRunIsDroppedNotReplayed() {
    QFETCH(QString, input);
    Wizard w;
    w.toManualPage(kCommLan);
    // The sheet must be shown and exposed so that the posted mouse, close and key events reach
    // real widgets.
    w.sheet().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.sheet()));
    QtWizardPage& page = w.sheet().manualDetect;
    type(page, Page::kMachineName, "host");
    auto* update = page.control<QPushButton>(Page::kUpdate);
    w.dispatcher.during = [&](kestrova::UpdateJob&) {
        QtPropSheet& sheet = w.sheet();
        const QPointF centre = QRectF(update->rect()).center();
        if (input == "click") {
            // A press followed by a release at the button's centre makes up a full click once the
            // events are delivered.
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QCoreApplication::postEvent(
                    update, new QMouseEvent(type, centre, update->mapToGlobal(centre),
                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            }
        } else if (input == "close") {
            QCoreApplication::postEvent(&sheet, new QCloseEvent);
        } else {
            QCoreApplication::postEvent(&sheet,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
        }
    };
    w.dispatcher.result = "first outcome";
    pressUpdate(page);
    // Clearing the hook and changing the result mean a replayed click would cause a second
    // dispatcher call and show "second outcome".
    w.dispatcher.during = nullptr;
    w.dispatcher.result = "second outcome";
    // Delivers everything still queued. One call, a visible sheet and "first outcome" together
    // prove that the click, the close and the Escape were all dropped.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    QCOMPARE(w.dispatcher.calls.size(), size_t(1));
    QVERIFY(w.sheet().isVisible());
    QCOMPARE(text(page, Page::kResults), QStringLiteral("first outcome"));
    QCOMPARE(w.boxTexts().size(), size_t(1));  // the confirmation, nothing after it
    // Once idle, the same input works as always.
    QCoreApplication::postEvent(&w.sheet(), new QCloseEvent);
    QTRY_VERIFY(!w.sheet().isVisible());
}

void ManualPageTest::aPastedLanResourceFillsThePagesFields_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("interfaceName");
    QTest::addColumn<QString>("machineName");
    QTest::newRow("HiSLIP") << "TCPIP0::host::hislip0::INSTR"
                            << "TCPIP0"
                            << "host::hislip0";
    QTest::newRow("VXI-11, interface 3") << "tcpip3::10.0.0.5::inst0::instr"
                                         << "TCPIP3"
                                         << "10.0.0.5::inst0";
    // With no number the interface falls back to TCPIP0, and the blanks are trimmed.
    QTest::newRow("no number, no suffix, blanks: split by Update") << "  TCPIP::bench-7  "
                                                                   << "TCPIP0"
                                                                   << "bench-7";
    // 26 lies past the LAN range of 0 to 25, so the text is not split: it stays whole in the
    // field, and the interface stays TCPIP0.
    QTest::newRow("interface past the range") << "TCPIP26::host::INSTR"
                                              << "TCPIP0"
                                              << "TCPIP26::host::INSTR";
    // A raw socket keeps its resource class: the engine opens it without "::INSTR".
    QTest::newRow("socket resource") << "TCPIP0::host::5025::SOCKET"
                                     << "TCPIP0"
                                     << "host::5025::SOCKET";
    QTest::newRow("socket resource, interface 4") << "tcpip4::10.0.0.9::5025::socket"
                                                  << "TCPIP4"
                                                  << "10.0.0.9::5025::socket";
    QTest::newRow("socket without interface") << "host::5025::SOCKET"
                                              << "TCPIP0"
                                              << "host::5025::SOCKET";
    QTest::newRow("HiSLIP without suffix: split by Update") << "TCPIP1::host::hislip0"
                                                            << "TCPIP1"
                                                            << "host::hislip0";
    QTest::newRow("plain machine name") << "bench-7.lab"
                                        << "TCPIP0"
                                        << "bench-7.lab";
}

void ManualPageTest::aPastedLanResourceFillsThePagesFields() {
    QFETCH(QString, pasted);
    QFETCH(QString, interfaceName);
    QFETCH(QString, machineName);
    // Each row runs twice: once pasted from the clipboard and once typed key by key.
    for (const bool typed : {false, true}) {
        Wizard w;
        w.toManualPage(kCommLan);
        QtWizardPage& page = w.sheet().manualDetect;
        auto* field = page.control<QLineEdit>(Page::kMachineName);
        if (typed) {
            QTest::keyClicks(field, pasted);  // split once complete, never half-way
        } else {
            QApplication::clipboard()->setText(pasted);
            field->paste();
        }
        // Text ending in "::INSTR" or "::SOCKET" is split as soon as it is complete; any other
        // text is split only when Update is pressed, so the fields are checked here only in those
        // two cases.
        if (pasted.trimmed().endsWith("::INSTR", Qt::CaseInsensitive) ||
            pasted.trimmed().endsWith("::SOCKET", Qt::CaseInsensitive)) {
            QCOMPARE(text(page, Page::kLanInterface), interfaceName);
            QCOMPARE(text(page, Page::kMachineName), machineName);
        }
        // "::INSTR" after the field only where the resource is an INSTR one.
        QCOMPARE(page.control(Page::kInstrSuffix)->isVisibleTo(&page),
                 !machineName.endsWith("::SOCKET", Qt::CaseInsensitive));
        w.scripted.messageBoxes.script(Answer::Yes);
        pressUpdate(page);
        QCOMPARE(w.dispatcher.calls.size(), size_t(1));
        QCOMPARE(QString::fromStdString(w.dispatcher.calls[0].interfaceName), interfaceName);
        QCOMPARE(QString::fromStdString(w.dispatcher.calls[0].address), machineName);
        QCOMPARE(text(page, Page::kLanInterface), interfaceName);
        QCOMPARE(text(page, Page::kMachineName), machineName);
        // The up-down goes on from the pasted interface.
        step(page, Page::kLanInterfaceUpDown, 1, 1);
        // mid(5) drops the "TCPIP" prefix: TCPIP3 steps to TCPIP4, and TCPIP0 steps to TCPIP1.
        QCOMPARE(text(page, Page::kLanInterface),
                 "TCPIP" + QString::number(interfaceName.mid(5).toInt() + 1));
    }
}

void ManualPageTest::addressFieldsShowTheirWholeTextAsToolTip() {
    Wizard w;
    w.toManualPage(kCommUsb);
    QtWizardPage& page = w.sheet().manualDetect;
    const QString id = QStringLiteral("USB0::0x2A8D::0x1766::MY57001234::0::INSTR");
    QApplication::clipboard()->setText(id);
    page.control<QLineEdit>(Page::kUsbId)->paste();
    // Unlike the LAN field, the USB field does not split what is pasted into it.
    QCOMPARE(text(page, Page::kUsbId), id);  // kept whole: the USB field takes any name
    QCOMPARE(page.control(Page::kUsbId)->toolTip(), id);
    type(page, Page::kMachineName, "a-rather-long-machine-name.example.org");
    QCOMPARE(page.control(Page::kMachineName)->toolTip(),
             QStringLiteral("a-rather-long-machine-name.example.org"));
}

void ManualPageTest::resultLinesShowAsOneLine() {
    Wizard w;
    w.toManualPage(kCommGpib);
    // A dispatcher result that spans several lines.
    w.dispatcher.result =
        "-1073807339\nI/O library error:\nTimeout expired before operation "
        "completed.";
    w.scripted.messageBoxes.script(Answer::Yes);
    pressUpdate(w.sheet().manualDetect);
    // Each newline becomes a single blank.
    QCOMPARE(text(w.sheet().manualDetect, Page::kResults),
             QStringLiteral("-1073807339 I/O library error: Timeout expired before operation "
                            "completed."));
}

// A long outcome wraps inside the box and scrolls; the user can select it from the keyboard
// as well as with the mouse and copy it, to paste it into a report.
void ManualPageTest::theResultsBoxShowsTheWholeTextAndCopiesIt() {
    Wizard w;
    w.toManualPage(kCommGpib);
    QString longText;
    for (int i = 1; i <= 12; ++i)
        longText += QStringLiteral("Sentence %1 of a long outcome. ").arg(i);
    longText = longText.trimmed();
    w.dispatcher.result = longText.toStdString();
    w.sheet().show();
    // The window must be active for the keyboard shortcuts to reach the box and for its layout to
    // give the scroll bars their ranges.
    QVERIFY(QTest::qWaitForWindowActive(&w.sheet()));
    w.scripted.messageBoxes.script(Answer::Yes);
    pressUpdate(w.sheet().manualDetect);
    auto* box = w.sheet().manualDetect.control<QPlainTextEdit>(Page::kResults);
    QCOMPARE(box->toPlainText(), longText);
    QVERIFY(box->lineWrapMode() != QPlainTextEdit::NoWrap);
    // QTRY waits for the layout pass that sets the vertical range. A horizontal maximum of 0 shows
    // that the text wraps instead of running off to the side.
    QTRY_VERIFY(box->verticalScrollBar()->maximum() > 0);
    QCOMPARE(box->horizontalScrollBar()->maximum(), 0);
    QVERIFY(box->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QVERIFY(box->textInteractionFlags() & Qt::TextSelectableByMouse);
    box->setFocus(Qt::TabFocusReason);
    // Clearing the clipboard first keeps an earlier value from satisfying the final comparison.
    QApplication::clipboard()->clear();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), longText);
}

void ManualPageTest::changingFromLanToGpibLeavesNoLanField() {
    Wizard w;
    w.toManualPage(kCommLan);
    QtWizardPage& page = w.sheet().manualDetect;
    type(page, Page::kMachineName, "bench-7");
    w.sheet().pressBack();
    // The method is chosen on the detection page, so the test goes back to it to switch between
    // LAN and GPIB.
    auto* list = w.sheet().detection.control<QListWidget>(CDetection::kMethodList);
    list->setCurrentRow(0);  // GPIB
    w.sheet().pressNext();
    // The GPIB layout and label return, with no LAN control left showing.
    QCOMPARE(shownFields(page), (QList<int>{1049, 1013, 1016, 1044, 1014, 1017}));
    QCOMPARE(text(page, Page::kInterfaceLabel), QStringLiteral("Interface Name"));
    // The machine name is kept for a later return to LAN.
    w.sheet().pressBack();
    list->setCurrentRow(1);
    w.sheet().pressNext();
    QCOMPARE(text(page, Page::kMachineName), QStringLiteral("bench-7"));
}

void ManualPageTest::noMethodChosenKeepsTheTemplatesGpibFields() {
    Wizard w;
    // An unknown method name leaves commMethod at -1.
    w.toCommMethodPage("serial");
    QCOMPARE(w.job().commMethod, -1);
    w.sheet().pressNext();
    QtWizardPage& page = w.sheet().manualDetect;
    // The GPIB controls are shown, but the address label stays empty. Update still sends the GPIB
    // defaults GPIB0 and 5.
    QCOMPARE(shownFields(page), (QList<int>{1049, 1013, 1016, 1044, 1014, 1017}));
    QCOMPARE(text(page, Page::kAddressLabel), QString());
    w.scripted.messageBoxes.script(Answer::Yes);
    pressUpdate(page);
    QCOMPARE(w.dispatcher.calls.size(), size_t(1));
    QCOMPARE(w.dispatcher.calls[0].interfaceName, std::string("GPIB0"));
    QCOMPARE(w.dispatcher.calls[0].address, std::string("5"));
}

void ManualPageTest::revisitClearsTheResultsAndShowsTheFilesRevision() {
    Wizard w;
    w.toManualPage(kCommGpib);
    w.scripted.messageBoxes.script(Answer::No);
    pressUpdate(w.sheet().manualDetect);
    // Two pages back; the revision is changed directly in the job header before the test returns.
    w.sheet().pressBack();
    w.sheet().pressBack();
    w.job().header.imagerev = "B.03.00";
    w.sheet().pressNext();
    w.sheet().pressNext();
    // On re-entry the page clears the last outcome and reads the revision again from the header.
    QCOMPARE(text(w.sheet().manualDetect, Page::kResults), QString());
    QCOMPARE(text(w.sheet().manualDetect, Page::kUpdateToRevision), QStringLiteral("B.03.00"));
}

QTEST_MAIN(ManualPageTest)
#include "ui_manual_page_test.moc"
