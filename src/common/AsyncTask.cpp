/*
 * Runs work on a `std::thread` while the GUI thread spins a local `QEventLoop`. An
 * application-wide event filter drops user input until the worker posts a quit. `waitDepth` counts
 * active waits and backs `busy()`; `inputAllowed` is the one predicate, set by `setInputAllowed`,
 * that the filter consults.
 */
#include "common/AsyncTask.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

#include <thread>

namespace {

int waitDepth = 0;
std::function<bool(QObject *, QEvent *)> inputAllowed;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    // Close is in the list, so a window cannot be closed while work runs.
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

class InputBlocker : public QObject {
public:
    InputBlocker() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        // Returning true from an event filter swallows the event, so blocked input is never
        // delivered later.
        return isUserInput(event->type()) && !(inputAllowed && inputAllowed(receiver, event));
    }
};

} // namespace

namespace AsyncTask {

bool busy()
{
    return waitDepth > 0;
}

void setInputAllowed(std::function<bool(QObject *, QEvent *)> allowed)
{
    inputAllowed = std::move(allowed);
}

void runAndWait(const std::function<void()> &work)
{
    auto *app = QCoreApplication::instance();
    // Off the GUI thread, or inside another wait, `work` runs on the calling thread with no second
    // loop or filter.
    if (!app || QThread::currentThread() != app->thread() || waitDepth > 0) {
        work();
        return;
    }

    InputBlocker blocker;
    QEventLoop loop;
    ++waitDepth;
    // `work` must not throw here: an exception leaving a `std::thread` function ends the program.
    // `AsyncTask::run` catches it and rethrows it on the caller's side.
    std::thread worker([&] {
        work();
        // The call is queued, so even if the work ends before `exec` starts, the quit waits in the
        // queue and ends the loop at once.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The thread captures `loop` by reference, so it must finish before the loop goes out of
    // scope.
    worker.join();
    --waitDepth;
}

} // namespace AsyncTask
