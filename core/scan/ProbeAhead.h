#pragma once
// Reads the new media files of a folder on a few threads of its own, each
// with its own library connection, ahead of the walk that adds them in its
// own order with what was read. Used by one walk thread.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/db/DBUpdateFolderSettings.h"
#include "core/library/ResolvedFile.h"

class CProbeAhead {
public:
  CProbeAhead(bool server, const CDBUpdateFolderSettings& settings);
  // Reads nothing more; waits for the reads under way.
  ~CProbeAhead();
  CProbeAhead(const CProbeAhead&) = delete;
  CProbeAhead& operator=(const CProbeAhead&) = delete;

  // Queues `paths` (new files, each once); the threads start with the first ones.
  void Add(const std::vector<std::string>& paths);
  // What was read of `path`, waiting while it is read; null when it was not
  // queued or its thread had no connection (the caller then reads it itself).
  std::unique_ptr<SResolvedFile> Take(const std::string& path);
  // True when Take(path) would not wait.
  bool Ready(const std::string& path);

  static constexpr size_t kThreads = 3;

private:
  void Work();

  const bool m_bServer;
  const CDBUpdateFolderSettings m_settings;
  std::mutex m_lock;  // guards the members below
  std::condition_variable m_changed;
  std::deque<std::string> m_todo;
  std::unordered_set<std::string> m_queued;  // queued and not yet taken
  std::unordered_map<std::string, std::unique_ptr<SResolvedFile>> m_done;
  bool m_stop = false;
  std::vector<std::thread> m_threads;
};
