#include "core/db/DBBusyWait.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "common/StringUtils.h"
#include "core/db/DBFuncs.h"
#include "kit/LogManager.h"
#include "platform/FileLocks.h"

namespace {

using Clock = std::chrono::steady_clock;

// When a stop's grace ends (steady clock ticks), 0 without a stop.
std::atomic<Clock::rep> g_stopAt{0};
std::atomic<CDBBusyWait::LendFn> g_lend{nullptr};

struct SThreadWait {
  int depth = 0;          // scopes open
  bool inOrder = true;    // of the innermost scope
  bool lent = false;      // the thread's pool slots are lent
  Clock::time_point start{};
  bool waiting = false;   // the call of the outer scope has met a busy file
  bool told = false;      // ... and told who holds it
  Clock::time_point waitingSince{};
  Clock::rep finalAt = 0;  // a stop's waits end here on this thread (its last writes), 0 without
};

thread_local SThreadWait t_wait;

// The waits of this process's threads for a file, ended by a commit of its
// connections to it. A commit gives the write lock back to one writer only,
// so it wakes one waiter (the longest waiting, about): waking every waiter
// has all of them try the lock again and all but one go back to sleep, on
// every commit of a busy scan. A waiter woken in vain, or one waiting for
// the other program, sees the file again at the end of its short pause.
// Files share a fixed set of slots by the hash of their names; a collision
// only wakes a waiter of another file.
class CCommits {
public:
  // Sleeps up to `pause`, less when a commit to `file` lands meanwhile.
  void Wait(const char* file, std::chrono::steady_clock::duration pause) {
    SSlot& slot = SlotOf(file);
    const uint64_t seen = slot.count.load();
    slot.waiters.fetch_add(1);
    {
      std::unique_lock<std::mutex> lock(slot.lock);
      slot.landed.wait_for(lock, pause, [&] { return slot.count.load() != seen; });
    }
    slot.waiters.fetch_sub(1);
  }
  void Landed(const char* file) {
    SSlot& slot = SlotOf(file);
    slot.count.fetch_add(1);
    if (slot.waiters.load() == 0) return;
    std::lock_guard<std::mutex> lock(slot.lock);
    slot.landed.notify_one();
  }

private:
  struct SSlot {
    std::atomic<uint64_t> count{0};
    std::atomic<int> waiters{0};
    std::mutex lock;
    std::condition_variable landed;
  };
  SSlot& SlotOf(const char* file) {
    return m_slots[std::hash<std::string_view>{}(file ? file : "") % std::size(m_slots)];
  }

  SSlot m_slots[16];
};

CCommits g_commits;

// SQLite's own automatic checkpoint, which the commit hook takes over.
constexpr int kAutoCheckpointFrames = 1000;

// A checkpoint syncs the log and the file. SQLite's default runs one after
// every commit while the log holds its frames or more, and during a scan
// readers of older snapshots keep the log from starting over: two syncs a
// commit. Here a file's log is checkpointed again only once it has grown by
// as many frames since this process's last checkpoint of it.
class CCheckpoints {
public:
  bool Due(const char* file, int frames) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_last.find(std::string_view(file));
    if (it == m_last.end()) it = m_last.emplace(file, 0).first;
    int& last = it->second;
    if (frames < last) last = 0;  // the log started over
    if (frames < last + kAutoCheckpointFrames) return false;
    last = frames;
    ++m_run;
    return true;
  }
  uint64_t Run() const { return m_run.load(); }

private:
  std::mutex m_lock;
  std::map<std::string, int, std::less<>> m_last;  // file -> log frames at its last checkpoint
  std::atomic<uint64_t> m_run{0};
};

CCheckpoints g_checkpoints;

// After a commit to the write-ahead log, its write lock given back: wakes the
// waiting threads, then checkpoints when due.
int Committed(void*, sqlite3* db, const char* name, int frames) {
  const char* file = sqlite3_db_filename(db, name);
  g_commits.Landed(file);
  if (frames < kAutoCheckpointFrames) return SQLITE_OK;
  if (g_checkpoints.Due(file ? file : "", frames)) sqlite3_wal_checkpoint(db, name);
  return SQLITE_OK;
}

// Short sleeps: a lock given back is seen within a few milliseconds, at
// once when a connection of this process gave it back by a commit.
constexpr int kDelaysMs[] = {1, 1, 2, 2, 5, 5, 10};
// A write out of lock order may wait this long: enough for a holder that
// waits for nothing to finish, short where the holder waits for this thread.
constexpr int kOutOfOrderWaitMs = 100;

// A statement that waits this long tells once who holds the lock.
constexpr auto kTellHolderAfter = std::chrono::seconds(5);
// The write lock of a file in write-ahead-log mode: a lock on this byte of its "-shm" file.
constexpr uint64_t kWalWriteLockByte = 120;

