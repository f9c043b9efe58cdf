#pragma once
// The answer slot of one action the remote player sent: the media controller
// completes it from the control point's thread, the sender waits for it. A
// late answer lands in its own slot, never in that of a later action.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class CThreadRemotePlayer;

class CActionSlot {
public:
  explicit CActionSlot(CThreadRemotePlayer* player) : m_player(player) {}

  // Stores the result, then wakes the waiter.
  void Complete(int result);
  // True when answered within `limit`; `result` then holds the answer's result.
  bool Wait(std::chrono::milliseconds limit, int& result);
  // Calls `call` with the player that sent the action, unless it forgot the
  // slot; the player cannot forget it meanwhile.
  void WithPlayer(const std::function<void(CThreadRemotePlayer&)>& call);
  // Returns once no WithPlayer call runs any more.
  void ForgetPlayer();

private:
  mutable std::mutex m_lock;
  std::condition_variable m_cond;
  bool m_done = false;
  int m_result = 0;
  std::mutex m_playerLock;  // guards m_player, held while a call runs
  CThreadRemotePlayer* m_player;
};

using CActionSlotRef = std::shared_ptr<CActionSlot>;
