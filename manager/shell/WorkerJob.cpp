#include "manager/shell/WorkerJob.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>

#include <atomic>
#include <thread>

bool RunWorkerJob(QWidget* parent, const QString& label, const std::function<bool()>& job) {
  QProgressDialog progress(label, QString(), 0, 0, parent);
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setMinimumDuration(300);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setValue(0);
  QApplication::setOverrideCursor(Qt::WaitCursor);

  QEventLoop loop;
  std::atomic<bool> result{false};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    result = job();
    done = true;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // The quit may come before the loop runs; it then waits in the queue.
  while (!done.load()) loop.exec();
  worker.join();
  QApplication::restoreOverrideCursor();
  return result.load();
}
