#include "ui/QtHelpViewer.h"

#include <QDesktopServices>
#include <QUrl>

namespace kestrova::ui {

void QtHelpViewer::displayTopic(const std::string& request) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(helpTopicFile(request))));
}

}  // namespace kestrova::ui
