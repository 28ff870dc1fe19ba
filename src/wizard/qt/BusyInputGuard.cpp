#include "wizard/qt/BusyInputGuard.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include "wizard/qt/QtHelpViewer.h"

namespace kestrova::ui {
namespace {

// The top-level widget an event for this receiver goes to, or nullptr.
QWidget* topLevelOf(QObject* receiver) {
    if (auto* widget = qobject_cast<QWidget*>(receiver)) return widget->window();
    if (auto* window = qobject_cast<QWindow*>(receiver)) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() == window) return top;
        }
    }
    return nullptr;
}

}  // namespace

BusyInputGuard::BusyInputGuard(QWidget* mainWindow) : mainWindow_(mainWindow) {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
    }
}

BusyInputGuard::~BusyInputGuard() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        // Input given while busy may still be queued by Qt or on its way from the window
        // system: take it in while this filter still throws it away.
        if (qobject_cast<QGuiApplication*>(application)) QGuiApplication::sync();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        application->removeEventFilter(this);
    }
}

bool BusyInputGuard::isUserInput(const QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
    }
}

bool BusyInputGuard::guards(QObject* receiver) const {
    QWidget* top = topLevelOf(receiver);
    if (!top) return qobject_cast<QWindow*>(receiver) != nullptr;
    // The help can be read while the program is busy: it changes nothing.
    if (top->property(QtHelpViewer::kOpenWhileBusy).toBool()) return false;
    return top == mainWindow_ || !top->isModal();
}

bool BusyInputGuard::eventFilter(QObject* watched, QEvent* event) {
    if (isUserInput(event)) return guards(watched);
    if (event->type() == QEvent::Close && mainWindow_) {
        return watched == mainWindow_ || watched == mainWindow_->windowHandle();
    }
    return false;
}

}  // namespace kestrova::ui
