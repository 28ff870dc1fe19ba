// The firmware file selection page: Browse, reading and checking, and the way on to Next.
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "WizardHarness.h"
#include "support/DamagedImages.h"
#include "wizard/pages/CommandLine.h"
#include "wizard/qt/QtFileDialog.h"

using namespace kestrova::ui;
using kestrova::ui::testing::Wizard;
namespace platform = kestrova::platform;

namespace {

// The file every test treats as a good one; the revision, description, models and update method
// that the tests expect all come from its header.
const std::string kSample = std::string(KESTROVA_SAMPLES) + "/tarvik-update.xs";
// Joins the UI fixture folder and a file name; the tests use it for the files the page must refuse
// and for the one that lists its models out of order.
std::string fixture(const char* name) {
    return std::string(KESTROVA_UI_FIXTURES) + "/" + name;
}

// A snapshot of the file page's four display controls as Qt strings, so that two wizards, or a
// wizard and an expectation, can be compared field by field.
struct Shown {
    QString path, revision, description;
    QStringList models;
};

// Fetches each control by its page id. Models are collected row by row, so a comparison against a
// QStringList also checks their order.
Shown shownOn(QtWizardPage& page) {
    Shown s;
    s.path = page.control<QLineEdit>(CFileSelection::kPath)->text();
    s.revision = page.control<QLineEdit>(CFileSelection::kRevision)->text();
    s.description = page.control<QPlainTextEdit>(CFileSelection::kDescription)->toPlainText();
    auto* list = page.control<QListWidget>(CFileSelection::kModels);
    for (int i = 0; i < list->count(); ++i) s.models << list->item(i)->text();
    return s;
}

// A single Next from the first page reaches the file page. The tests then read activeIndex 1 as
// "still on the file page" and 2 as "moved on".
void toFilePage(Wizard& w) {
    w.sheet().pressNext();
}

// The answer is queued before the click so that the dialog the click opens has one to give.
// std::nullopt plays a cancelled dialog, and a path plays a chosen file.
void browse(Wizard& w, std::optional<std::string> answer) {
    w.files.answers.push_back(std::move(answer));
    w.sheet().fileSelection.control<QPushButton>(CFileSelection::kBrowse)->click();
}

// Checks the job's path and header models as well as the visible controls, so a refused or
// cancelled file must leave nothing behind in either place.
bool pageIsEmpty(Wizard& w) {
    const Shown s = shownOn(w.sheet().fileSelection);
    return s.path.isEmpty() && s.revision.isEmpty() && s.description.isEmpty() &&
           s.models.isEmpty() && w.job().filePath.empty() && w.job().header.models.empty();
}

}  // namespace

// Each private slot runs as a Qt test function; a slot ending in _data supplies the rows for the
// slot of the same name without that suffix.
class FilePageTest : public QObject {
    Q_OBJECT
  private slots:
    void cancellingTheFirstDialogLeavesThePageEmptyAndNextAsks();
    void anAcceptedFileIsShownAndLetsTheWizardGoOn();
    void theDialogAsksForFirmwareFilesFromTheCurrentFolder();
    void modelsAreListedInFileOrder();
    void rejectedFilesLeaveNoTrace_data();
    void rejectedFilesLeaveNoTrace();
    void cancellingALaterDialogReadsThePreviousFileAgain();
    void aPreviousFileThatBecameInvalidEndsEmpty();
    void backKeepsAnAcceptedFileAndClearsAnythingElse();
    void browseStartsInTheFolderOfTheLastChosenFile();
    void aFileOnTheCommandLineOpensAsIfBrowsed_data();
    void aFileOnTheCommandLineOpensAsIfBrowsed();
    void theFileArgumentOfTheCommandLine_data();
    void theFileArgumentOfTheCommandLine();
};

