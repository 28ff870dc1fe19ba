/*
 * Qt implementation of the file-open dialog behind the same openFile call the pages use.
 */
#pragma once

#include "ui/FileDialog.h"

namespace kestrova::ui {

class QtFileDialog final : public FileDialog {
  public:
    std::optional<std::string> openFile(const FileOpenRequest& request, QWidget* owner) override;
};

}  // namespace kestrova::ui
