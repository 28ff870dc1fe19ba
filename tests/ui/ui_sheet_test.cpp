// The wizard sheet: page order, posted wizard buttons, Cancel, Finish and Help.
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "WizardHarness.h"
#include "wizard/pages/WizardButtons.h"

using namespace kestrova::ui;
using kestrova::kCommGpib;
using kestrova::kCommLan;
using kestrova::kCommUsb;
using kestrova::platform::Answer;
using kestrova::ui::testing::Wizard;

namespace {

// The sheet buttons at one moment: whether Back, Next and Finish are enabled, and whether Next,
// Finish and Cancel are shown.
struct Buttons {
    bool back, next, nextShown, finish, finishShown, cancelShown;
};

// Reads Back from sheet button 3, Next from 4, Finish from 5 and Cancel from 2. Shown means not
// hidden, so the answer holds even while the sheet is off screen.
Buttons buttonsOf(QtPropSheet& sheet) {
    return {sheet.sheetButton(3)->isEnabled(), sheet.sheetButton(4)->isEnabled(),
            !sheet.sheetButton(4)->isHidden(), sheet.sheetButton(5)->isEnabled(),
            !sheet.sheetButton(5)->isHidden(), !sheet.sheetButton(2)->isHidden()};
}

}  // namespace

class SheetTest : public QObject {
    Q_OBJECT
  private slots:
    void startsOnTheSplashPageWithNextOnly();
    void buttonsChangeOnlyWhenThePostedRequestIsProcessed();
    void pagesInOrderWithTheirTitlesAndButtons();
    void cancelOnTheFirstThreePagesClosesWithoutAQuestion();
    void cancelOnTheLastPageIsRefusedWhileAnUpdateRuns();
    void finishAnsweredNoLeavesThePageAsItWas();
    void finishAnsweredYesCloses();
    void helpOnEveryPageOpensTheOneTopic();
    void helpRequestPath_data();
    void helpRequestPath();
    void helpTopicFileBesideTheProgram();
    void returnOnAFocusedButtonPressesThatButton_data();
    void returnOnAFocusedButtonPressesThatButton();
    void returnElsewherePressesTheDefaultButton();
    void hiddenButtonsKeepTheirSlots();
    void helpFoundBesideTheProgramThenInTheInstalledDataFolder();
};

void SheetTest::startsOnTheSplashPageWithNextOnly() {
    Wizard w;
    QCOMPARE(w.sheet().activeIndex(), 0);
    QCOMPARE(w.sheet().windowTitle(), QStringLiteral("Kestrova"));
    QCOMPARE(w.job().commMethod, -1);
    QVERIFY(w.job().idle);
    QVERIFY(w.job().filePath.empty());
    QCOMPARE(w.job().header.headerlength, 0);
    // The start page's button request is only posted; processPosted delivers it, and after that
    // the posted list holds just the Next request.
    w.processPosted();
    QCOMPARE(w.sheet().postedWizardButtons(), std::vector<int>{kWizNext});
    const Buttons b = buttonsOf(w.sheet());
    QVERIFY(!b.back);
    QVERIFY(b.next && b.nextShown);
    QVERIFY(!b.finishShown);
    QVERIFY(b.cancelShown);
}

void SheetTest::buttonsChangeOnlyWhenThePostedRequestIsProcessed() {
    Wizard w;
    w.processPosted();
    w.sheet().pressNext();
    // Posted, not sent: the file page's request waits in the queue.
    QCOMPARE(w.sheet().postedWizardButtons(), (std::vector<int>{2, 3}));
    // Only the start page's request has been applied. The file page's request is still queued, so
    // Back stays disabled until processPosted.
    QCOMPARE(w.sheet().appliedWizardButtons(), (std::vector<int>{2}));
    QVERIFY(!buttonsOf(w.sheet()).back);
    w.processPosted();
    QCOMPARE(w.sheet().appliedWizardButtons(), (std::vector<int>{2, 3}));
    QVERIFY(buttonsOf(w.sheet()).back);
}

