#pragma once

#include "ui/HelpViewer.h"

namespace kestrova::ui {

// Opens the topic's HTML file with the desktop's browser. The request is made whether or
// not the file exists; the browser reports a missing one.
class QtHelpViewer final : public HelpViewer {
  public:
    void displayTopic(const std::string& request) override;
};

}  // namespace kestrova::ui
