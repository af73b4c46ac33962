#pragma once

#include "core/platform/crash.h"

#include <qcoro/qcorotask.h>

// Starts a task without waiting for it; an exception escaping it goes to the uncaught-error hook.
namespace detail_async {
template <typename T>
QCoro::Task<void> guarded(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        crash::uncaught(crash::describe(std::current_exception()), crash::currentStack());
    }
}
} // namespace detail_async

template <typename T>
void runDetached(QCoro::Task<T>&& task) {
    // A QCoro task runs on after its handle is dropped and frees itself at the end.
    [[maybe_unused]] auto guard = detail_async::guarded(std::move(task));
}