void SheetTest::pagesInOrderWithTheirTitlesAndButtons() {
    Wizard w;
    w.toCommMethodPage("gpib,lan,usb");
    QCOMPARE(w.sheet().activeIndex(), 2);
    QCOMPARE(w.sheet().windowTitle(), QStringLiteral("Kestrova - Communication Method"));
    w.sheet().pressNext();
    QCOMPARE(w.sheet().windowTitle(), QStringLiteral("Kestrova - Instrument Detection and Update"));
    w.processPosted();
    Buttons b = buttonsOf(w.sheet());
    // On the last page Finish takes the place of Next, and Cancel is hidden.
    QVERIFY(b.back && b.finish && b.finishShown && !b.nextShown && !b.cancelShown);

    w.sheet().pressBack();  // page 3 brings Cancel back
    w.processPosted();
    b = buttonsOf(w.sheet());
    QVERIFY(b.cancelShown && b.back && b.next && b.nextShown && !b.finishShown);
    w.sheet().pressBack();
    QCOMPARE(w.sheet().windowTitle(), QStringLiteral("Kestrova - Firmware File Selection"));
    w.sheet().pressBack();
    QCOMPARE(w.sheet().activeIndex(), 0);
    w.sheet().pressBack();  // nothing before the first page
    QCOMPARE(w.sheet().activeIndex(), 0);
    // Seven entries, one for each page shown, starting with the first page; the final Back on the
    // first page posted nothing.
    QCOMPARE(w.sheet().postedWizardButtons(), (std::vector<int>{2, 3, 3, 5, 3, 3, 2}));
}

void SheetTest::cancelOnTheFirstThreePagesClosesWithoutAQuestion() {
    // Page 2 needs a communication method chosen to be reached, so the harness's helper is used;
    // the first two pages need only Next.
    for (int page = 0; page < 3; ++page) {
        Wizard w;
        if (page == 2) {
            w.toCommMethodPage("lan");
        } else {
            while (w.sheet().activeIndex() < page) w.sheet().pressNext();
        }
        w.sheet().show();
        // Sheet button 2 is Cancel. No box may appear, and the sheet closes as rejected.
        w.sheet().sheetButton(2)->click();
        QVERIFY(!w.sheet().isVisible());
        QCOMPARE(w.sheet().result(), int(QDialog::Rejected));
        QVERIFY(w.scripted.messageBoxes.shown.empty());
    }
}

void SheetTest::cancelOnTheLastPageIsRefusedWhileAnUpdateRuns() {
    Wizard w;
    w.toManualPage(kCommGpib);
    w.sheet().show();
    bool stillOpen = false;
    // during runs while the dispatcher carries out the update, that is, inside onUpdate, so both
    // close attempts happen while the update runs.
    w.dispatcher.during = [&](kestrova::UpdateJob&) {
        QtPropSheet& sheet = w.sheet();
        QTest::keyClick(&sheet, Qt::Key_Escape);  // Escape while the update pumps messages
        sheet.close();                            // and the window's close box
        stillOpen = sheet.isVisible();
    };
    // Yes answers the update's confirmation, so the update really runs and calls during.
    w.scripted.messageBoxes.script(Answer::Yes);
    w.pages().manualDetect.onUpdate();
    QVERIFY(stillOpen);
    QVERIFY(w.sheet().isVisible());
    // After the update the same request closes without a question.
    const size_t boxes = w.scripted.messageBoxes.shown.size();
    QTest::keyClick(&w.sheet(), Qt::Key_Escape);
    QVERIFY(!w.sheet().isVisible());
    QCOMPARE(w.scripted.messageBoxes.shown.size(), boxes);
}

void SheetTest::finishAnsweredNoLeavesThePageAsItWas() {
    Wizard w;
    w.toManualPage(kCommLan);
    w.sheet().show();
    w.processPosted();
    // A copy of the posted requests; answering No must not change them.
    const auto posted = w.sheet().postedWizardButtons();
    w.scripted.messageBoxes.script(Answer::No);
    // Button 5 is Finish. Its question belongs to the manual page, and a No leaves the sheet open
    // on page 3.
    w.sheet().sheetButton(5)->click();
    QVERIFY(w.sheet().isVisible());
    QCOMPARE(w.sheet().activeIndex(), 3);
    QCOMPARE(w.sheet().postedWizardButtons(), posted);
    const auto& box = w.scripted.messageBoxes.shown.back().request;
    QCOMPARE(box.text, std::string("Are you sure you want to close the utility?"));
    QCOMPARE(box.caption, std::string("Confirm Closing Utility"));
    QVERIFY(box.buttons == kestrova::platform::Buttons::YesNo);
    QVERIFY(box.icon == kestrova::platform::Icon::Question);
    QVERIFY(box.owner == kestrova::platform::Owner::ManualDetectPage);
}

