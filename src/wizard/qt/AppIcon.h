#pragma once

#include <QIcon>

namespace kestrova::ui {

// The application icon (icon group 128): drawn once, shown on the splash page and as the
// windows' icon.
QIcon appIcon();

}  // namespace kestrova::ui
