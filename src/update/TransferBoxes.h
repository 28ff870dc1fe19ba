#pragma once

#include <string>

#include "platform/Platform.h"

namespace kestrova {

// A message box of the block transfers: owned by the application, captioned with the
// program file's name.
inline void showTransferBox(const platform::Platform& platform, const std::string& text,
                            platform::Icon icon) {
    platform::MessageBoxRequest box;
    box.text = text;
    box.caption = platform.program->programName();
    box.buttons = platform::Buttons::Ok;
    box.icon = icon;
    box.owner = platform::Owner::Application;
    platform.messageBoxes->show(box);
}

}  // namespace kestrova