void SheetTest::finishAnsweredYesCloses() {
    Wizard w;
    w.toManualPage(kCommUsb);
    w.sheet().show();
    w.processPosted();
    w.scripted.messageBoxes.script(Answer::Yes);
    w.sheet().sheetButton(5)->click();
    QVERIFY(!w.sheet().isVisible());
    QCOMPARE(w.sheet().result(), int(QDialog::Accepted));
}

void SheetTest::helpOnEveryPageOpensTheOneTopic() {
    // The program path given here sets the folder of the help request, as the expected topic
    // shows.
    Wizard w("/opt/kestrova/bin/kestrova");
    const std::string topic = "/opt/kestrova/bin/KestrovaHelp.chm::Kestrovahtml.htm";
    // Button 9 is Help on the first page; pressHelp asks on the next three pages, giving four
    // identical requests.
    w.sheet().sheetButton(9)->click();
    w.sheet().pressNext();
    w.sheet().pressHelp();
    w.toCommMethodPage("usb");
    w.sheet().pressHelp();
    w.sheet().pressNext();
    w.sheet().pressHelp();
    QCOMPARE(w.help.requests, std::vector<std::string>(4, topic));
    // Other help contexts do nothing.
    for (unsigned context : {0x20000u, 0x20085u, 0x20087u, 0x10081u}) {
        w.pages().winHelp(context, 0);
    }
    QCOMPARE(w.help.requests.size(), size_t(4));
}

void SheetTest::helpRequestPath_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("request");
    // helpRequestFor cuts the program path at its last slash and appends the help name. With no
    // slash, the whole program name is kept as the folder.
    QTest::newRow("folder") << "/usr/lib/kestrova/kestrova"
                            << "/usr/lib/kestrova/KestrovaHelp.chm::Kestrovahtml.htm";
    QTest::newRow("no slash") << "kestrova"
                              << "kestrova/KestrovaHelp.chm::Kestrovahtml.htm";
    // The first character is never taken as the cut.
    QTest::newRow("root") << "/kestrova"
                          << "/kestrova/KestrovaHelp.chm::Kestrovahtml.htm";
    // A path of more than 200 characters comes back in full, with no length limit cutting it.
    const QString deep = "/" + QString(200, 'd') + "/kestrova";
    QTest::newRow("long path kept whole")
        << deep << "/" + QString(200, 'd') + "/KestrovaHelp.chm::Kestrovahtml.htm";
}

void SheetTest::helpRequestPath() {
    QFETCH(QString, program);
    QFETCH(QString, request);
    QCOMPARE(QString::fromStdString(helpRequestFor(program.toStdString())), request);
}

void SheetTest::helpTopicFileBesideTheProgram() {
    // The .chm name loses its extension and becomes a folder, and the topic after :: is the file
    // inside it.
    QCOMPARE(helpTopicFile("/opt/k/KestrovaHelp.chm::Kestrovahtml.htm"),
             std::string("/opt/k/KestrovaHelp/Kestrovahtml.htm"));
}

void SheetTest::returnOnAFocusedButtonPressesThatButton_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("button");  // a control of the page, or a sheet button (< 10)
    QTest::addColumn<QString>("pressed");
    QTest::newRow("Update") << 3 << int(CManualDetect::kUpdate)
                            << "Are you sure you want to update the unit?";
    QTest::newRow("Browse") << 1 << int(CFileSelection::kBrowse) << "file dialog";
    QTest::newRow("Back") << 3 << 3 << "page 2";
    QTest::newRow("Help") << 3 << 9 << "help";
}

