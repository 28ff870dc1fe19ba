#include "wizard/qt/QtHelpViewer.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>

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
        viewer_ = new QTextBrowser;
        viewer_->setWindowTitle(QStringLiteral("Kestrova Help"));
        viewer_->setOpenExternalLinks(true);
        viewer_->resize(640, 480);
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

}  // namespace kestrova::ui
