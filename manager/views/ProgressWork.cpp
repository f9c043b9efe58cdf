/*
 * Runs a function on its own thread while a local event loop keeps the window responsive. The
 * worker reports through a CControl that a timer reads on the GUI thread, and Cancel travels the
 * other way as a flag. All shared objects live on the stack of Run, so the thread must be joined
 * before it returns.
 */
#include "manager/views/ProgressWork.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <thread>

#include "manager/shell/Msg.h"
#include "manager/shell/WindowHelpers.h"

namespace {

constexpr int kShowAfterMs = 400;
constexpr int kCancelText = 335;
constexpr int kPollMs = 50;

}  // namespace

void CProgressWork::CControl::SetLabel(const QString& text) {
  std::lock_guard lock(m_labelLock);
  m_label = text;
  m_labelChanged = true;
}

// Two SetLabel calls between polls leave only the later text to be taken.
bool CProgressWork::CControl::TakeLabel(QString& text) {
  std::lock_guard lock(m_labelLock);
  if (!m_labelChanged) return false;
  m_labelChanged = false;
  text = m_label;
  return true;
}

void CProgressWork::Run(QWidget* parent, const QString& label, int steps, const Work& work, bool cancellable) {
  CControl control;
  std::atomic<bool> finished{false};
  QProgressDialog dialog(label, cancellable ? CMsg(kCancelText).Text() : QString(), 0, steps, parent);
  dialog.setObjectName(QStringLiteral("progressWork"));
  dialog.setWindowTitle(ProgramTitle());
  // Cancel asks the work to end; the dialog stays until it did.
  QObject::connect(&dialog, &QProgressDialog::canceled, [&control] { control.cancel = true; });
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumDuration(kShowAfterMs);
  // With Qt's defaults the dialog would reset and close itself on reaching the maximum, even
  // though the work may still be running.
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setValue(0);

  // The worker ends the loop with a queued call; the loop never blocks on it.
  QEventLoop loop;
  std::thread worker([&] {
    work(control);
    // Set before the quit is queued: a worker that ends early makes Run skip the loop, and one
    // that ends just after that test has its quit delivered once the loop runs.
    finished = true;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (QString text; control.TakeLabel(text)) dialog.setLabelText(text);
    if (steps <= 0) return;
    const int64_t total = control.total;
    // With 200 steps, 30 of 120 units give 30 * 200 / 120 = 50. Without a total, `done` already
    // counts steps.
    const int64_t done = total > 0 ? control.done * steps / total : control.done.load();
    dialog.setValue(static_cast<int>(std::min<int64_t>(done, steps)));
  });
  poll.start(kPollMs);
  if (!finished) loop.exec();
  poll.stop();
  worker.join();
}