void FilePageTest::cancellingTheFirstDialogLeavesThePageEmptyAndNextAsks() {
    Wizard w;
    toFilePage(w);
    browse(w, std::nullopt);
    QVERIFY(pageIsEmpty(w));
    w.sheet().pressNext();
    // Next is refused: the sheet stays on the file page and shows exactly one exclamation box
    // owned by that page.
    QCOMPARE(w.sheet().activeIndex(), 1);
    QCOMPARE(w.scripted.messageBoxes.shown.size(), size_t(1));
    const auto& box = w.scripted.messageBoxes.shown[0].request;
    QCOMPARE(box.text, std::string("Please select a file."));
    QCOMPARE(box.caption, std::string("Information Required"));
    QVERIFY(box.icon == platform::Icon::Exclamation);
    QVERIFY(box.buttons == platform::Buttons::Ok);
    QVERIFY(box.owner == platform::Owner::FileSelectionPage);
}

void FilePageTest::anAcceptedFileIsShownAndLetsTheWizardGoOn() {
    Wizard w;
    toFilePage(w);
    browse(w, kSample);
    QVERIFY(w.scripted.messageBoxes.shown.empty());
    const Shown s = shownOn(w.sheet().fileSelection);
    QCOMPARE(s.path, QString::fromStdString(kSample));
    QCOMPARE(s.revision, QStringLiteral("A.02.00"));
    // All fields come from the sample's header, and the accepted file sets both the job path and
    // the header's update method before Next may go on.
    QCOMPARE(s.description,
             QStringLiteral("Vantrel VX2040/VX2060 firmware A.02.00 (tarvik, updateimage)"));
    QCOMPARE(s.models, (QStringList{"VX2040", "VX2060"}));
    QCOMPARE(w.job().filePath, kSample);
    QCOMPARE(w.job().header.updatemethod, std::string("tarvik"));
    w.sheet().pressNext();
    QCOMPARE(w.sheet().activeIndex(), 2);
}

void FilePageTest::theDialogAsksForFirmwareFilesFromTheCurrentFolder() {
    Wizard w;
    toFilePage(w);
    browse(w, std::nullopt);
    QCOMPARE(w.files.requests.size(), size_t(1));
    const FileOpenRequest& r = w.files.requests[0];
    QCOMPARE(r.defaultExtension, std::string("xs"));
    // Each description and pattern pair of the pipe form becomes one Qt filter entry; the entries
    // are joined by ";;" and the empty pairs at the end are dropped.
    QCOMPARE(r.filter, std::string("Firmware files (*.xs) | *.xs| All files (*.*) | *.*||"));
    QCOMPARE(qtNameFilters(r.filter), std::string("Firmware files (*.xs);;All files (*.*)"));
    // No file has been chosen yet, so the dialog opens in this folder.
    QCOMPARE(r.initialFolder, std::string("/work/firmware"));
    QVERIFY(r.fileMustExist && r.hideReadOnly);
    QVERIFY(w.files.owners[0] == platform::Owner::FileSelectionPage);
    // The owner enum must resolve to the file page widget itself, so the dialog is parented to the
    // page and not to the sheet.
    QCOMPARE(w.sheet().ownerWindow(w.files.owners[0]),
             static_cast<QWidget*>(&w.sheet().fileSelection));
}

void FilePageTest::modelsAreListedInFileOrder() {
    Wizard w;
    toFilePage(w);
    browse(w, fixture("models-out-of-order.xs"));
    // The models come out in the file's own order, not sorted: VX2060 comes before VX2040, and
    // AB100 comes last.
    QCOMPARE(shownOn(w.sheet().fileSelection).models, (QStringList{"VX2060", "VX2040", "AB100"}));
}

void FilePageTest::rejectedFilesLeaveNoTrace_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    // The expected texts are compared exactly, including the two blanks after each full stop.
    QTest::newRow("needs a newer program")
        << QString::fromStdString(fixture("needs-newer-utility.xs"))
        << "The Utility is not compatible with this firmware Revision file.  Please obtain a "
           "new copy of this Utility.";
    const QString text = QString::fromStdString(fixture("not-a-firmware-file.xs"));
    QTest::newRow("not a firmware file")
        << text
        << "The file, \"" + text +
               "\", is not a valid firmware update file.  Please select another file.";
    QTest::newRow("missing") << "/nonexistent/gone.xs"
                             << "Cannot open the firmware file \"/nonexistent/gone.xs\".";
    // A damaged image: the message names the line of the file and the fault.
    for (const auto& damaged : kestrova::testing::kDamagedImages) {
        // Damaged images live in the firmware fixture folder, not the UI one.
        const QString path = QString(KESTROVA_FIRMWARE_FIXTURES) + "/" + damaged.file;
        QTest::newRow(damaged.file)
            << path
            << "The firmware image in the file, \"" + path + "\", is damaged at line " +
                   QString::number(damaged.line) + ": " + damaged.fault +
                   ".  Please select another file.";
    }
}

