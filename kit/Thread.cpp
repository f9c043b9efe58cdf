#include "kit/Thread.h"

#include <cxxabi.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <typeinfo>

#include "kit/LogManager.h"

namespace {

std::string ClassName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                              free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

CThread::CThread(bool detached) : m_detached(detached) {}

CThread::~CThread() {
  StopAndJoin();
}

int CThread::Start() {
  if (m_running.load(std::memory_order_acquire) || m_thread.joinable()) return -1;
  std::string name = m_name.empty() ? ClassName(typeid(*this)) : m_name;
  LOG_NEPTUNE(LOG_FINER, "Starting thread: %s", name.c_str());
  // The OS name (15 characters at most) tells the threads apart in /proc and gdb.
  const size_t colon = name.rfind(':');
  m_osName = colon == std::string::npos ? name : name.substr(colon + 1);
  if (m_osName.size() > 1 && m_osName[0] == 'C' && std::isupper(static_cast<unsigned char>(m_osName[1])))
    m_osName.erase(0, 1);
  m_osName.resize(std::min<size_t>(m_osName.size(), 15));
  m_done.Reset();
  m_quit.store(false, std::memory_order_release);  // a stopped thread may start again
  m_running.store(true, std::memory_order_release);
  const bool detached = m_detached;  // read before a detached thread may delete this
  std::thread thread;
  try {
    thread = std::thread(&CThread::Entry, this);
  } catch (const std::system_error& error) {
    m_running.store(false, std::memory_order_release);
    m_done.Set();
    LOG_NEPTUNE(LOG_SEVERE, "Cannot start thread %s: %s", name.c_str(), error.what());
    return -2;
  }
  // A detached thread may already have deleted this object: touch nothing of it.
  if (detached) {
    thread.detach();
    return 0;
  }
  m_id.store(thread.get_id(), std::memory_order_release);
  m_thread = std::move(thread);
  return 0;
}

void CThread::Entry(CThread* self) {
  self->m_id.store(std::this_thread::get_id(), std::memory_order_release);
  pthread_setname_np(pthread_self(), self->m_osName.c_str());
  self->ApplyPendingPriority();
  self->Run();
  if (self->m_detached) {
    delete self;
    return;
  }
  {
    std::lock_guard<std::mutex> guard(self->m_priority_lock);
    self->m_tid = 0;
  }
  self->m_running.store(false, std::memory_order_release);
  self->m_done.Set();
}

void CThread::ApplyPendingPriority() {
  std::lock_guard<std::mutex> guard(m_priority_lock);
  m_tid = static_cast<pid_t>(syscall(SYS_gettid));
  if (m_has_nice && setpriority(PRIO_PROCESS, static_cast<id_t>(m_tid), m_nice) != 0)
    LOG_NEPTUNE(LOG_WARNING, "Cannot set thread priority %d", m_nice);
}

void CThread::Stop() {
  m_quit.store(true, std::memory_order_release);
  m_wake.Set();
}

int CThread::Wait(int timeout_ms) {
  if (m_detached || (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id())) return -1;
  if (!m_thread.joinable()) return 0;
  if (timeout_ms >= 0 && !m_done.Wait(std::chrono::milliseconds(timeout_ms))) return -1;
  m_thread.join();
  return 0;
}

int CThread::SetPriority(int nice_value) {
  std::lock_guard<std::mutex> guard(m_priority_lock);
  m_has_nice = true;
  m_nice = nice_value;
  if (m_tid == 0) return 0;
  return setpriority(PRIO_PROCESS, static_cast<id_t>(m_tid), nice_value) == 0 ? 0 : -1;
}

bool CThread::WaitForWork(std::chrono::milliseconds period) {
  if (IsQuitting()) return true;
  return m_wake.Wait(period);
}

void CThread::WaitForTurn(bool busy, std::chrono::milliseconds period) {
  if (busy) {
    m_idle.store(false);
    m_wake.Reset();  // what was queued during the look is seen by the next one
    const auto until = std::chrono::steady_clock::now() + period;
    for (auto left = period; !IsQuitting() && left.count() > 0;
         left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()))
      m_wake.Wait(left);  // a wake that raced the reset is no reason for an early look
  } else {
    WaitForWork(std::chrono::milliseconds(-1));
  }
  // From here on a queued task wakes the wait after the coming look.
  m_idle.store(true);
}

void CThread::StopAndJoin() {
  Stop();
  if (!m_thread.joinable()) return;
  // An attached thread that deletes its own object cannot join itself.
  if (m_thread.get_id() == std::this_thread::get_id()) {
    m_thread.detach();
    return;
  }
  m_thread.join();
}
