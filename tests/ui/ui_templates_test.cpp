// The dialog templates as data, the widgets the builder makes from them, and the string table.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <set>

#include "wizard/pages/DialogTemplate.h"
#include "wizard/pages/StringTable.h"
#include "wizard/qt/DialogBuilder.h"
#include "wizard/qt/SingleLineLabel.h"
#include "wizard/qt/UpDownControl.h"

using namespace kestrova::ui;

// Each private slot is run by QtTest as one test, and a slot whose name ends in _data supplies the
// rows for the slot of the same name without that suffix.
class TemplatesTest : public QObject {
    Q_OBJECT
  private slots:
    void dialogUnitsConvertWithTheFontsBaseUnits();
    void builtControlsFollowEveryTemplate();
    void controlsThatShareAPlaceStartWithOneShown_data();
    void controlsThatShareAPlaceStartWithOneShown();
    void upDownControlsTakeThePrecedingEditAsBuddy();
    void captionsAndSizes();
    void stringTable();
    void singleLineStaticsNeverWrapAwayTheirWords_data();
    void singleLineStaticsNeverWrapAwayTheirWords();
};

void TemplatesTest::dialogUnitsConvertWithTheFontsBaseUnits() {
    // The base units of the classic 8-point dialog font: 6 x 13 pixels.
    const DialogBaseUnits units{6, 13};
    // The expected values match width times the base x over 4 and height times the base y over 8,
    // rounded: 285*6/4 = 427.5 gives 428 and 119*13/8 = 193.375 gives 193.
    QCOMPARE(units.toPixels(285, 119), QSize(428, 193));
    // Size is converted on its own, not as right minus left: 74*6/4 = 111 and 28*13/8 = 45.5 gives
    // 46, while 33*13/8 = 53.625 gives 54.
    QCOMPARE(units.toPixels(152, 33, 74, 28), QRect(228, 54, 111, 46));
    // Rounded to the nearest pixel, as the platform's conversion does.
    QCOMPARE(units.toPixels(1, 1, 3, 5), QRect(2, 2, 5, 8));

    // A larger font gives a proportionally larger dialog.
    QFont small = dialogFont(*findDialogTemplate(kDialogSplash));
    QFont large = small;
    // Doubling the point size must raise both base units, so any dialog laid out with them grows
    // in both directions.
    large.setPointSize(small.pointSize() * 2);
    QVERIFY(DialogBaseUnits::of(large).x > DialogBaseUnits::of(small).x);
    QVERIFY(DialogBaseUnits::of(large).y > DialogBaseUnits::of(small).y);
}

// Builds each of the five dialogs on a bare widget; the window's size must equal the template size
// converted with the window's own font, so the builder both applies the font and sizes the window.
void TemplatesTest::builtControlsFollowEveryTemplate() {
    for (int id : {kDialogCommMethod, kDialogFileSelection, kDialogManualDetect,
                   kDialogTransferProgress, kDialogSplash}) {
        const DialogTemplate* dialog = findDialogTemplate(id);
        QVERIFY(dialog);
        QWidget window;
        const DialogControls controls = buildDialog(*dialog, &window);
        const DialogBaseUnits units = DialogBaseUnits::of(window.font());
        QCOMPARE(window.size(), units.toPixels(dialog->width, dialog->height));

        std::set<int> ids;
        for (const ControlTemplate& c : dialog->controls) {
            // Controls with id 0 are skipped: they can't be looked up, and several may share that
            // id.
            if (c.id == 0) continue;
            // insert reports false in second for an id already in the set, so a repeated nonzero
            // id fails the test.
            QVERIFY2(ids.insert(c.id).second, "control ids are unique within a dialog");
            QWidget* widget = controls.find(c.id);
            QVERIFY(widget);
            // isVisibleTo compares against the window, which is never shown, so this checks only
            // the visibility the builder set.
            QCOMPARE(widget->isVisibleTo(&window), c.visible);
            const QRect expected = units.toPixels(c.x, c.y, c.width, c.height);
            QCOMPARE(widget->pos(), expected.topLeft());
            // Drop-down lists and icons are checked for position only; their built size is allowed
            // to differ from the template.
            if (c.kind != ControlKind::DropDownList && c.kind != ControlKind::Icon) {
                QCOMPARE(widget->size(), expected.size());
            }
        }
    }
}

