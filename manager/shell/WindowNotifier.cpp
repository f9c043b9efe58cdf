#include "manager/shell/WindowNotifier.h"

#include <QCoreApplication>
#include <QObject>

#include "manager/shell/RegisteredMessages.h"

CWindowNotifier::CWindowNotifier(QObject* target) : m_target(target) {
  // Direct: runs inside the target's destructor, before anything of it is freed.
  if (target)
    m_watch = QObject::connect(target, &QObject::destroyed, [this] { TargetDestroyed(); });
}

CWindowNotifier::~CWindowNotifier() {
  QObject::disconnect(m_watch);
}

void CWindowNotifier::Post(const char* message) { Post(CRegisteredMessages::Register(message)); }

void CWindowNotifier::Post(QEvent::Type type) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Under the lock, so the target cannot finish dying while the event goes in;
  // events still queued for it are dropped by its destructor.
  if (m_target) QCoreApplication::postEvent(m_target, new QEvent(type));
}

bool CWindowNotifier::HasTarget() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_target != nullptr;
}

void CWindowNotifier::TargetDestroyed() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_target = nullptr;
}
