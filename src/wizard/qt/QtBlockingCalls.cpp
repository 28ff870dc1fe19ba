#include "wizard/qt/QtBlockingCalls.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace kestrova::ui {

QtBlockingCalls::QtBlockingCalls() : helper_([this] { serve(); }) {}

QtBlockingCalls::~QtBlockingCalls() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    helper_.join();
}

void QtBlockingCalls::serve() {
    for (;;) {
        std::function<void()> call;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            call = std::move(queue_.front());
            queue_.pop_front();
        }
        call();
    }
}

void QtBlockingCalls::run(const std::function<void()>& call) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        call();
        return;
    }
    // The helper posts the loop's quit as its last step; a quit posted before the loop runs
    // waits for it, so the loop ends after the call. A loop that cannot run (the application
    // is quitting) falls back to waiting in place.
    QEventLoop loop;
    bool done = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back([this, &call, &loop, &done] {
            call();
            std::lock_guard<std::mutex> doneLock(mutex_);
            done = true;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            finished_.notify_all();
        });
    }
    wake_.notify_one();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&done] { return done; });
}

}  // namespace kestrova::ui
