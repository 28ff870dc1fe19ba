#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace kestrova::ui {

// While it lives, the user's input to the main window and to the program's modeless windows
// (the transfer progress window) is thrown away, and so are requests to close the main
// window (the close box); modal windows opened meanwhile, the message boxes, get their input
// as usual. When it ends it fetches whatever input is still on its way from the window
// system and throws that away too, so that nothing given while the program was busy is
// replayed once it is idle again.
class BusyInputGuard final : public QObject {
  public:
    explicit BusyInputGuard(QWidget* mainWindow);
    ~BusyInputGuard() override;
    BusyInputGuard(const BusyInputGuard&) = delete;
    BusyInputGuard& operator=(const BusyInputGuard&) = delete;

    // Input events: keys, mouse buttons, the wheel, touch and tablet, shortcuts, context menus.
    static bool isUserInput(const QEvent* event);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool guards(QObject* receiver) const;

    QPointer<QWidget> mainWindow_;
};

}  // namespace kestrova::ui
