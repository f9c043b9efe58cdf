#pragma once
// Answers the next modal dialog of a class once it shows, as a person would:
// polled every 10 ms from the event loop, for at most 10 s.
#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

namespace managertest {

namespace detail {
// Each poll owns `act` and hands it to the next one: no poll refers to itself.
template <class T>
void PollForDialog(std::function<void(T&)> act, QDeadlineTimer deadline, int delayMs) {
  QTimer::singleShot(delayMs, [act = std::move(act), deadline]() mutable {
    if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
      act(*dialog);
      return;
    }
    if (!deadline.hasExpired()) PollForDialog<T>(std::move(act), deadline, 10);
  });
}
}  // namespace detail

// Runs `act` on the next modal dialog of class `T` once it shows (within 10 s).
template <class T>
void OnNextDialog(std::function<void(T&)> act) {
  detail::PollForDialog<T>(std::move(act), QDeadlineTimer(10000), 0);
}

}  // namespace managertest
