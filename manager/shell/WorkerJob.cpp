#include "manager/shell/WorkerJob.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>

#include <atomic>
#include <thread>

#include "manager/shell/WindowHelpers.h"

bool RunWorkerJob(QWidget* parent, const QString& label, const std::function<bool()>& job) {
  QProgressDialog progress(label, QString(), 0, 0, parent);
  progress.setWindowTitle(ProgramTitle());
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
  // The window keeps painting; what the user types or clicks meanwhile waits
  // for the job's end, so no second command starts inside this one. The quit
  // may come before the loop runs; it then waits in the queue.
  while (!done.load()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  QApplication::restoreOverrideCursor();
  return result.load();
}