void FilePageTest::rejectedFilesLeaveNoTrace() {
    QFETCH(QString, file);
    QFETCH(QString, message);
    Wizard w;
    toFilePage(w);
    // Accepting the sample first makes the test prove that a refusal clears an accepted file, and
    // not just that an empty page stays empty.
    browse(w, kSample);
    QVERIFY(w.pages().fileSelection.fileAccepted());
    browse(w, file.toStdString());
    // Exactly one box: the refusal shows its own error and nothing else.
    QCOMPARE(w.boxTexts(), std::vector<std::string>{message.toStdString()});
    QCOMPARE(QString::fromStdString(w.scripted.messageBoxes.shown[0].request.caption),
             QStringLiteral("Error"));
    QVERIFY(pageIsEmpty(w));
    w.sheet().pressNext();
    QCOMPARE(w.sheet().activeIndex(), 1);
    // The last box is the Next prompt; the refusal's error box is still the first.
    QCOMPARE(w.boxTexts().back(), std::string("Please select a file."));
}

void FilePageTest::cancellingALaterDialogReadsThePreviousFileAgain() {
    Wizard w;
    toFilePage(w);
    browse(w, fixture("models-out-of-order.xs"));
    browse(w, std::nullopt);
    QVERIFY(w.scripted.messageBoxes.shown.empty());
    QCOMPARE(shownOn(w.sheet().fileSelection).models, (QStringList{"VX2060", "VX2040", "AB100"}));
    QCOMPARE(w.job().filePath, fixture("models-out-of-order.xs"));
    // Had the header been appended to instead of rebuilt, the list would now hold 6 models.
    QCOMPARE(w.job().header.models.size(), size_t(3));  // read anew, not appended
}

void FilePageTest::aPreviousFileThatBecameInvalidEndsEmpty() {
    QTemporaryDir dir;
    const QString path = dir.filePath("changing.xs");
    // Works on a temporary copy so that the sample itself is never overwritten.
    QVERIFY(QFile::copy(QString::fromStdString(kSample), path));
    Wizard w;
    toFilePage(w);
    browse(w, path.toStdString());
    QVERIFY(w.pages().fileSelection.fileAccepted());
    QFile file(path);
    // Truncates the accepted file and writes a single line of junk, so rereading it must now fail.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("garbage\n");
    file.close();
    // Cancelling rereads the previous file. It is now invalid, so one error box appears, the page
    // ends empty, and the file no longer counts as accepted.
    browse(w, std::nullopt);
    QCOMPARE(w.scripted.messageBoxes.shown.size(), size_t(1));
    QVERIFY(pageIsEmpty(w));
    QVERIFY(!w.pages().fileSelection.fileAccepted());
}

void FilePageTest::backKeepsAnAcceptedFileAndClearsAnythingElse() {
    Wizard w;
    toFilePage(w);
    browse(w, kSample);
    w.sheet().pressNext();
    w.sheet().pressBack();
    QCOMPARE(shownOn(w.sheet().fileSelection).path, QString::fromStdString(kSample));
    QCOMPARE(w.job().filePath, kSample);

    // A separate wizard whose only file was refused: after Back and Next it must return to an
    // empty page.
    Wizard fresh;
    toFilePage(fresh);
    browse(fresh, fixture("needs-newer-utility.xs"));
    fresh.sheet().pressBack();
    fresh.sheet().pressNext();
    QVERIFY(pageIsEmpty(fresh));
}

