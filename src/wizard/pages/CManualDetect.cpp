#include "wizard/pages/CManualDetect.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TextCompare.h"
#include "wizard/pages/CMyPropSheet.h"
#include "wizard/pages/DialogTemplate.h"
#include "wizard/pages/DialogView.h"
#include "wizard/pages/InputBlock.h"
#include "wizard/pages/ResourceName.h"
#include "wizard/pages/SheetView.h"
#include "wizard/pages/StringTable.h"
#include "wizard/pages/UpdateDispatcher.h"
#include "wizard/pages/UpdateStatusText.h"
#include "wizard/pages/WizardButtons.h"

namespace kestrova::ui {
namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;
using Page = CManualDetect;

struct Range {
    int low, high;
    bool holds(int value) const { return value >= low && value <= high; }
};
constexpr Range kAddressRange{0, 30};
constexpr Range kGpibInterfaceRange{0, 99};
constexpr Range kLanInterfaceRange{0, 25};

// The controls of the connection group, and those each method shows.
constexpr int kConnectionFields[] = {
    Page::kInterfaceLabel, Page::kGpibInterface,      Page::kGpibInterfaceUpDown,
    Page::kLanInterface,   Page::kLanInterfaceUpDown, Page::kAddressLabel,
    Page::kGpibAddress,    Page::kGpibAddressUpDown,  Page::kPrompt,
    Page::kUsbId,          Page::kMachineName,        Page::kInstrSuffix};

struct Layout {
    int method;
    std::vector<int> shown;
};
const Layout kLayouts[] = {
    {kCommGpib,
     {Page::kInterfaceLabel, Page::kGpibInterface, Page::kGpibInterfaceUpDown, Page::kAddressLabel,
      Page::kGpibAddress, Page::kGpibAddressUpDown}},
    {kCommLan,
     {Page::kInterfaceLabel, Page::kLanInterface, Page::kLanInterfaceUpDown, Page::kPrompt,
      Page::kMachineName, Page::kInstrSuffix}},
    {kCommUsb, {Page::kPrompt, Page::kUsbId}},
};

// Every control the user could act on; all of them are off while an attempt runs.
constexpr int kInputs[] = {Page::kLibrary,
                           Page::kGpibInterface,
                           Page::kGpibInterfaceUpDown,
                           Page::kLanInterface,
                           Page::kLanInterfaceUpDown,
                           Page::kGpibAddress,
                           Page::kGpibAddressUpDown,
                           Page::kUsbId,
                           Page::kMachineName,
                           Page::kUpdate};

constexpr const char* kUsbPrompt = "Enter USB Id or alias";
constexpr const char* kLanPrompt = "Enter Machine Name/IP";

// The number in an interface name, read as "%*[^0123456789]%d" reads it.
bool interfaceNumber(const std::string& text, int& number) {
    return std::sscanf(text.c_str(), "%*[^0123456789]%d", &number) == 1;
}

// Runs a cleanup when the scope ends, on every way out.
template <class F>
struct Finally {
    F run;
    ~Finally() { run(); }
};
template <class F>
Finally<F> finally(F run) {
    return Finally<F>{std::move(run)};
}

}  // namespace

CManualDetect::CManualDetect(CMyPropSheet& sheet)
    : CWizardPage(sheet, kDialogManualDetect, platform::Owner::ManualDetectPage) {}

void CManualDetect::doDataExchange(bool save) {
    if (save) {
        library_ = view().text(kLibrary);
    } else {
        // The first item that begins with the member, letter case ignored, as a drop-down
        // list selects a text.
        for (int item = 0; item < view().itemCount(kLibrary); ++item) {
            const std::string text = view().itemText(kLibrary, item);
            if (text.size() >= library_.size() &&
                equalsIgnoringCase(std::string_view(text).substr(0, library_.size()), library_)) {
                view().selectItem(kLibrary, item);
                break;
            }
        }
    }
    exchangeInt(save, kGpibAddress, gpibAddress_);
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
    view().selectItem(kLibrary, 0);
    applyLibraryLayout();
    view().setRange(kGpibAddressUpDown, kAddressRange.low, kAddressRange.high);
    view().setRange(kGpibInterfaceUpDown, kGpibInterfaceRange.low, kGpibInterfaceRange.high);
    view().setRange(kLanInterfaceUpDown, kLanInterfaceRange.low, kLanInterfaceRange.high);
    int number = 0;
    if (interfaceNumber(gpibInterface_, number)) {
        view().setPosition(kGpibInterfaceUpDown, number & 0xFFFF);
    }
    return true;
}