void TemplatesTest::controlsThatShareAPlaceStartWithOneShown_data() {
    QTest::addColumn<int>("dialog");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("text");
    // Page 131: the GPIB fields are the template's; LAN and USB fields start hidden.
    QTest::newRow("gpib interface") << kDialogManualDetect << 1013 << true << "";
    QTest::newRow("gpib interface up-down") << kDialogManualDetect << 1016 << false << "";
    QTest::newRow("lan interface") << kDialogManualDetect << 1032 << false << "";
    QTest::newRow("address label") << kDialogManualDetect << 1044 << true << "GPIB Address";
    QTest::newRow("instr suffix") << kDialogManualDetect << 1051 << false << "::INSTR";
    QTest::newRow("usb id") << kDialogManualDetect << 1036 << false << "";
    QTest::newRow("machine name") << kDialogManualDetect << 1052 << false << "";
    QTest::newRow("update") << kDialogManualDetect << 1002 << true << "U&pdate";
    // Dialog 133: only the status text and Cancel are shown when created.
    QTest::newRow("bar") << kDialogTransferProgress << 1020 << false << "";
    QTest::newRow("please wait") << kDialogTransferProgress << 1021 << false << "Please Wait . . .";
    QTest::newRow("cancel") << kDialogTransferProgress << 1004 << true << "&Cancel";
    QTest::newRow("updating") << kDialogTransferProgress << 1039 << false
                              << "Updating Firmware . . .";
    QTest::newRow("preparing")
        << kDialogTransferProgress << 1040 << false
        << "Preparing the instrument for update.   This may take a few minutes . . .";
    QTest::newRow("verifying")
        << kDialogTransferProgress << 1050 << false
        << "Verifying the firmware update was successful.  Please wait . . .";
    QTest::newRow("browse") << kDialogFileSelection << 1008 << true << "Browse";
}

void TemplatesTest::controlsThatShareAPlaceStartWithOneShown() {
    QFETCH(int, dialog);
    QFETCH(int, id);
    QFETCH(bool, visible);
    QFETCH(QString, text);
    QWidget window;
    const DialogControls controls = buildDialog(*findDialogTemplate(dialog), &window);
    QWidget* widget = controls.find(id);
    QVERIFY(widget);
    QCOMPARE(widget->isVisibleTo(&window), visible);
    // Only labels and buttons have their text compared; for edits and up-down rows the text column
    // is empty and unused.
    if (auto* label = qobject_cast<QLabel*>(widget)) QCOMPARE(label->text(), text);
    if (auto* button = qobject_cast<QPushButton*>(widget)) QCOMPARE(button->text(), text);
}

void TemplatesTest::upDownControlsTakeThePrecedingEditAsBuddy() {
    QWidget window;
    const DialogControls c = buildDialog(*findDialogTemplate(kDialogManualDetect), &window);
    // Each up-down control's buddy is the line edit built just before it in the template, one pair
    // for each of the three interfaces.
    QCOMPARE(c.get<UpDownControl>(1016)->buddy(), c.get<QLineEdit>(1013));
    QCOMPARE(c.get<UpDownControl>(1047)->buddy(), c.get<QLineEdit>(1032));
    QCOMPARE(c.get<UpDownControl>(1017)->buddy(), c.get<QLineEdit>(1014));
    // The GPIB address field is read-only, while the LAN machine-name field 1052 accepts typing.
    QVERIFY(c.get<QLineEdit>(1013)->isReadOnly());
    QVERIFY(!c.get<QLineEdit>(1052)->isReadOnly());
    auto* library = c.get<QComboBox>(1012);
    // The library list holds exactly one entry.
    QCOMPARE(library->count(), 1);
    QCOMPARE(library->itemText(0), QStringLiteral("VISA"));
}

void TemplatesTest::captionsAndSizes() {
    struct Expected {
        int id;
        const char* caption;
        int width, height;
    };
    const Expected expected[] = {
        {129, "Kestrova - Communication Method", 285, 119},
        {130, "Kestrova - Firmware File Selection", 280, 174},
        {131, "Kestrova - Instrument Detection and Update", 243, 175},
        {133, "File Transfer In Progress", 171, 42},
        {134, "Kestrova", 248, 102},
    };
    for (const Expected& e : expected) {
        const DialogTemplate* dialog = findDialogTemplate(e.id);
        QVERIFY(dialog);
        // Captions are compared as Latin-1, so the template text must be plain ASCII for the
        // comparison to hold.
        QCOMPARE(QString::fromStdString(dialog->caption), QString::fromLatin1(e.caption));
        QCOMPARE(dialog->width, e.width);
        QCOMPARE(dialog->height, e.height);
        QCOMPARE(QString::fromStdString(dialog->fontFamily), QStringLiteral("MS Sans Serif"));
        QCOMPARE(dialog->fontPointSize, 8);
    }
    // Id 132 lies between existing templates yet has none, and the lookup returns null rather than
    // a neighbour.
    QVERIFY(!findDialogTemplate(132));
}

