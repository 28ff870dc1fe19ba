/*
 * Lets the user name an instrument connection by hand and start a firmware update on it. On
 * activation the page lays out the fields for the job's communication method and loads its members
 * into them. Update disables the inputs under a busy guard, saves the controls into the members,
 * checks and confirms, then hands an interface name and address to the dispatcher and shows its
 * result text. The job's idle flag is false only while the dispatcher runs, and it decides whether
 * a cancel is let through.
 */
#include "ui/CManualDetect.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/BusyInputGuard.h"
#include "ui/CMyPropSheet.h"
#include "ui/DialogTemplate.h"
#include "ui/ResourceName.h"
#include "ui/StringTable.h"
#include "ui/UpDownControl.h"
#include "ui/UpdateDispatcher.h"
#include "ui/WizardButtons.h"

namespace kestrova::ui {
namespace {

// The library kind runAttempt hands to the dispatcher; no other kind is ever passed.
constexpr int kLibraryVisa = 1;

// Shows a message box owned by this page through the platform's message boxes and returns the
// user's answer.
platform::Answer ask(CMyPropSheet& sheet, const char* text, const char* caption,
                     platform::Buttons buttons, platform::Icon icon) {
    platform::MessageBoxRequest box;
    box.text = text;
    box.caption = caption;
    box.buttons = buttons;
    box.icon = icon;
    box.owner = platform::Owner::ManualDetectPage;
    return sheet.services().platform.messageBoxes->show(box);
}

// The number in an interface name, read as "%*[^0123456789]%d" reads it.
bool interfaceNumber(const QString& text, int& number) {
    // The leading skip needs at least one non-digit, so "GPIB12" gives 12, while "12", an empty
    // text or a text with no digit after its prefix give false.
    return std::sscanf(text.toStdString().c_str(), "%*[^0123456789]%d", &number) == 1;
}

}  // namespace

CManualDetect::CManualDetect(CMyPropSheet& sheet) : CWizardPage(sheet, kDialogManualDetect) {}

void CManualDetect::connectControls() {
    // A choice from the list lays the fields out again for the job's method.
    connect(control<QComboBox>(kLibrary), &QComboBox::activated, this,
            [this] { applyLibraryLayout(); });
    connect(control<QPushButton>(kUpdate), &QPushButton::clicked, this, [this] { onUpdate(); });
    // The stepper's callback returns stepInterface's result, which is false when the step would
    // leave the range; the text and member then stay unchanged.
    control<UpDownControl>(kGpibInterfaceUpDown)->deltaPos = [this](int, int delta) {
        return stepInterface(control<UpDownControl>(kGpibInterfaceUpDown), delta, "GPIB",
                             gpibInterface_, kGpibInterface);
    };
    control<UpDownControl>(kLanInterfaceUpDown)->deltaPos = [this](int, int delta) {
        return stepInterface(control<UpDownControl>(kLanInterfaceUpDown), delta, "TCPIP",
                             lanInterface_, kLanInterface);
    };
    // The free-text address fields are narrower than many names: the tool tip shows it all.
    for (int id : {kMachineName, kUsbId}) {
        auto* edit = control<QLineEdit>(id);
        connect(edit, &QLineEdit::textChanged, edit,
                [edit](const QString& text) { edit->setToolTip(text); });
    }
    // Split as soon as the name is complete, so that typing it out does not split it early.
    connect(control<QLineEdit>(kMachineName), &QLineEdit::textEdited, this,
            [this](const QString& text) {
                // The text is trimmed and compared without case, so "tcpip0::host::instr " with a
                // trailing space also splits.
                if (text.trimmed().endsWith(QStringLiteral("::INSTR"), Qt::CaseInsensitive)) {
                    acceptLanResource(text);
                }
            });
}

// A whole LAN resource name typed or pasted into the machine-name field goes into the
// page's fields: its interface into the LAN interface, the rest into the machine name. Update
// splits what is left in the field, "::INSTR" or not.
void CManualDetect::acceptLanResource(const QString& text) {
    auto* upDown = control<UpDownControl>(kLanInterfaceUpDown);
    // The split is given the top of the LAN range. A missing result, or one below the bottom of
    // the range, leaves every field as it was.
    const auto parts = splitLanResource(text.toStdString(), upDown->high());
    if (!parts || parts->interfaceNumber < upDown->low()) return;
    upDown->setPosition(parts->interfaceNumber);
    // Position, member and edit change together, so the stepper and Update both start from the
    // same number: interface 3 gives "TCPIP3".
    lanInterface_ = QStringLiteral("TCPIP") + QString::number(parts->interfaceNumber);
    control<QLineEdit>(kLanInterface)->setText(lanInterface_);
    control<QLineEdit>(kMachineName)->setText(QString::fromStdString(parts->machineName));
}

// Save reads the controls into the members, and load writes the members into the controls. The
// library is kept by its text and restored to the first entry starting with that text; with no
// match the combo stays as it is.
void CManualDetect::doDataExchange(bool save) {
    auto* library = control<QComboBox>(kLibrary);
    auto* address = control<QLineEdit>(kGpibAddress);
    if (save) {
        library_ = library->currentText();
        // Text that is not a number saves as 0.
        gpibAddress_ = address->text().toInt();
    } else {
        const int index = library->findText(library_, Qt::MatchStartsWith);
        if (index >= 0) library->setCurrentIndex(index);
        address->setText(QString::number(gpibAddress_));
    }
    exchangeText(save, kGpibInterface, gpibInterface_);
    exchangeText(save, kLanInterface, lanInterface_);
    exchangeText(save, kMachineName, machineName_);
    exchangeText(save, kUsbId, usbId_);
    exchangeText(save, kPrompt, prompt_);
    exchangeText(save, kAddressLabel, addressLabel_);
    exchangeText(save, kUpdateToRevision, updateToRevision_);
    exchangeText(save, kResults, results_);
}

bool CManualDetect::onInitDialog() {
    CWizardPage::onInitDialog();
    control<QComboBox>(kLibrary)->setCurrentIndex(0);
    applyLibraryLayout();
    // The ranges are GPIB address 0 to 30, GPIB interface 0 to 99 and LAN interface 0 to 25;
    // stepInterface and acceptLanResource check against them.
    control<UpDownControl>(kGpibAddressUpDown)->setRange(0, 30);
    control<UpDownControl>(kGpibInterfaceUpDown)->setRange(0, 99);
    control<UpDownControl>(kLanInterfaceUpDown)->setRange(0, 25);
    int number = 0;
    // The stepper starts at the number in the saved interface text, so "GPIB2" gives 2. Text
    // without a number leaves the stepper where it was.
    if (interfaceNumber(gpibInterface_, number)) {
        control<UpDownControl>(kGpibInterfaceUpDown)->setPosition(number & 0xFFFF);
    }
    return true;
}

// Starts with the GPIB interface hidden and Update shown. USB and LAN then set the prompt member
// and its label together, and USB also hides the interface label. Any other method shows the GPIB
// interface and its stepper again.
void CManualDetect::applyLibraryLayout() {
    control(kGpibInterface)->hide();
    control(kGpibInterfaceUpDown)->hide();
    control(kUpdate)->show();
    switch (sheet().job().commMethod) {
        case kCommUsb:
            prompt_ = QStringLiteral("Enter USB Id or alias");
            control<QLabel>(kPrompt)->setText(prompt_);
            control(kInterfaceLabel)->hide();
            break;
        case kCommLan:
            prompt_ = QStringLiteral("Enter Machine Name/IP");
            control<QLabel>(kPrompt)->setText(prompt_);
            break;
        default:
            control(kGpibInterface)->show();
            control(kGpibInterfaceUpDown)->show();
            break;
    }
}

// Each row lists what its method shows, and every other connection field is hidden. For LAN, the
// interface label, the LAN interface and its stepper, the prompt, the machine name and the suffix
// show, while the GPIB fields hide. A method missing from the rows changes nothing, the combo
// included.
void CManualDetect::layOutFields() {
    struct Row {
        int method;
        std::vector<int> shown;
    };
    static const int kConnectionFields[] = {
        kInterfaceLabel, kGpibInterface, kGpibInterfaceUpDown, kLanInterface, kLanInterfaceUpDown,
        kAddressLabel,   kGpibAddress,   kGpibAddressUpDown,   kPrompt,       kUsbId,
        kMachineName,    kInstrSuffix};
    static const Row kRows[] = {
        {kCommGpib,
         {kInterfaceLabel, kGpibInterface, kGpibInterfaceUpDown, kAddressLabel, kGpibAddress,
          kGpibAddressUpDown}},
        {kCommLan,
         {kInterfaceLabel, kLanInterface, kLanInterfaceUpDown, kPrompt, kMachineName,
          kInstrSuffix}},
        {kCommUsb, {kPrompt, kUsbId}},
    };
    const int method = sheet().job().commMethod;
    for (const Row& row : kRows) {
        if (row.method != method) continue;
        for (int id : kConnectionFields) {
            control(id)->setVisible(std::find(row.shown.begin(), row.shown.end(), id) !=
                                    row.shown.end());
        }
        // Only the members are set here; the updateData(false) in onSetActive carries them into
        // the labels.
        if (method == kCommGpib) addressLabel_ = QStringLiteral("GPIB Address");
        if (method == kCommLan) prompt_ = QStringLiteral("Enter Machine Name/IP");
        if (method == kCommUsb) prompt_ = QStringLiteral("Enter USB Id or alias");
        auto* library = control<QComboBox>(kLibrary);
        library->clear();
        library->addItem(QStringLiteral("VISA"));
        library->setCurrentIndex(0);
    }
}

bool CManualDetect::onSetActive() {
    // The buttons are posted, not applied: the sheet shows Back and an enabled Finish once it
    // processes its events.
    sheet().postWizardButtons(kWizBack | kWizFinish);
    layOutFields();
    sheet().showCancel(false);
    results_.clear();
    updateToRevision_ = QString::fromStdString(sheet().job().header.imagerev);
    updateData(false);
    return CWizardPage::onSetActive();
}

bool CManualDetect::stepInterface(UpDownControl* upDown, int delta, const char* prefix,
                                  QString& text, int editId) {
    // From position 5 a delta of +1 gives 6, and with prefix "TCPIP" the text "TCPIP6". The
    // stepper's own position is not set here.
    const int next = upDown->position() + delta;
    if (next < upDown->low() || next > upDown->high()) return false;
    text = QString::fromLatin1(prefix) + QString::number(next);
    control<QLineEdit>(editId)->setText(text);
    return true;
}

void CManualDetect::setResults(const QString& text) {
    results_ = text;
    // Newlines become spaces, so "a\nb" shows as "a b", in both the member and the control.
    results_.replace(QLatin1Char('\n'), QLatin1Char(' '));
    control<QPlainTextEdit>(kResults)->setPlainText(results_);
}

std::vector<std::pair<int, bool>> CManualDetect::disableInputs() {
    std::vector<std::pair<int, bool>> inputs;
    for (int id :
         {kLibrary, kGpibInterface, kGpibInterfaceUpDown, kLanInterface, kLanInterfaceUpDown,
          kGpibAddress, kGpibAddressUpDown, kUsbId, kMachineName, kUpdate}) {
        // Each input's enabled state is kept before it is disabled, so restoreInputs leaves
        // controls that were already disabled still disabled.
        inputs.emplace_back(id, control(id)->isEnabled());
        control(id)->setEnabled(false);
    }
    return inputs;
}

void CManualDetect::restoreInputs(const std::vector<std::pair<int, bool>>& inputs) {
    for (const auto& [id, enabled] : inputs) control(id)->setEnabled(enabled);
}

void CManualDetect::onUpdate() {
    // Nothing the user does to the wizard while the attempt runs is kept for later: input
    // that arrives meanwhile is thrown away when the guard ends, before the page is idle.
    std::vector<std::pair<int, bool>> inputs;
    {
        const BusyInputGuard busy(&sheet());
        inputs = disableInputs();
        runAttempt();
    }
    // After the guard ends, the buttons are posted again, idle lets a cancel through once more and
    // the inputs return to their saved states.
    sheet().postWizardButtons(kWizBack | kWizFinish);
    sheet().job().idle = true;
    restoreInputs(inputs);
}

void CManualDetect::runAttempt() {
    JobState& job = sheet().job();
    if (job.commMethod == kCommLan) {
        // A full LAN resource in the field is split into its parts before the controls are saved.
        acceptLanResource(control<QLineEdit>(kMachineName)->text());
    }
    // Saves the controls, clears the results and posts a greyed Finish while the attempt runs.
    updateData(true);
    setResults(QString());
    sheet().postWizardButtons(kWizDisabledFinish);

    // The library is always VISA, whatever the combo says.
    const int libraryKind = kLibraryVisa;
    std::string interfaceName;
    std::string address;
    const char* missing = nullptr;
    // USB always uses "USB0". Any other method than USB or LAN sends the GPIB interface and its
    // address as decimal text, so 7 gives "7". Only USB and LAN check for an empty address.
    switch (job.commMethod) {
        case kCommUsb:
            interfaceName = "USB0";
            address = usbId_.toStdString();
            if (usbId_.isEmpty()) missing = "Please enter the USB Id or alias.";
            break;
        case kCommLan:
            interfaceName = lanInterface_.toStdString();
            address = machineName_.toStdString();
            if (machineName_.isEmpty()) missing = "Please enter the Machine Name or IP.";
            break;
        default:
            interfaceName = gpibInterface_.toStdString();
            address = std::to_string(gpibAddress_);
            break;
    }

    if (missing) {
        ask(sheet(), missing, "Information Required", platform::Buttons::Ok,
            platform::Icon::Exclamation);
    } else if (ask(sheet(), "Are you sure you want to update the unit?", "Confirm Firmware Update",
                   platform::Buttons::YesNo, platform::Icon::Question) == platform::Answer::No) {
        setResults(QString::fromStdString(loadString(12)));
    } else {
        // With idle false, onQueryCancel refuses any cancel until onUpdate sets it back.
        job.idle = false;
        setResults(QString());
        std::string resultText;
        sheet().services().dispatcher->runUpdate(sheet(), libraryKind, interfaceName, address,
                                                 resultText);
        setResults(QString::fromStdString(resultText));
    }
}

bool CManualDetect::onQueryCancel() {
    return sheet().job().idle;
}

bool CManualDetect::onWizardFinish() {
    return ask(sheet(), "Are you sure you want to close the utility?", "Confirm Closing Utility",
               platform::Buttons::YesNo, platform::Icon::Question) != platform::Answer::No;
}

}  // namespace kestrova::ui
