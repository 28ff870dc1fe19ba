// The communication method page: the methods a file supports, and the remembered choice.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "WizardHarness.h"
#include "wizard/pages/StringTable.h"
#include "wizard/pages/WizardButtons.h"

using namespace kestrova::ui;
using kestrova::ui::testing::Wizard;

namespace {

// Item texts in list order, as displayed.
QStringList items(QtWizardPage& page) {
    QStringList texts;
    auto* list = page.control<QListWidget>(CDetection::kMethodList);
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

// Text of the first selected item, or an empty string when nothing is selected.
QString selected(QtWizardPage& page) {
    auto* list = page.control<QListWidget>(CDetection::kMethodList);
    const auto chosen = list->selectedItems();
    return chosen.isEmpty() ? QString() : chosen.first()->text();
}

QString nameShown(QtWizardPage& page) {
    return page.control<QLabel>(CDetection::kMethodName)->text();
}

// Selects the item through the list's API rather than a mouse event. findItems(...).value(0) is
// null when no item has this text.
void click(QtWizardPage& page, const char* item) {
    auto* list = page.control<QListWidget>(CDetection::kMethodList);
    list->setCurrentItem(list->findItems(QString::fromLatin1(item), Qt::MatchExactly).value(0));
}

// Built during static initialisation, before any test runs, from string table entry 2.
const QString kHint = QString::fromStdString(loadString(2));

}  // namespace

class CommMethodPageTest : public QObject {
    Q_OBJECT
  private slots:
    void firstVisitOffersTheFilesMethods_data();
    void firstVisitOffersTheFilesMethods();
    void clickingAMethodChoosesIt();
    void theChoiceSurvivesAFileThatNoLongerSupportsIt();
    void revisitKeepsTheChoice();
    void theListHasTheKeyboardWhenThePageOpens_data();
    void theListHasTheKeyboardWhenThePageOpens();
};

// The columns are the file's supportedio text, the expected list items, the expected commMethod
// and the expected name label. In the click table USB is 0, LAN 1 and GPIB 2, and -1 means no
// method.
void CommMethodPageTest::firstVisitOffersTheFilesMethods_data() {
    QTest::addColumn<QString>("supportedio");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("name");
    // The list is always ordered GPIB, LAN, USB, and the first item is selected, so with all three
    // methods the method is 2.
    QTest::newRow("all three") << "gpib,lan,usb" << QStringList{"GPIB", "LAN", "USB"} << 2
                               << "GPIB";
    QTest::newRow("file order does not matter")
        << "usb,lan,gpib" << QStringList{"GPIB", "LAN", "USB"} << 2 << "GPIB";
    QTest::newRow("usb only") << "usb" << QStringList{"USB"} << 0 << "Universal Serial Bus";
    // Words separated by a space are found too; LAN comes first here, so the method is 1.
    QTest::newRow("lan and usb") << "lan usb" << QStringList{"LAN", "USB"} << 1
                                 << "Local Area Network";
    // With no known word the list is empty, the method is -1, and both the name and the hint are
    // blank.
    QTest::newRow("none") << "serial" << QStringList{} << -1 << "";
    QTest::newRow("empty") << "" << QStringList{} << -1 << "";
    // Words are found inside other words.
    QTest::newRow("substring") << "wlanx" << QStringList{"LAN"} << 1 << "Local Area Network";
}

void CommMethodPageTest::firstVisitOffersTheFilesMethods() {
    QFETCH(QString, supportedio);
    QFETCH(QStringList, items);
    QFETCH(int, method);
    QFETCH(QString, name);
    Wizard w;
    w.toCommMethodPage(supportedio.toStdString());
    QtWizardPage& page = w.sheet().detection;
    QCOMPARE(::items(page), items);
    // items.value(0) is an empty QString for an empty list, which matches selected() when nothing
    // is selected.
    QCOMPARE(selected(page), items.value(0));
    QCOMPARE(w.job().commMethod, method);
    QCOMPARE(nameShown(page), name);
    // The hint appears only when a method name is shown.
    QCOMPARE(page.control<QLabel>(CDetection::kHint)->text(), name.isEmpty() ? "" : kHint);
    // Next always goes on, even with no method.
    w.sheet().pressNext();
    // Index 3 is the page after the communication method page, reached here even when the method
    // is -1.
    QCOMPARE(w.sheet().activeIndex(), 3);
}

void CommMethodPageTest::clickingAMethodChoosesIt() {
    Wizard w;
    w.toCommMethodPage("gpib,lan,usb");
    QtWizardPage& page = w.sheet().detection;
    const struct {
        const char* item;
        int method;
        const char* name;
    } clicks[] = {
        {"USB", 0, "Universal Serial Bus"}, {"LAN", 1, "Local Area Network"}, {"GPIB", 2, "GPIB"}};
    for (const auto& c : clicks) {
        click(page, c.item);
        QCOMPARE(w.job().commMethod, c.method);
        QCOMPARE(nameShown(page), QString::fromLatin1(c.name));
    }
}

void CommMethodPageTest::theChoiceSurvivesAFileThatNoLongerSupportsIt() {
    Wizard w;
    w.toCommMethodPage("gpib,lan,usb");
    QtWizardPage& page = w.sheet().detection;
    click(page, "LAN");
    // Back returns to the file page, where the file's traits are swapped for a GPIB-only file
    // without reading anything.
    w.sheet().pressBack();
    // A new file that supports only GPIB.
    w.job().filePath = "/work/firmware/gpib-only.xs";
    w.job().header.supportedio = "gpib";
    w.sheet().pressNext();
    QCOMPARE(items(page), QStringList{"GPIB"});
    // LAN is no longer offered, so nothing is selected, yet the job keeps method 1 and the label
    // still names LAN.
    QCOMPARE(selected(page), QString());
    QCOMPARE(w.job().commMethod, 1);
    QCOMPARE(nameShown(page), QStringLiteral("Local Area Network"));
    click(page, "GPIB");
    // Clicking the only offered item replaces the remembered choice.
    QCOMPARE(w.job().commMethod, 2);
    QCOMPARE(nameShown(page), QStringLiteral("GPIB"));
}

void CommMethodPageTest::revisitKeepsTheChoice() {
    Wizard w;
    w.toCommMethodPage("gpib,lan,usb");
    QtWizardPage& page = w.sheet().detection;
    click(page, "USB");
    // Leaving for the next page and coming back must not reset the list to its first item.
    w.sheet().pressNext();
    w.sheet().pressBack();
    QCOMPARE(selected(page), QStringLiteral("USB"));
    QCOMPARE(w.job().commMethod, 0);
    QCOMPARE(nameShown(page), QStringLiteral("Universal Serial Bus"));
}

void CommMethodPageTest::theListHasTheKeyboardWhenThePageOpens_data() {
    QTest::addColumn<bool>("fromBack");
    QTest::newRow("Alt+N from the file page") << false;
    QTest::newRow("Alt+B from the last page") << true;
}

// Alt+N, Down, Return, the keys through the window as the desktop sends them: the list takes the
// arrow and Return goes on with Next; nothing may walk the sheet's buttons and press Cancel, which
// would close the wizard without a question.
void CommMethodPageTest::theListHasTheKeyboardWhenThePageOpens() {
    QFETCH(bool, fromBack);
    Wizard w;
    // From the splash page to the file page (index 1); the file's traits are then set directly
    // instead of through Browse.
    w.sheet().pressNext();
    w.job().filePath = "/work/firmware/chosen.xs";
    w.job().header.supportedio = "gpib,lan,usb";
    w.sheet().show();
    QVERIFY(QTest::qWaitForWindowActive(&w.sheet()));
    // Runs the button requests posted by the page change, so the key presses meet the buttons as
    // they would stand on screen.
    w.processPosted();
    if (fromBack) {
        // Two Nexts reach index 3, and Back then returns to index 2.
        w.sheet().pressNext();
        w.sheet().pressNext();
        w.processPosted();
        QCOMPARE(w.sheet().activeIndex(), 3);
        // As Alt+B does: the button takes the focus and is pressed. (The offscreen platform
        // has no mnemonics; the X11 test presses the keys themselves.)
        QTest::mouseClick(w.sheet().sheetButton(kSheetBack), Qt::LeftButton);
    } else {
        // Next from the file page (index 1) to the communication method page (index 2).
        QTest::mouseClick(w.sheet().sheetButton(kSheetNext), Qt::LeftButton);
    }
    QCOMPARE(w.sheet().activeIndex(), 2);
    auto* list = w.sheet().detection.control<QListWidget>(CDetection::kMethodList);
    QCOMPARE(QApplication::focusWidget(), list);
    QVERIFY(list->hasFocus());
    w.processPosted();
    // The key goes to the window, not the list. Down from the first item, GPIB, moves to LAN, so
    // the method becomes 1.
    QTest::keyClick(w.sheet().windowHandle(), Qt::Key_Down);
    QCOMPARE(selected(w.sheet().detection), QStringLiteral("LAN"));
    QCOMPARE(w.job().commMethod, 1);
    // Return must act as Next: the sheet stays visible and moves to index 3 instead of closing.
    QTest::keyClick(w.sheet().windowHandle(), Qt::Key_Return);
    QVERIFY(w.sheet().isVisible());
    QCOMPARE(w.sheet().activeIndex(), 3);
}

QTEST_MAIN(CommMethodPageTest)
#include "ui_comm_method_page_test.moc"
