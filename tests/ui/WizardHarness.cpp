/*
 * Builds a wizard sheet over scripted platform services and recording fakes, and drives it forward
 * by pressing Next. Every service field is filled in before the sheet is constructed from them.
 */
#include "WizardHarness.h"

#include <QListWidget>

namespace kestrova::ui::testing {

Wizard::Wizard(std::string programPath) {
    services.platform = scripted.platform();
    services.fileDialog = &files;
    services.helpViewer = &help;
    services.dispatcher = &dispatcher;
    services.programPath = std::move(programPath);
    services.currentDirectory = "/work/firmware";
    sheet_ = std::make_unique<QtPropSheet>(services);
}

void Wizard::toCommMethodPage(const std::string& supportedio, const std::string& imagerev) {
    while (sheet().activeIndex() < 1) sheet().pressNext();
    job().filePath = "/work/firmware/chosen.xs";
    job().header.supportedio = supportedio;
    job().header.imagerev = imagerev;
    sheet().pressNext();
}

void Wizard::toManualPage(int commMethod) {
    toCommMethodPage("gpib,lan,usb");
    auto* list = sheet().detection.control<QListWidget>(CDetection::kMethodList);
    // Any value other than the GPIB or LAN constant selects "USB".
    const char* item = commMethod == kCommGpib ? "GPIB" : commMethod == kCommLan ? "LAN" : "USB";
    list->setCurrentItem(list->findItems(QString::fromLatin1(item), Qt::MatchExactly).value(0));
    sheet().pressNext();
}

std::vector<std::string> Wizard::boxTexts() const {
    std::vector<std::string> texts;
    // Texts come back in the order the boxes were shown.
    for (const auto& shown : scripted.messageBoxes.shown) texts.push_back(shown.request.text);
    return texts;
}

}  // namespace kestrova::ui::testing
