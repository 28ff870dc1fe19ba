#pragma once

#include <optional>
#include <string>

#include "platform/MessageBoxes.h"

namespace kestrova::ui {

// What a page asks of the file-open dialog.
struct FileOpenRequest {
    std::string defaultExtension;  // without the dot
    std::string filter;            // "text | pattern| text | pattern||"
    std::string initialFolder;     // empty: the dialog's own choice
    bool hideReadOnly = true;
    bool fileMustExist = true;
};

// The file-open dialog, owned by the window that `owner` names. Returns the chosen full
// path, or nothing when the user cancels.
class FileDialog {
  public:
    virtual ~FileDialog() = default;
    virtual std::optional<std::string> openFile(const FileOpenRequest& request,
                                                platform::Owner owner) = 0;
};

}  // namespace kestrova::ui
