#include "manager/views/ProgressWork.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <thread>

namespace {

constexpr int kShowAfterMs = 400;
constexpr int kPollMs = 50;

}  // namespace

void CProgressWork::Run(QWidget* parent, const QString& label, int steps, const Work& work) {
  CControl control;
  std::atomic<bool> finished{false};
  QProgressDialog dialog(label, QString(), 0, steps, parent);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumDuration(kShowAfterMs);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setValue(0);

  // The worker ends the loop with a queued call; the loop never blocks on it.
  QEventLoop loop;
  std::thread worker([&] {
    work(control);
    finished = true;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (steps > 0) dialog.setValue(std::min(control.done.load(), steps));
  });
  poll.start(kPollMs);
  if (!finished) loop.exec();
  poll.stop();
  worker.join();
}
