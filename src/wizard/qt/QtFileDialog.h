#pragma once

#include <functional>
#include <string>

#include "wizard/pages/FileDialog.h"

class QWidget;

namespace kestrova::ui {

// The file-open dialog as QFileDialog, owned by the window that the owner names.
class QtFileDialog final : public FileDialog {
  public:
    using OwnerResolver = std::function<QWidget*(platform::Owner)>;

    void setOwnerResolver(OwnerResolver resolver) { resolveOwner_ = std::move(resolver); }
    std::optional<std::string> openFile(const FileOpenRequest& request,
                                        platform::Owner owner) override;

  private:
    OwnerResolver resolveOwner_;
};

// The filter in the form of the platform's file dialog, turned into Qt's name filters
// ("Firmware files (*.xs);;All files (*.*)"): pairs of display text and pattern.
std::string qtNameFilters(const std::string& filter);

}  // namespace kestrova::ui
