#pragma once

#include <exception>

class QEvent;
class QObject;
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// Runs blocking work (a service call, a transfer) on a worker thread while the calling
// thread keeps its event loop turning, so the windows repaint. User input that arrives
// meanwhile is dropped, not deferred: no click made during the wait can start a second
// action later. Exceptions thrown by the work reach the caller unchanged.
namespace AsyncTask {

// Runs `work` on a worker thread and waits for it in a local event loop. Without an
// application object, or when nested inside another wait, it simply calls `work`.
void runAndWait(const std::function<void()> &work);

template <typename Work> auto run(Work &&work) -> std::invoke_result_t<Work>
{
    using Result = std::invoke_result_t<Work>;
    std::exception_ptr failure;
    if constexpr (std::is_void_v<Result>) {
        runAndWait([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<Result> result;
        runAndWait([&] {
            try {
                result.emplace(work());
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}

// True while the calling thread waits for work; input is being dropped.
bool busy();

// Input that must still arrive while work runs (a way to stop it): the predicate gets each
// user input event with its receiver and returns true to let it through. One at a time;
// an empty function drops all input again.
void setInputAllowed(std::function<bool(QObject *receiver, QEvent *event)> allowed);

} // namespace AsyncTask
