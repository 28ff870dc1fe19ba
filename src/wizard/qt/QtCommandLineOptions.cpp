/*
 * Lists the options that Qt's application objects read from the command line, grouped under
 * QGuiApplication, X11 and QApplication, each marked with whether it takes a value.
 */
#include "wizard/qt/QtCommandLineOptions.h"

namespace kestrova::ui {

std::span<const ToolkitOption> qtCommandLineOptions() {
    // Static storage keeps the returned span valid for the whole program. The flag is true where
    // Qt reads a value after the option, as after "style", and false for a bare switch such as
    // "reverse".
    static constexpr ToolkitOption kOptions[] = {
        // QGuiApplication
        {"platform", true},
        {"platformpluginpath", true},
        {"platformtheme", true},
        {"plugin", true},
        {"qmljsdebugger", true},
        {"qwindowgeometry", true},
        {"qwindowicon", true},
        {"qwindowtitle", true},
        {"reverse", false},
        {"session", true},
        {"testability", false},
        // X11
        {"display", true},
        {"geometry", true},
        {"name", true},
        {"title", true},
        {"visual", true},
        {"nograb", false},
        {"dograb", false},
        {"sync", false},
        // QApplication
        {"style", true},
        {"stylesheet", true},
        {"widgetcount", false},
    };
    // The array converts to a span over all 22 entries.
    return kOptions;
}

}  // namespace kestrova::ui