std::string HolderName(pid_t pid) {
  if (pid <= 0) return "a process not known (the lock may have just been given up)";
  if (pid == getpid()) return "another connection of this program";
  const std::string program = vxm::ProgramName(pid);
  if (program == "VexmiraMedia") return vxm::Format("the manager (pid %d)", static_cast<int>(pid));
  if (program == "VexmiraMediaServer") return vxm::Format("the server (pid %d)", static_cast<int>(pid));
  return vxm::Format("%s (pid %d)", program.empty() ? "a process" : program.c_str(), static_cast<int>(pid));
}

void TellHolder(sqlite3* db, Clock::duration waited) {
  const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
  if (!file || !*file) return;
  const pid_t holder = vxm::WriteLockHolder(std::string(file) + "-shm", kWalWriteLockByte);
  LOG_VXMM(LOG_WARNING, "Waited %lld s for the write lock of %s, held by %s; still waiting",
           static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(waited).count()), file,
           HolderName(holder).c_str());
}

// Notes a busy report of `db` in the calling thread's wait; the first past
// kTellHolderAfter tells who holds the lock.
void NoteWait(SThreadWait& w, sqlite3* db, int count, Clock::time_point now) {
  if (count == 0 && w.depth == 0) w.waiting = false;  // outside a scope each wait is its own
  if (!w.waiting) {
    w.waiting = true;
    w.told = false;
    w.waitingSince = now;
  }
  if (w.told || now - w.waitingSince < kTellHolderAfter) return;
  w.told = true;
  TellHolder(db, now - w.waitingSince);
}

Clock::time_point StopAt() {
  const Clock::rep at = g_stopAt.load();
  return at == 0 ? Clock::time_point::max() : Clock::time_point(Clock::duration(std::max(at, t_wait.finalAt)));
}

}  // namespace

uint64_t CDBBusyWait::CheckpointsRun() { return g_checkpoints.Run(); }

void CDBBusyWait::Install(sqlite3* db) {
  if (!db) return;
  sqlite3_busy_handler(db, &CDBBusyWait::Handler, db);
  sqlite3_wal_hook(db, &Committed, nullptr);
}

int CDBBusyWait::Handler(void* db, int count) {
  SThreadWait& w = t_wait;
  const Clock::time_point now = Clock::now();
  if (count == 0) w.start = now;
  NoteWait(w, static_cast<sqlite3*>(db), count, now);
  int limitMs = CDBFuncs::RetryFigures().busyTimeoutMs;
  if (!w.inOrder) limitMs = std::min(limitMs, kOutOfOrderWaitMs);
  const Clock::time_point deadline = std::min(w.start + std::chrono::milliseconds(limitMs), StopAt());
  if (now >= deadline) return 0;
  if (w.depth > 0 && !w.lent) {
    if (const LendFn lend = g_lend.load()) lend(true);
    w.lent = true;
  }
  const auto pause = std::chrono::milliseconds(kDelaysMs[std::min<size_t>(count, std::size(kDelaysMs) - 1)]);
  const char* file = sqlite3_db_filename(static_cast<sqlite3*>(db), "main");
  g_commits.Wait(file, std::min<Clock::duration>(pause, deadline - now));
  return 1;
}

CDBBusyWait::CScope::CScope(bool inOrder) : m_inOrder(t_wait.inOrder), m_outer(t_wait.depth == 0) {
  if (m_outer) t_wait.waiting = false;
  ++t_wait.depth;
  t_wait.inOrder = inOrder;
}

CDBBusyWait::CScope::~CScope() {
  SThreadWait& w = t_wait;
  --w.depth;
  w.inOrder = m_inOrder;
  if (!m_outer || !w.lent) return;
  w.lent = false;
  if (const LendFn lend = g_lend.load()) lend(false);
}

void CDBBusyWait::BeginStop(std::chrono::milliseconds grace) {
  const Clock::rep at = (Clock::now() + grace).time_since_epoch().count();
  Clock::rep none = 0;
  g_stopAt.compare_exchange_strong(none, at);
}

bool CDBBusyWait::Stopped() { return Clock::now() >= StopAt(); }

CDBBusyWait::CFinalWrites::CFinalWrites() : m_saved(t_wait.finalAt) {
  t_wait.finalAt = (Clock::now() + kGrace).time_since_epoch().count();
}

CDBBusyWait::CFinalWrites::~CFinalWrites() { t_wait.finalAt = m_saved; }

void CDBBusyWait::ResetForTest() { g_stopAt = 0; }

void CDBBusyWait::SetLender(LendFn lend) { g_lend = lend; }