void CManualDetect::applyLibraryLayout() {
    view().show(kGpibInterface, false);
    view().show(kGpibInterfaceUpDown, false);
    view().show(kUpdate, true);
    switch (sheet().job().commMethod) {
        case kCommUsb:
            prompt_ = kUsbPrompt;
            view().setText(kPrompt, prompt_);
            view().show(kInterfaceLabel, false);
            break;
        case kCommLan:
            prompt_ = kLanPrompt;
            view().setText(kPrompt, prompt_);
            break;
        default:
            view().show(kGpibInterface, true);
            view().show(kGpibInterfaceUpDown, true);
            break;
    }
}

void CManualDetect::layOutFields() {
    const int method = sheet().job().commMethod;
    for (const Layout& layout : kLayouts) {
        if (layout.method != method) continue;
        for (int id : kConnectionFields) {
            view().show(
                id, std::find(layout.shown.begin(), layout.shown.end(), id) != layout.shown.end());
        }
        if (method == kCommGpib) addressLabel_ = "GPIB Address";
        if (method == kCommLan) prompt_ = kLanPrompt;
        if (method == kCommUsb) prompt_ = kUsbPrompt;
        view().clearItems(kLibrary);
        view().appendItem(kLibrary, "VISA");
        view().selectItem(kLibrary, 0);
    }
}

bool CManualDetect::onSetActive() {
    sheet().view().postWizardButtons(kWizBack | kWizFinish);
    layOutFields();
    sheet().view().showSheetControl(kSheetCancel, false);
    results_.clear();
    updateToRevision_ = sheet().job().header.imagerev;
    updateData(false);
    setStatus({});
    showInstrSuffix();
    return CWizardPage::onSetActive();
}

void CManualDetect::onClicked(int id) {
    if (id == kUpdate) onUpdate();
}

void CManualDetect::onSelectionChange(int id) {
    if (id == kLibrary) applyLibraryLayout();
}

// A whole LAN resource name typed or pasted into the machine-name field goes into the
// page's fields as soon as it is complete, so that typing it out does not split it early.
void CManualDetect::onTextEdited(int id) {
    if (id != kMachineName) return;
    const std::string text = view().text(kMachineName);
    if (endsWithResourceClass(text)) acceptLanResource(text);
    showInstrSuffix();
}

// "::INSTR" follows the machine name unless the field names a raw socket, which is no INSTR
// resource and is opened as written.
void CManualDetect::showInstrSuffix() {
    if (sheet().job().commMethod != kCommLan) return;
    view().show(kInstrSuffix, !namesSocket(view().text(kMachineName)));
}

bool CManualDetect::onDeltaPos(int id, int position, int delta) {
    const char* prefix = nullptr;
    std::string* member = nullptr;
    int edit = 0;
    Range range{};
    if (id == kGpibInterfaceUpDown) {
        prefix = "GPIB", member = &gpibInterface_, edit = kGpibInterface;
        range = kGpibInterfaceRange;
    } else if (id == kLanInterfaceUpDown) {
        prefix = "TCPIP", member = &lanInterface_, edit = kLanInterface;
        range = kLanInterfaceRange;
    } else {
        return true;  // the address up-down writes its buddy by itself
    }
    const int next = position + delta;
    if (!range.holds(next)) return false;
    *member = prefix + std::to_string(next);
    view().setText(edit, *member);
    return true;
}

