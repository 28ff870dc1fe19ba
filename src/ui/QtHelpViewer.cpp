/*
 * Shows help by mapping the request to its topic file, locating it, and opening it as a local file
 * URL.
 */
#include "ui/QtHelpViewer.h"

#include <QDesktopServices>
#include <QUrl>

namespace kestrova::ui {

void QtHelpViewer::displayTopic(const std::string& request) {
    const std::string file = locateHelpFile(helpTopicFile(request));
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file)));
}

}  // namespace kestrova::ui
