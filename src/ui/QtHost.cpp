/*
 * Qt host services: an event pump, a counted wait cursor, and the program's argument text and
 * name.
 */
#include "ui/QtHost.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>

namespace kestrova::ui {

void QtMessagePump::pumpMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Pops every override cursor this object pushed, so no wait cursor outlives it.
QtWaitCursor::~QtWaitCursor() {
    while (depth_ > 0) end();
}

void QtWaitCursor::begin() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ++depth_;
}

void QtWaitCursor::end() {
    // An unmatched end is ignored, so this object never pops cursors it did not push.
    if (depth_ == 0) return;
    QApplication::restoreOverrideCursor();
    --depth_;
}

// Drops the program path, joins the rest with single spaces; the name omits folder and last
// extension.
QtProgramInfo::QtProgramInfo(const QStringList& arguments, const QString& programPath)
    : argumentsText_(arguments.mid(1).join(QLatin1Char(' ')).toStdString()),
      programName_(QFileInfo(programPath).completeBaseName().toStdString()) {}

}  // namespace kestrova::ui
