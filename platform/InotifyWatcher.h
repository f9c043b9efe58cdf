#pragma once
// One inotify instance for a program: folders are watched with every folder
// below them (links followed, loops cut), watches are added as folders
// appear, and each subscription's event is set on any change below its root.
// An overflow of the kernel's queue sets every subscription's event (a rescan).
// Any thread; events are set on the watcher's own reader thread.
#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/Event.h"

class CInotifyWatcher {
public:
  enum class EStatus { kWatching, kNoSpace, kFailed };

  CInotifyWatcher();
  ~CInotifyWatcher();
  CInotifyWatcher(const CInotifyWatcher&) = delete;
  CInotifyWatcher& operator=(const CInotifyWatcher&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  // Watches `root` and the folders below it; `changed` (kept alive by the
  // caller until Unsubscribe) is set on each change. The subscription's ID
  // (0 when `root` cannot be watched at all: kFailed, or kNoSpace when the
  // watches ran out). kNoSpace with an ID: part of the tree is not watched.
  int Subscribe(const std::string& root, CEvent* changed, EStatus& status);
  void Unsubscribe(int id);
  // True once a folder below the subscription could not be watched for lack of watches.
  bool IsDegraded(int id);
  // True while the subscription still holds a watch (its root was not removed).
  bool IsWatching(int id);
  size_t WatchCount();

private:
  using Identity = std::pair<dev_t, ino_t>;
  struct SWatch {
    std::string path;
    std::set<int> subscriptions;
  };
  struct SSubscription {
    CEvent* changed = nullptr;
    bool degraded = false;
    std::set<int> watches;
  };

  void Run();
  void HandleEvents(const char* buffer, size_t length);
  // Adds `path` and the folders below it to subscription `id`; m_lock held.
  EStatus AddTree(int id, const std::string& path, std::set<Identity>& visited, int depth);
  void RemoveWatch(int wd);
  void SignalAll();

  int m_fd = -1;
  int m_wake[2] = {-1, -1};
  std::mutex m_lock;  // guards the maps
  std::map<int, SWatch> m_watches;             // by watch descriptor
  std::map<int, SSubscription> m_subscriptions; // by ID
  int m_nextId = 1;
  std::thread m_thread;
};
