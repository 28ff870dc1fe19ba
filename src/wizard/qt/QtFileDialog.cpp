/*
 * Turns a filter of alternating display texts and patterns, separated by bars, into Qt's
 * name-filter syntax and runs a modal QFileDialog with it. The resolver, when one is set, maps the
 * owner to the dialog's parent widget; without one the dialog has no parent.
 */
#include "wizard/qt/QtFileDialog.h"

#include <QFileDialog>
#include <vector>

namespace kestrova::ui {
namespace {

// Strips spaces only, not tabs; a text made only of spaces gives an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// "Firmware files|*.xs|All files|*.*|" gives the pieces Firmware files, *.xs, All files and *.*,
// and the result "Firmware files (*.xs);;All files (*.*)". A display text with no pattern after it
// is dropped.
std::string qtNameFilters(const std::string& filter) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    // Only pieces ending in a bar are collected, so text after the last bar is ignored.
    for (auto bar = filter.find('|'); bar != std::string::npos; bar = filter.find('|', start)) {
        parts.push_back(trimmed(filter.substr(start, bar - start)));
        start = bar + 1;
    }
    std::string result;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;  // "||" ends the filter
        if (!result.empty()) result += ";;";
        std::string text = parts[i];
        // Qt reads the patterns from the parentheses; keep them when the text names them.
        if (text.find('(') == std::string::npos) text += " (" + parts[i + 1] + ")";
        result += text;
    }
    return result;
}

std::optional<std::string> QtFileDialog::openFile(const FileOpenRequest& request,
                                                  platform::Owner owner) {
    QFileDialog dialog(resolveOwner_ ? resolveOwner_(owner) : nullptr);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromStdString(qtNameFilters(request.filter)));
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    if (!request.initialFolder.empty()) {
        dialog.setDirectory(QString::fromStdString(request.initialFolder));
    }
    // Cancelling, or accepting with no file selected, gives no value; otherwise the result is the
    // first selected path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first().toStdString();
}

}  // namespace kestrova::ui
