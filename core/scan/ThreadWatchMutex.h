#pragma once
// The change-event watcher: one per program. It receives the event indexes
// 1..8 meant for its program (the manager 1..6, the server 7 and 8) on its
// side's change-event socket and hands each to the program's callback, lowest
// index first, once per wake however often it was sent. Index 0 (quit) only
// ever comes from inside the process (TriggerMutex(0) or Stop).
#include <atomic>
#include <functional>
#include <string>

#include "kit/PollWaker.h"
#include "kit/Thread.h"
#include "platform/ChangeEventSocket.h"

class IWatchNotifier;

class CThreadWatchMutex : public CThread {
public:
  using Callback = std::function<void(int index)>;
  static constexpr const char* kMsgUpdateFolders = "VexmiraMediaServer_msgUpdateFolders";
  static constexpr const char* kMsgUpdateDevices = "VexmiraMediaServer_msgUpdateDevices";

  // Server form: no windows; sets the process's side to 1.
  explicit CThreadWatchMutex(Callback callback);
  // Manager form: the main frame and the client-devices view (either may be
  // null, not owned); sets the process's side to 0.
  CThreadWatchMutex(IWatchNotifier* foldersWindow, IWatchNotifier* devicesWindow, Callback callback);
  ~CThreadWatchMutex() override;

  // Binds this side's socket and starts the thread. -1 (logged) when the socket
  // cannot be bound, e.g. another process of the same side holds it.
  int Start() override;
  void Stop() override;

  // Signals `index`: 0 quits this process's watcher; 1..6 go to the manager, 7
  // and 8 to the server. A receiver that is not running is skipped silently.
  static void TriggerMutex(int index);
  // The socket a signal of `index` goes to ("" for 0 or without a runtime folder).
  static std::string GetEventName(int index);
  // 1 in the server, 0 in the manager (0 before any watcher exists).
  static int ServerSide() { return s_bServerSide.load(); }

protected:
  void Run() override;

private:
  void Dispatch(int index);
  static void Register(CThreadWatchMutex* watcher, bool add);

  static std::atomic<int> s_bServerSide;
  const int m_side;
  IWatchNotifier* const m_foldersWindow;
  IWatchNotifier* const m_devicesWindow1;
  IWatchNotifier* const m_devicesWindow2;
  const Callback m_callback;
  CChangeEventSocket m_socket;
  CPollWaker m_waker;
  std::atomic<bool> m_quitAsked{false};
};
