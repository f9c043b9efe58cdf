#pragma once
// The manager's form of the worker threads' notifier: a post from any thread
// reaches the target window as a queued event on the target's (GUI) thread.
// Once the target is being destroyed no post reaches it and no post touches
// it, so a worker may go on posting while a window closes. The notifier must
// outlive every thread that posts through it; it does not own the target.
#include <QEvent>

#include <mutex>

#include "core/scan/WatchNotifier.h"

class QObject;

class CWindowNotifier : public IWatchNotifier {
public:
  explicit CWindowNotifier(QObject* target);
  ~CWindowNotifier() override;
  CWindowNotifier(const CWindowNotifier&) = delete;
  CWindowNotifier& operator=(const CWindowNotifier&) = delete;

  // `message`: a registered message's name.
  void Post(const char* message) override;
  void Post(QEvent::Type type);
  // False once the target is gone.
  bool HasTarget() const;

private:
  void TargetDestroyed();

  mutable std::mutex m_lock;
  QObject* m_target;
  QMetaObject::Connection m_watch;
};
