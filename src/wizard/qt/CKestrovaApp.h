#pragma once

#include <QApplication>

namespace kestrova::ui {

// The application: builds the wizard sheet, runs it as the only main window, and ends the
// program when it closes.
class CKestrovaApp final : public QApplication {
  public:
    CKestrovaApp(int& argc, char** argv);
    // Runs the whole program; false, as there is no message loop of the application's own.
    bool initInstance();
};

}  // namespace kestrova::ui
