/*
 * Starts the worker, then keeps a local event loop running while a timer looks at the worker every
 * 100 ms. The worker's end, a cancel, the time limit or the application's quit ends the loop and
 * settles the outcome. After that the worker is stopped and joined, so it cannot touch `item` once
 * Run has returned.
 */
#include "manager/dialogs/OnlineURLProbe.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include "core/info/ThreadFileInformation.h"
#include "manager/shell/Msg.h"

namespace {
constexpr int kStepMs = 100;
constexpr int kWorkerExtraMs = 1000;
constexpr int kTesting = 791;
}  // namespace

COnlineURLProbe::EOutcome COnlineURLProbe::Run(const std::string& url, CDBItemFile& item, QWidget* parent) {
  CThreadFileInformation worker;
  CFFmpegHelper::SURLProbeLimits limits = m_limits;
  // With a limit of 10000 ms the wait ends after 100 steps, at about 10 s, and the worker's own
  // limit is 11 s.
  limits.limitMs += kWorkerExtraMs;
  worker.SetLimits(limits);
  worker.SetFile(url, &item);
  // kFinished speaks of the wait only, not of whether the address answered.
  if (worker.Start() != 0) return kFinished;

  // At least one step, as a range of 0 to 0 would turn the bar into a busy indicator.
  const int steps = std::max(1, m_limits.limitMs / kStepMs);
  QProgressDialog progress(CMsg(kTesting).Text() + QLatin1Char('\n') + QString::fromStdString(url),
                           CMsg(335), 0, steps, parent);
  progress.setObjectName(QStringLiteral("urlProbeProgress"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(400);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);

  EOutcome outcome = kFinished;
  QEventLoop loop;
  QTimer timer;
  int step = 0;
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    // Tested first, so a worker that ended by the last step still counts as finished.
    if (!worker.IsRunning()) return loop.quit();
    if (progress.wasCanceled()) {  // also Escape, which emits no signal
      outcome = kCancelled;
      return loop.quit();
    }
    if (++step >= steps) {
      outcome = kTimedOut;
      return loop.quit();
    }
    progress.setValue(step);
  });
  QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
    outcome = kCancelled;
    loop.quit();
  });
  // A quitting application ends the wait too.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, &loop, [&] {
    outcome = kCancelled;
    loop.quit();
  });
  timer.start(kStepMs);
  loop.exec();
  timer.stop();
  // Stop only asks for the end; Wait makes sure of it before `item` goes back to the caller.
  if (worker.IsRunning()) worker.Stop();
  worker.Wait();
  QApplication::restoreOverrideCursor();
  return outcome;
}
