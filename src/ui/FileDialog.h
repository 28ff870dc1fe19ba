#pragma once

#include <optional>
#include <string>

class QWidget;

namespace kestrova::ui {

// What a page asks of the file-open dialog.
struct FileOpenRequest {
    std::string defaultExtension;  // without the dot
    std::string filter;            // "text | pattern| text | pattern||"
    std::string initialFolder;     // empty: the dialog's own choice
    bool hideReadOnly = true;
    bool fileMustExist = true;
};

// The file-open dialog. Returns the chosen full path, or nothing when the user cancels.
class FileDialog {
  public:
    virtual ~FileDialog() = default;
    virtual std::optional<std::string> openFile(const FileOpenRequest& request, QWidget* owner) = 0;
};

// The filter in the form of the platform's file dialog, turned into Qt's name filters
// ("Firmware files (*.xs);;All files (*.*)"): pairs of display text and pattern.
std::string qtNameFilters(const std::string& filter);

}  // namespace kestrova::ui