// The starting folder follows the last file chosen, even a refused one, and a cancel does not
// change it. Request 1 follows the refused fixture, request 2 follows the cancel and so still
// points at the fixtures, and request 3 follows the sample.
void FilePageTest::browseStartsInTheFolderOfTheLastChosenFile() {
    Wizard w;
    toFilePage(w);
    browse(w, fixture("not-a-firmware-file.xs"));  // refused, but chosen
    browse(w, std::nullopt);
    browse(w, kSample);
    browse(w, kSample);
    QCOMPARE(w.files.requests.size(), size_t(4));
    QCOMPARE(w.files.requests[0].initialFolder, std::string("/work/firmware"));
    QCOMPARE(w.files.requests[1].initialFolder, std::string(KESTROVA_UI_FIXTURES));
    QCOMPARE(w.files.requests[2].initialFolder, std::string(KESTROVA_UI_FIXTURES));
    QCOMPARE(w.files.requests[3].initialFolder, std::string(KESTROVA_SAMPLES));
}

void FilePageTest::aFileOnTheCommandLineOpensAsIfBrowsed_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("accepted") << QString::fromStdString(kSample);
    // A refused file and one that does not exist must each behave exactly as they would through
    // Browse.
    QTest::newRow("refused") << QString::fromStdString(fixture("needs-newer-utility.xs"));
    QTest::newRow("missing") << QString::fromStdString(fixture("missing.xs"));
}

void FilePageTest::aFileOnTheCommandLineOpensAsIfBrowsed() {
    QFETCH(QString, file);
    // A reference wizard that reached the same file through the dialog; every observable result is
    // compared against it.
    Wizard browsed;
    toFilePage(browsed);
    browse(browsed, file.toStdString());

    Wizard w;
    w.pages().openFileAtStart(file.toStdString());
    // Opening a file at start lands on the file page and shows the same boxes, the same fields and
    // the same acceptance as browsing would.
    QCOMPARE(w.sheet().activeIndex(), 1);
    QCOMPARE(w.boxTexts(), browsed.boxTexts());
    const Shown s = shownOn(w.sheet().fileSelection);
    const Shown b = shownOn(browsed.sheet().fileSelection);
    QCOMPARE(s.path, b.path);
    QCOMPARE(s.models, b.models);
    QCOMPARE(s.revision, b.revision);
    QCOMPARE(s.description, b.description);
    QCOMPARE(w.job().filePath, browsed.job().filePath);
    QCOMPARE(w.pages().fileSelection.fileAccepted(), browsed.pages().fileSelection.fileAccepted());
    // No dialog was opened: the file came from the start-up call, not from Browse.
    QVERIFY(w.files.requests.empty());
    // Browse then starts in that file's folder.
    browse(w, std::nullopt);
    // The folder comes from the given file's path even when the file is missing or was refused.
    QCOMPARE(QString::fromStdString(w.files.requests[0].initialFolder),
             QFileInfo(file).absolutePath());
}

void FilePageTest::theFileArgumentOfTheCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::newRow("none") << QStringList{} << "";
    QTest::newRow("only the switch") << QStringList{"/b"} << "";
    // The working folder passed in is "/home/eng". A relative path is joined to it; for example
    // "../x.xs" becomes "/home/x.xs" once the ".." is resolved.
    QTest::newRow("relative") << QStringList{"fw/new.xs"} << "/home/eng/fw/new.xs";
    // The switch is matched regardless of case, and a path containing a blank is kept whole.
    QTest::newRow("after the switch") << QStringList{"/B", "/data/a b.xs"} << "/data/a b.xs";
    QTest::newRow("before the switch") << QStringList{"../x.xs", "/b"} << "/home/x.xs";
    // Only the first file argument counts; "two.xs" is ignored.
    QTest::newRow("first of two") << QStringList{"one.xs", "two.xs"} << "/home/eng/one.xs";
}

void FilePageTest::theFileArgumentOfTheCommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    std::vector<std::string> words;
    for (const QString& argument : arguments) words.push_back(argument.toStdString());
    // The second argument is the folder that relative paths are resolved against.
    QCOMPARE(QString::fromStdString(firmwareFileArgument(words, "/home/eng")), file);
}

QTEST_MAIN(FilePageTest)
#include "ui_file_page_test.moc"
