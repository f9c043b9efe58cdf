/*
 * Carries numbered events between the programs and within one. TriggerMutex sends an index to the
 * socket of the side it belongs to; there Run wakes, and Dispatch hands it to the callback and
 * then, for some indexes, to a window. The quit index takes no socket: it reaches the watchers of
 * this process through a list kept under g_watchersLock, which Start enters and the destructor
 * leaves.
 */
#include "core/scan/ThreadWatchMutex.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/scan/WatchNotifier.h"
#include "kit/LogManager.h"

std::atomic<int> CThreadWatchMutex::s_bServerSide{0};

namespace {

constexpr int kManagerSide = 0;
constexpr int kServerSide = 1;

// The running watchers of this process, for the in-process quit signal.
std::mutex g_watchersLock;
std::vector<CThreadWatchMutex*>& Watchers() {
  static std::vector<CThreadWatchMutex*> watchers;
  return watchers;
}

}  // namespace

CThreadWatchMutex::CThreadWatchMutex(Callback callback)
    : m_side(kServerSide), m_foldersWindow(nullptr), m_devicesWindow1(nullptr), m_devicesWindow2(nullptr),
      m_callback(std::move(callback)) {
  s_bServerSide = kServerSide;
}

CThreadWatchMutex::CThreadWatchMutex(IWatchNotifier* foldersWindow, IWatchNotifier* devicesWindow, Callback callback)
    : m_side(kManagerSide), m_foldersWindow(foldersWindow), m_devicesWindow1(devicesWindow),
      m_devicesWindow2(devicesWindow), m_callback(std::move(callback)) {
  s_bServerSide = kManagerSide;
}

CThreadWatchMutex::~CThreadWatchMutex() {
  // Off the list first, so TriggerMutex(0), which holds the list's lock while it wakes the
  // watchers, cannot reach one that is being destroyed.
  Register(this, false);
  StopAndJoin();
}

void CThreadWatchMutex::Register(CThreadWatchMutex* watcher, bool add) {
  std::lock_guard<std::mutex> guard(g_watchersLock);
  auto& list = Watchers();
  list.erase(std::remove(list.begin(), list.end(), watcher), list.end());
  if (add) list.push_back(watcher);
}

int CThreadWatchMutex::Start() {
  LOG_VXMM(LOG_FINEST, "Started mutex watching thread");
  const std::string path = CChangeEventSocket::SocketPath(m_side);
  std::string error;
  if (!m_socket.Bind(path, error)) {
    LOG_VXMM(LOG_SEVERE, "Failed to CreateEvent: %d (%s)", errno, path.c_str());
    LOG_VXMM(LOG_SEVERE, "%s", error.c_str());
    return -1;
  }
  // Cleared before the watcher is listed; afterwards TriggerMutex(0) may set it at any moment, and
  // clearing it then would lose that quit.
  m_quitAsked = false;
  Register(this, true);
  const int result = CThread::Start();
  if (result != 0) Register(this, false);
  return result;
}

void CThreadWatchMutex::Stop() {
  m_quitAsked = true;
  CThread::Stop();
  // Run waits without a time limit, so the flags alone would not end it; they are set first
  // because Run tests them right after waking.
  m_waker.Wake();
}

std::string CThreadWatchMutex::GetEventName(int index) {
  if (index < 1 || index >= CChangeEventSocket::kIndexCount) return std::string();
  return CChangeEventSocket::SocketPath(index <= 6 ? kManagerSide : kServerSide);
}

void CThreadWatchMutex::TriggerMutex(int index) {
  if (index == 0) {
    std::lock_guard<std::mutex> guard(g_watchersLock);
    for (CThreadWatchMutex* watcher : Watchers()) {
      watcher->m_quitAsked = true;
      watcher->m_waker.Wake();
    }
    return;
  }
  const std::string path = GetEventName(index);
  if (path.empty()) return;
  if (CChangeEventSocket::Send(path, index) == CChangeEventSocket::kFailed)
    LOG_VXMM(LOG_SEVERE, "Failed to SetEvent: %d (%s)", errno, path.c_str());
}

void CThreadWatchMutex::Run() {
  while (!m_quitAsked && !IsQuitting()) {
    const int mask = m_socket.Wait(m_waker.Fd(), -1);
    if (mask < 0) {
      LOG_VXMM(LOG_SEVERE, "Waiting for mutexes returned with WAIT_FAILED state!");
      break;
    }
    if (m_quitAsked || IsQuitting()) {
      if (m_callback) m_callback(0);
      break;
    }
    // Bit n stands for index n: a mask of 18 has bits 1 and 4 set, so 1 is dispatched and then 4.
    for (int index = 1; index < CChangeEventSocket::kIndexCount; ++index)
      if (mask & (1 << index)) Dispatch(index);
  }
  m_waker.Drain();
  LOG_VXMM(LOG_FINEST, "Stopped mutex watching thread");
}

void CThreadWatchMutex::Dispatch(int index) {
  if (m_callback) m_callback(index);
  if (index == 1) {
    for (IWatchNotifier* window : {m_devicesWindow1, m_devicesWindow2})
      if (window) window->Post(kMsgUpdateDevices);
  } else if ((index == 4 || index == 6) && m_foldersWindow) {
    m_foldersWindow->Post(kMsgUpdateFolders);
  }
}
