#include "wizard/qt/QtHelpViewer.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <algorithm>

namespace kestrova::ui {

QtHelpViewer::QtHelpViewer(DesktopOpener openOnDesktop)
    : openOnDesktop_(std::move(openOnDesktop)) {}

QtHelpViewer::~QtHelpViewer() {
    delete viewer_;
}

void QtHelpViewer::displayTopic(const std::string& request) {
    const QUrl file =
        QUrl::fromLocalFile(QString::fromStdString(locateHelpFile(helpTopicFile(request))));
    if (openOnDesktop_ && openOnDesktop_(file)) return;
    showInOwnViewer(file);
}

bool QtHelpViewer::openWithDesktopBrowser(const QUrl& file) {
    // xdg-open starts happily when no program takes HTML and then shows nothing: ask
    // xdg-mime first whether one does.
    const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (mime.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) {
        return false;
    }
    QProcess query;
    query.start(mime,
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    if (query.exitCode() != 0 || query.readAllStandardOutput().trimmed().isEmpty()) return false;
    return QDesktopServices::openUrl(file);
}

void QtHelpViewer::showInOwnViewer(const QUrl& file) {
    if (!viewer_) {
        // A child window of the sheet: the sheet's modality does not block it, and it stays
        // above the sheet instead of behind it.
        viewer_ = new QTextBrowser(parentWindow_);
        viewer_->setWindowFlags(Qt::Window);
        viewer_->setAttribute(Qt::WA_DeleteOnClose, false);
        viewer_->setProperty(kOpenWhileBusy, true);
        viewer_->setWindowTitle(QStringLiteral("Kestrova Help"));
        viewer_->setOpenExternalLinks(true);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), viewer_);
        escape->setContext(Qt::WindowShortcut);
        QObject::connect(escape, &QShortcut::activated, viewer_, &QWidget::close);
        placeOnScreen();
    }
    if (QFileInfo::exists(file.toLocalFile())) {
        viewer_->setSource(file);
    } else {
        viewer_->setPlainText(
            QStringLiteral("The help file %1 was not found.").arg(file.toLocalFile()));
    }
    viewer_->show();
    viewer_->raise();
    viewer_->activateWindow();
}

// 640 x 480 where the screen has room, less where it has not, centred over the sheet and
// moved wholly onto the screen's free area (frame and title bar included).
void QtHelpViewer::placeOnScreen() {
    QScreen* screen = parentWindow_ ? parentWindow_->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        viewer_->resize(640, 480);
        return;
    }
    const QRect area = screen->availableGeometry();
    // Room for a window manager's frame around the window.
    const QMargins frame(8, 32, 8, 8);
    const QSize size(std::min(640, area.width() - frame.left() - frame.right()),
                     std::min(480, area.height() - frame.top() - frame.bottom()));
    viewer_->resize(size.expandedTo(QSize(200, 150)));
    QRect placed(QPoint(), viewer_->size());
    placed.moveCenter(parentWindow_ && parentWindow_->isVisible()
                          ? parentWindow_->frameGeometry().center()
                          : area.center());
    const QRect room = area.marginsRemoved(frame);
    placed.moveLeft(std::clamp(placed.left(), room.left(),
                               std::max(room.left(), room.right() - placed.width() + 1)));
    placed.moveTop(std::clamp(placed.top(), room.top(),
                              std::max(room.top(), room.bottom() - placed.height() + 1)));
    viewer_->move(placed.topLeft());
}

}  // namespace kestrova::ui
