#pragma once

#include <QPointer>
#include <QTextBrowser>
#include <functional>

#include "wizard/pages/HelpViewer.h"

class QUrl;

namespace kestrova::ui {

// Opens the topic's HTML file with the desktop's browser; where the desktop has none that
// takes it, the program shows the topic in a help window of its own.
class QtHelpViewer final : public HelpViewer {
  public:
    // Asks the desktop to open a file; false when nothing there will show it.
    using DesktopOpener = std::function<bool(const QUrl& file)>;

    explicit QtHelpViewer(DesktopOpener openOnDesktop = openWithDesktopBrowser);
    ~QtHelpViewer() override;
    QtHelpViewer(const QtHelpViewer&) = delete;
    QtHelpViewer& operator=(const QtHelpViewer&) = delete;

    void displayTopic(const std::string& request) override;

    // The window the help belongs to (the wizard sheet). The program's own help window is a
    // window of its own above it, open to the user while the sheet runs modally, and placed
    // on the sheet's screen.
    void setParentWindow(QWidget* window) { parentWindow_ = window; }

    // The program's own help window, once it has been needed.
    QTextBrowser* ownViewer() const { return viewer_; }

    // Marks a window that takes the user's input while the wizard is busy with an update.
    static constexpr const char* kOpenWhileBusy = "kestrovaOpenWhileBusy";

    // The desktop's handler of HTML files through xdg-open, when xdg-mime names one.
    static bool openWithDesktopBrowser(const QUrl& file);

  private:
    void showInOwnViewer(const QUrl& file);
    void placeOnScreen();

    DesktopOpener openOnDesktop_;
    QPointer<QWidget> parentWindow_;
    QPointer<QTextBrowser> viewer_;
};

}  // namespace kestrova::ui
