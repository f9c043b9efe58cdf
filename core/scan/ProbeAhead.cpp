/*
 * Runs file reads on worker threads and hands the results over by path. Add puts a path in
 * m_queued and m_todo; Work moves it out of m_todo, reads it with the lock released and stores the
 * result in m_done; Take waits for that result and then forgets the path, which may be queued
 * again. One condition variable serves both the workers and the taker, so changes are announced
 * with notify_all.
 */
#include "core/scan/ProbeAhead.h"

#include "core/db/DB.h"
#include "core/info/FFmpegHelper.h"

CProbeAhead::CProbeAhead(bool server, const CDBUpdateFolderSettings& settings)
    : m_bServer(server), m_settings(settings) {}

CProbeAhead::~CProbeAhead() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stop = true;
  }
  m_changed.notify_all();
  // Joined with the lock released, as a worker still needs it to store its last result.
  for (std::thread& thread : m_threads) thread.join();
}

void CProbeAhead::Add(const std::vector<std::string>& paths) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const std::string& path : paths)
      if (m_queued.insert(path).second) m_todo.push_back(path);
    // Two queued paths start two threads; with three running, further paths start none.
    while (m_threads.size() < kThreads && m_threads.size() < m_queued.size())
      m_threads.emplace_back(&CProbeAhead::Work, this);
  }
  m_changed.notify_all();
}

std::unique_ptr<SResolvedFile> CProbeAhead::Take(const std::string& path) {
  std::unique_lock<std::mutex> lock(m_lock);
  if (!m_queued.count(path)) return nullptr;
  m_changed.wait(lock, [&] { return m_done.count(path) != 0; });
  std::unique_ptr<SResolvedFile> result = std::move(m_done[path]);
  m_done.erase(path);
  m_queued.erase(path);
  return result;
}

bool CProbeAhead::Ready(const std::string& path) {
  std::lock_guard<std::mutex> guard(m_lock);
  return !m_queued.count(path) || m_done.count(path) != 0;
}

// Each read ends before the thread looks at the stop flag again.
void CProbeAhead::Work() {
  for (;;) {
    std::string path;
    {
      std::unique_lock<std::mutex> lock(m_lock);
      m_changed.wait(lock, [this] { return m_stop || !m_todo.empty(); });
      if (m_stop) break;
      path = std::move(m_todo.front());
      m_todo.pop_front();
    }
    std::unique_ptr<SResolvedFile> result;
    CDB* db = CDB::GetDB(m_bServer);
    if (db && db->IsOpen()) {
      result = std::make_unique<SResolvedFile>();
      result->resolved = db->ResolveFile(path, result->item, result->specialKind, result->externalKind,
                                         result->externalPath, m_settings);
      result->tags = db->FFmpeg()->TakeLastTags();
      result->grabSource = db->FFmpeg()->TakeLastGrabSource();
    }
    {
      std::lock_guard<std::mutex> guard(m_lock);
      // Stored even when null for want of a connection; otherwise Take would wait for this path
      // forever.
      m_done[path] = std::move(result);
    }
    m_changed.notify_all();
  }
  CDB::CloseDB(false);
}