// The interface of a LAN resource name goes into the LAN interface, the rest into the
// machine name. Update splits what is left in the field, "::INSTR", "::SOCKET" or neither.
void CManualDetect::acceptLanResource(const std::string& text) {
    const auto parts = splitLanResource(text, kLanInterfaceRange.high);
    if (!parts || !kLanInterfaceRange.holds(parts->interfaceNumber)) return;
    view().setPosition(kLanInterfaceUpDown, parts->interfaceNumber);
    lanInterface_ = "TCPIP" + std::to_string(parts->interfaceNumber);
    view().setText(kLanInterface, lanInterface_);
    view().setText(kMachineName, parts->machineName);
    showInstrSuffix();
}

void CManualDetect::setStatus(const std::string& text) {
    view().setText(kStatusLine, text);
}

void CManualDetect::setResults(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    results_ = std::move(text);
    view().setText(kResults, results_);
}

std::vector<std::pair<int, bool>> CManualDetect::disableInputs() {
    std::vector<std::pair<int, bool>> inputs;
    for (int id : kInputs) {
        inputs.emplace_back(id, view().isEnabled(id));
        view().enable(id, false);
    }
    return inputs;
}

void CManualDetect::restoreInputs(const std::vector<std::pair<int, bool>>& inputs) {
    for (const auto& [id, enabled] : inputs) view().enable(id, enabled);
}

void CManualDetect::onUpdate() {
    // Disabling the control that has the focus leaves the keyboard nowhere: it goes back
    // there once the controls are on again.
    const int focused = view().focusedControl();
    // Nothing the user does to the wizard while the attempt runs is kept for later: input
    // that arrives meanwhile is thrown away when the block ends, before the page is idle.
    std::vector<std::pair<int, bool>> inputs;
    {
        const InputBlock block(sheet().view());
        inputs = disableInputs();
        runAttempt();
    }
    sheet().view().postWizardButtons(kWizBack | kWizFinish);
    sheet().job().idle = true;
    restoreInputs(inputs);
    if (focused != 0) view().setFocus(focused);
}

void CManualDetect::runAttempt() {
    UpdateJob& job = sheet().job();
    if (job.commMethod == kCommLan) acceptLanResource(view().text(kMachineName));
    updateData(true);
    setResults({});
    setStatus({});
    sheet().view().postWizardButtons(kWizDisabledFinish);

    // The library is always VISA, whatever the combo says.
    std::string interfaceName;
    std::string address;
    const char* missing = nullptr;
    switch (job.commMethod) {
        case kCommUsb:
            interfaceName = "USB0";
            address = usbId_;
            if (usbId_.empty()) missing = "Please enter the USB Id or alias.";
            break;
        case kCommLan:
            interfaceName = lanInterface_;
            address = machineName_;
            if (machineName_.empty()) missing = "Please enter the Machine Name or IP.";
            break;
        default:
            interfaceName = gpibInterface_;
            address = std::to_string(gpibAddress_);
            break;
    }

    if (missing) {
        messageBox(missing, "Information Required", Buttons::Ok, Icon::Exclamation);
    } else if (messageBox("Are you sure you want to update the unit?", "Confirm Firmware Update",
                          Buttons::YesNo, Icon::Question) == Answer::No) {
        setResults(loadString(12));
    } else {
        job.idle = false;
        setResults({});
        std::string resultText;
        platform::Clock& clock = *job.platform().clock;
        const std::uint32_t started = clock.tickMilliseconds();
        bool succeeded = false;
        {
            // The status line says what the engine waits for while it runs.
            ActivityRelay& activity = sheet().activity();
            activity.listener = [this](const platform::Activity& now) {
                setStatus(activityText(now));
            };
            const auto stopListening = finally([&activity] { activity.listener = nullptr; });
            succeeded =
                sheet().services().dispatcher->runUpdate(job, interfaceName, address, resultText);
        }
        setResults(resultText);
        setStatus(succeeded ? successSummary(job, clock.tickMilliseconds() - started)
                            : plainStatusSentence(resultText));
    }
}

bool CManualDetect::onQueryCancel() {
    return sheet().job().idle;
}

bool CManualDetect::onWizardFinish() {
    return messageBox("Are you sure you want to close the utility?", "Confirm Closing Utility",
                      Buttons::YesNo, Icon::Question) != Answer::No;
}

}  // namespace kestrova::ui
