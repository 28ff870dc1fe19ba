/*
 * Qt versions of the engine's host services: pumping pending non-input events, sleeping without
 * freezing the windows, a wait cursor that nests, and the program's name and argument text.
 */
#include "wizard/qt/QtHost.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "wizard/pages/CommandLine.h"

namespace kestrova::ui {

void QtMessagePump::pumpMessages() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Away from the user-interface thread this is a plain sleep. On that thread it runs input-free
// event loops until the elapsed tick count reaches the request, and unsigned subtraction keeps the
// elapsed time right when the tick counter wraps. A 150000 ms request runs as slices of 60000,
// 60000 and 30000 ms.
void QtClock::sleepMilliseconds(std::uint32_t milliseconds) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        steady_.sleepMilliseconds(milliseconds);
        return;
    }
    const std::uint32_t start = steady_.tickMilliseconds();
    for (;;) {
        const std::uint32_t elapsed = steady_.tickMilliseconds() - start;
        if (elapsed >= milliseconds) return;
        QEventLoop loop;
        const int left = static_cast<int>(std::min<std::uint32_t>(milliseconds - elapsed, 60000));
        QTimer::singleShot(left, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        // A loop that cannot run (the application is quitting) must not spin.
        if (loop.exec(QEventLoop::ExcludeUserInputEvents) != 0) {
            steady_.sleepMilliseconds(milliseconds - elapsed);
            return;
        }
    }
}

// Ends every begin still open, so the application's override cursor is fully restored.
QtWaitCursor::~QtWaitCursor() {
    while (depth_ > 0) end();
}

void QtWaitCursor::begin() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ++depth_;
}

// An end with no open begin is ignored, so extra calls cannot pop a cursor this object did not
// push.
void QtWaitCursor::end() {
    if (depth_ == 0) return;
    QApplication::restoreOverrideCursor();
    --depth_;
}

// Argument 0, the program path, is left out of the argument text. The name is the file name up to
// its last dot, so "kestrova.bin" gives "kestrova".
QtProgramInfo::QtProgramInfo(const QStringList& arguments, const QString& programPath)
    : argumentsText_(ui::argumentsText([&arguments] {
          std::vector<std::string> words;
          for (const QString& argument : arguments.mid(1)) words.push_back(argument.toStdString());
          return words;
      }())),
      programName_(QFileInfo(programPath).completeBaseName().toStdString()) {}

}  // namespace kestrova::ui