void SheetTest::returnOnAFocusedButtonPressesThatButton() {
    QFETCH(int, page);
    QFETCH(int, button);
    QFETCH(QString, pressed);
    Wizard w;
    if (page == 3) {
        w.toManualPage(kCommLan);
        w.sheet().manualDetect.control<QLineEdit>(CManualDetect::kMachineName)->setText("host");
    } else {
        w.sheet().pressNext();
    }
    w.sheet().show();
    QVERIFY(QTest::qWaitForWindowActive(&w.sheet()));
    w.processPosted();
    QWidget* target =
        button < 10 ? w.sheet().sheetButton(button) : w.sheet().page(page)->control(button);
    target->setFocus(Qt::TabFocusReason);
    // No answers any question, so the sheet stays open and on the same page.
    w.scripted.messageBoxes.script(Answer::No);
    QTest::keyClick(target, Qt::Key_Return);
    // Each kind of effect overwrites result in turn, so the last one seen wins: a box's text, a
    // file dialog request, a help request, then a page change.
    QString result;
    if (!w.boxTexts().empty()) result = QString::fromStdString(w.boxTexts().back());
    if (!w.files.requests.empty()) result = "file dialog";
    if (!w.help.requests.empty()) result = "help";
    if (w.sheet().activeIndex() != page)
        result = "page " + QString::number(w.sheet().activeIndex());
    QCOMPARE(result, pressed);
    QVERIFY(w.sheet().isVisible());
}

void SheetTest::returnElsewherePressesTheDefaultButton() {
    Wizard w;
    w.toManualPage(kCommLan);
    w.sheet().show();
    QVERIFY(QTest::qWaitForWindowActive(&w.sheet()));
    w.processPosted();
    auto* field = w.sheet().manualDetect.control<QLineEdit>(CManualDetect::kMachineName);
    field->setFocus(Qt::TabFocusReason);
    w.scripted.messageBoxes.script(Answer::No);
    QTest::keyClick(field, Qt::Key_Return);
    // The machine name field has no action of its own, so Return goes to the default button, which
    // asks the same question Finish does.
    QCOMPARE(w.boxTexts(), std::vector<std::string>{"Are you sure you want to close the utility?"});
}

// Windows do not move their buttons when one is hidden: a double click on Next of the
// communication method page must not land on Back of the next page.
void SheetTest::hiddenButtonsKeepTheirSlots() {
    Wizard w;
    w.toCommMethodPage("lan");
    w.sheet().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.sheet()));
    w.processPosted();
    QVERIFY(!w.sheet().sheetButton(2)->isHidden());
    QHash<int, QRect> onPage2;
    // Geometry of Back, Next and Help while Cancel is still shown.
    for (int id : {3, 4, 9}) onPage2[id] = w.sheet().sheetButton(id)->geometry();
    w.sheet().pressNext();
    w.processPosted();
    // processEvents lets the layout act on the newly hidden and shown buttons before their
    // geometry is read.
    QCoreApplication::processEvents();
    QVERIFY(w.sheet().sheetButton(2)->isHidden());
    QCOMPARE(w.sheet().sheetButton(3)->geometry(), onPage2[3]);
    QCOMPARE(w.sheet().sheetButton(5)->geometry(), onPage2[4]);  // Finish takes Next's place
    QCOMPARE(w.sheet().sheetButton(9)->geometry(), onPage2[9]);
}

// An installed tree keeps the help in share/kestrova/ beside bin/; a copy beside the program
// (build tree, portable folder) wins.
void SheetTest::helpFoundBesideTheProgramThenInTheInstalledDataFolder() {
    QTemporaryDir root;
    // bin/ and share/kestrova/ sit under one prefix, laid out like an installed tree.
    const std::filesystem::path prefix = root.path().toStdString();
    const std::filesystem::path beside = prefix / "bin/KestrovaHelp/Kestrovahtml.htm";
    const std::filesystem::path installed = prefix / "share/kestrova/KestrovaHelp/Kestrovahtml.htm";
    const auto create = [](const std::filesystem::path& file) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "<html></html>";
    };
    // Neither exists: the file beside the program is asked for, as the request names it.
    QCOMPARE(locateHelpFile(beside.string()), beside.string());
    create(installed);
    // With only the installed copy present, the lookup finds it under share/kestrova and returns
    // the path lexically normalised.
    QCOMPARE(locateHelpFile(beside.string()), installed.lexically_normal().string());
    create(beside);
    // With both copies present, the one beside the program wins.
    QCOMPARE(locateHelpFile(beside.string()), beside.string());
}

QTEST_MAIN(SheetTest)
#include "ui_sheet_test.moc"
