#pragma once
// The remote player's notifier in tests: keeps every call, and waits for them.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/player/RemotePlayerNotifier.h"

namespace playertest {

class CRecordingNotifier : public IRemotePlayerNotifier {
public:
  struct SError {
    int instruction, content;
    std::string text;
  };
  void ShowError(int instructionId, int contentId, const std::string& content) override {
    Add([&] { errors.push_back({instructionId, contentId, content}); });
  }
  void SetFileStatus(int64_t deviceId, int64_t fileId, int status) override {
    Add([&] { statuses.push_back(std::to_string(deviceId) + "/" + std::to_string(fileId) + "=" + std::to_string(status)); });
  }
  void PlayerChanged(int64_t) override { Add([&] { ++changes; }); }
  bool LoopPlayback() override { return loop; }

  // Waits until `done` holds (checked under the lock) or `limit` passed.
  template <class Predicate>
  bool WaitFor(std::chrono::milliseconds limit, Predicate done) {
    std::unique_lock lock(m_lock);
    return m_cond.wait_for(lock, limit, [&] { return done(); });
  }
  std::vector<SError> Errors() {
    std::lock_guard lock(m_lock);
    return errors;
  }
  std::vector<std::string> Statuses() {
    std::lock_guard lock(m_lock);
    return statuses;
  }

  bool loop = true;
  // Read only under the lock (WaitFor's predicate runs under it).
  std::vector<SError> errors;
  std::vector<std::string> statuses;
  int changes = 0;

private:
  template <class F>
  void Add(F change) {
    {
      std::lock_guard lock(m_lock);
      change();
    }
    m_cond.notify_all();
  }
  std::mutex m_lock;
  std::condition_variable m_cond;
};

}  // namespace playertest
