/*
 * Hands out one Qt event type per name from a process-wide table and posts plain events of those
 * types.
 */
#include "manager/shell/RegisteredMessages.h"

#include <QCoreApplication>

#include <map>
#include <mutex>
#include <string>

namespace {

class CMessageRegistry {
public:
  CMessageRegistry() {
    for (const char* name : {CRegisteredMessages::kUpdateFolders, CRegisteredMessages::kUpdateDevices,
                             CRegisteredMessages::kWelcomeDialog})
      m_types.emplace(name, static_cast<QEvent::Type>(QEvent::registerEventType()));
  }
  QEvent::Type Get(const char* name) {
    // Lookup and insertion share one lock; otherwise two threads asking for a new name could each
    // register a type for it.
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_types.find(name);
    if (found != m_types.end()) return found->second;
    const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    m_types.emplace(name, type);
    return type;
  }

private:
  std::mutex m_lock;
  std::map<std::string, QEvent::Type, std::less<>> m_types;
};

}  // namespace

QEvent::Type CRegisteredMessages::Register(const char* name) {
  static CMessageRegistry registry;
  return registry.Get(name ? name : "");
}

void CRegisteredMessages::Post(QObject* target, QEvent::Type type) {
  // The event must be on the heap, because postEvent() takes ownership and deletes it after
  // delivery.
  if (target) QCoreApplication::postEvent(target, new QEvent(type));
}