void TemplatesTest::stringTable() {
    const std::string hint =
        "After selecting the communication method, click the next button below.";
    QCOMPARE(loadString(1), std::string("GPIB"));
    QCOMPARE(loadString(3), std::string("Local Area Network"));
    QCOMPARE(loadString(5), std::string("Universal Serial Bus"));
    // Strings 2, 4 and 6 are the same hint, one after each interface name.
    for (int id : {2, 4, 6}) QCOMPARE(loadString(id), hint);
    QCOMPARE(loadString(12), std::string("The firmware update is canceled"));
    QCOMPARE(loadString(14), std::string("The firmware update was successful."));
    // Ids with no string, including 0, give an empty string rather than an error.
    for (int id : {0, 8, 11, 17}) QVERIFY(loadString(id).empty());
}

void TemplatesTest::singleLineStaticsNeverWrapAwayTheirWords_data() {
    QTest::addColumn<QString>("styleSheet");
    // The empty style sheet row is the template font alone; the other two rows enlarge fonts past
    // what the template sizes were made for.
    QTest::newRow("template font") << QString();
    QTest::newRow("style sheet, larger labels") << "QLabel { font-size: 15pt; }";
    QTest::newRow("style sheet, larger everything") << "* { font-size: 13pt; }";
}

// "File Name:" in a larger font must not become "File" with "Name:" on a second line that the
// control cannot show: one line, cut with "…" at most, and tall enough for the letters.
void TemplatesTest::singleLineStaticsNeverWrapAwayTheirWords() {
    QFETCH(QString, styleSheet);
    qApp->setStyleSheet(styleSheet);
    // The guard clears the application-wide style sheet even when a QVERIFY returns early, so
    // later rows and tests start without it.
    const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    for (int id : {kDialogCommMethod, kDialogFileSelection, kDialogManualDetect,
                   kDialogTransferProgress, kDialogSplash}) {
        const DialogTemplate* dialog = findDialogTemplate(id);
        QWidget window;
        buildDialog(*dialog, &window);
        window.show();
        // The window is shown and exposed so style sheets and fonts are applied and label geometry
        // is final before it is measured.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Only direct children are taken, in creation order; the loop below relies on the builder
        // creating one QLabel for each Static or Icon control, in template order.
        const auto labels = window.findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        int index = 0;
        for (const ControlTemplate& c : dialog->controls) {
            if (c.kind != ControlKind::Static && c.kind != ControlKind::Icon) continue;
            // value returns null past the end of the list, which the next check turns into a
            // failure instead of a crash.
            QLabel* label = labels.value(index++);
            QVERIFY(label);
            // Only statics shorter than 16 dialog units and with text are held to a single line;
            // taller ones may wrap.
            if (c.kind != ControlKind::Static || c.height >= 16 || c.text.empty()) continue;
            const QString text = QString::fromStdString(c.text);
            QCOMPARE(label->text(), text);
            QVERIFY2(!label->wordWrap(), qPrintable(text));
            // The contents rectangle must hold at least one full line of the label's font, so
            // enlarged letters are not clipped vertically.
            QVERIFY2(label->contentsRect().height() >= label->fontMetrics().height(),
                     qPrintable(text));
            auto* single = dynamic_cast<SingleLineLabel*>(label);
            QVERIFY2(single, qPrintable(text));
            const QString shown = single->shownText();
            if (styleSheet.isEmpty()) {
                QCOMPARE(shown, text);  // the template's font fits every text
            } else {
                // With a larger font the shown text may be the full text, or a leading part of it
                // followed by an ellipsis; chopped(1) drops the ellipsis before the prefix check.
                QVERIFY2(shown == text ||
                             (shown.endsWith(QChar(0x2026)) && text.startsWith(shown.chopped(1))),
                         qPrintable(text + " shown as " + shown));
            }
        }
    }
}

QTEST_MAIN(TemplatesTest)
#include "ui_templates_test.moc"
