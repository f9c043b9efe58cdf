#pragma once
// The process-wide pool of one connection kind: the calling thread's id to its
// connection object, guarded by the kind's own mutex. A connection is made and
// opened under that mutex, so other threads wait for a first open (creation,
// migration). A connection whose open failed stays in the map, closed, and is
// opened again by the thread's next request; so a failed open never leaks and
// the pointer handed out stays valid until the thread's entry is closed.
// A thread's closed connection that is open and idle is kept (newest first)
// for the next thread that needs one of its kind and file, so a short-lived
// user (an HTTP request) does not open the file again.
//
// Each SQLite connection on a WAL file holds a lock on it while open, and the
// process cannot close the descriptor of a closed connection while another
// one holds a lock on that file, so the process keeps as many descriptors as
// it ever had connections open at once. The connections of bounded threads
// (short-lived users such as HTTP requests, which give theirs back at the end
// of each request) and the kept ones together are bounded (by the cores, at
// least four): a bounded thread beyond it waits for one to be given back;
// when its wait runs out it opens one beyond the bound for the time it holds
// it (the bound itself never moves). A bounded thread takes its kinds in one
// order (CDBLockOrder's pool ranks: checked) and never waits while it holds a
// write lock, so waits cannot close a cycle; while it waits for a lock inside
// SQLite (CDBBusyWait) its slots are lent to others, so read-only requests do
// not queue behind writers. The program's own workers are bounded by their
// schedulers and never wait here. A connection given back is kept for the
// next thread: one of a bounded thread within the bound, one of a worker when
// fewer than `kept` are kept. The closer (CDBPoolCloser) frees the page cache of a
// kept connection unused for `releaseTime` and closes it after `idleTime`, or
// after `releaseTime` while more than `kept` are kept (a bound of many cores
// keeps few once quiet). After a burst (more than `burst`
// connections open at once, as in a scan, or more than `leftBehind` closed
// while others stayed open) has been over for `quietTime`, or once every kept
// connection has been unused for `idleTime`, it closes, at a moment no thread
// holds one,
// every kept connection and the data generation watchers: with no connection
// left on the file SQLite closes the descriptors left behind by the
// connections closed before; the heap is trimmed afterwards.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/db/DBLockOrder.h"
#include "core/db/DBPoolCloser.h"
#include "core/db/DBThreadGuard.h"
#include "core/db/DataVersion.h"
#include "kit/LogManager.h"
#include "platform/HeapMemory.h"

// Marks the calling thread as a bounded one (see CDBConnectionMap).
inline thread_local bool t_dbBoundedThread = false;
inline void MarkBoundedDBThread() { t_dbBoundedThread = true; }

// What the pools share: the pool ranks a bounded thread holds, how deep it is
// inside a pool's lock (no wait and no lending there), and the live pools that
// lend a waiting thread's slots (DBConnectionMap.cpp).
class CDBPoolLending {
public:
  CDBPoolLending();
  virtual ~CDBPoolLending();
  CDBPoolLending(const CDBPoolLending&) = delete;
  CDBPoolLending& operator=(const CDBPoolLending&) = delete;
  // The calling thread's pool ranks (a bit each) since the last close of all.
  static unsigned HeldRanks();
  static void NoteHeld(int rank, bool held);
  // A close of every connection: every thread's ranks are forgotten.
  static void ForgetAllHeld();
  // Counts the calling thread into or out of a pool's lock.
  static void EnterLock(int step);
  static bool InLock();

protected:
  // Lends (or takes back) the calling thread's slot of this pool.
  virtual void Lend(bool lend) = 0;
  // Leaves the pools that lend (first thing of a derived destructor).
  void StopLending();

private:
  static void LendAll(bool lend);
};

// The default bound of a pool: the cores, at least four.
inline size_t DefaultPoolBound() { return std::max<size_t>(4, std::thread::hardware_concurrency()); }

// Requests hold their connections for milliseconds at a time.
struct SDBPoolLimits {
  size_t alive = DefaultPoolBound();           // bounded threads' and kept connections at once
  std::chrono::milliseconds wait{5000};        // the longest wait for one given back
  std::chrono::milliseconds idleTime{30000};   // a kept connection unused this long is closed
  std::chrono::milliseconds releaseTime{2000};  // a kept connection unused this long frees its page cache
  std::chrono::milliseconds quietTime{5000};    // a burst over this long is swept
  size_t burst = 8;                             // more connections open at once than this: a burst
  size_t leftBehind = 2;                        // or more closed outside a sweep (their descriptors stay)
  size_t kept = 4;                              // kept when quiet (requests keep up to the bound while busy)
};

template <class T>
class CDBConnectionMap : private CDBPoolLending, private CDBPoolCloser::IPool {
public:
  // `kind` names the connections in the log.
  // `swept` runs after each sweep (what was cached under the ended data
  // generations can go). `rank` is the pool rank of the kind (CDBLockOrder).
  explicit CDBConnectionMap(const char* kind, SDBPoolLimits limits = {}, std::function<void()> swept = {},
                            int rank = CDBLockOrder::kUnranked)
      : m_kind(kind), m_limits(limits), m_swept(std::move(swept)), m_bound(limits.alive), m_rank(rank) {}
  ~CDBConnectionMap() {
    StopLending();
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_stop = true;
    }
    CDBPoolCloser::Shared().Remove(*this);
  }
  CDBConnectionMap(const CDBConnectionMap&) = delete;
  CDBConnectionMap& operator=(const CDBConnectionMap&) = delete;

  // The calling thread's connection: a kept one for which `fits(T&)` holds,
  // else one made by `make()` (a std::unique_ptr<T>, null when memory runs
  // out); opened by `open(T&)` when it is not open.
  template <class Make, class Open, class Fits>
  T* Get(Make make, Open open, Fits fits) {
    std::unique_lock<std::mutex> lock(m_lock);
    const std::thread::id id = std::this_thread::get_id();
    auto it = m_map.find(id);
    if (it == m_map.end()) {
      std::unique_ptr<T> made = Acquire(lock, fits);
      CInLock inLock;  // the connection is made under this pool's lock
      try {
        if (!made) made = make();
      } catch (const std::bad_alloc&) {
        return nullptr;
      }
      if (!made) return nullptr;
      it = m_map.emplace(id, std::move(made)).first;
      if (t_dbBoundedThread) {
        ++m_boundedHeld;
        NoteHeld(m_rank, true);
      }
      NoteCrowd();
      CDBThreadGuard::Arm();
    }
    T* connection = it->second.get();
    if (!connection->IsOpen()) {
      CInLock inLock;  // and opened under it
      open(*connection);
    }
    return connection;
  }

  // Closes and deletes every connection, kept ones included; or gives up the
  // calling thread's connection, which is kept when idle and within the bound
  // (and `keep`: a thread that looks again only in a minute or so has it
  // closed, so that no pass of the closer is due for it).
  void Close(bool all, bool keep = true) {
    std::unique_ptr<T> connection;  // one not kept closes after the lock is given up
    std::lock_guard<std::mutex> lock(m_lock);
    if (all) {
      m_map.clear();
      m_kept.clear();
      m_boundedHeld = 0;
      m_lentBy.clear();
      ForgetAllHeld();
      m_givenBack.notify_all();
      return;
    }
    const std::thread::id id = std::this_thread::get_id();
    auto it = m_map.find(id);
    if (it == m_map.end()) return;
    connection = std::move(it->second);
    m_map.erase(it);
    if (t_dbBoundedThread) {
      if (m_lentBy.erase(id) == 0 && m_boundedHeld > 0) --m_boundedHeld;
      NoteHeld(m_rank, false);
    }
    m_givenBack.notify_one();
    // The last one held back a burst's sweep, which is due: it comes now.
    if (m_map.empty() && Burst() && Clock::now() >= m_lastCrowd + m_limits.quietTime) CDBPoolCloser::Shared().Wake(*this);
    // Alone on its file, a closed connection leaves no descriptor behind.
    if (!keep && m_map.empty() && m_kept.empty()) return;
    const size_t kept = t_dbBoundedThread ? m_bound : m_limits.kept;
    if (!keep || !connection->IsIdle() || m_kept.size() >= kept || m_boundedHeld + m_kept.size() >= m_bound) {
      NoteLeftBehind();
      return;
    }
    connection->HandOver();
    m_kept.push_back({std::move(connection), Clock::now()});
    // What a kept one needs first is its release or its close; a pass
    // planned sooner sees it then (so a request wakes no thread).
    if (m_kept.size() == 1)
      CDBPoolCloser::Shared().Wake(*this, m_kept.back().since + std::min(m_limits.releaseTime, m_limits.idleTime));
  }

  // Whether a burst waits for its sweep (for tests).
  bool SweepPending() {
    std::lock_guard<std::mutex> lock(m_lock);
    return Burst();
  }

  // Connections in use by threads.
  size_t Count() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_map.size();
  }


  // Idle connections kept for the next thread.
  size_t KeptCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_kept.size();
  }

private:
  using Clock = std::chrono::steady_clock;
  struct SKept {
    std::unique_ptr<T> connection;
    Clock::time_point since;
    bool released = false;  // its page cache freed
  };

  // Counts the calling thread inside this pool's lock.
  struct CInLock {
    CInLock() { EnterLock(1); }
    ~CInLock() { EnterLock(-1); }
    CInLock(const CInLock&) = delete;
    CInLock& operator=(const CInLock&) = delete;
  };

  bool Burst() const { return m_peak > m_limits.burst || m_closedSince > m_limits.leftBehind; }

  // A bounded thread waiting inside SQLite lends its slot (at most as many
  // as the bound at once), and takes it back when the wait is over, beyond
  // the bound if need be.
  void Lend(bool lend) override {
    if (!t_dbBoundedThread || InLock()) return;
    std::lock_guard<std::mutex> lock(m_lock);
    const std::thread::id id = std::this_thread::get_id();
    if (m_map.find(id) == m_map.end()) return;
    if (!lend) {
      if (m_lentBy.erase(id) > 0) ++m_boundedHeld;
      return;
    }
    if (m_lentBy.size() >= m_bound || !m_lentBy.insert(id).second) return;
    if (m_boundedHeld > 0) --m_boundedHeld;
    m_givenBack.notify_one();
  }

  // Notes how many connections are open now; a burst is swept by the closer
  // once it is over.
  void NoteCrowd() {
    const size_t open = m_map.size() + m_kept.size();
    if (open <= m_limits.burst) {
      m_peak = std::max(m_peak, open);
      return;
    }
    const bool started = Burst();
    m_peak = std::max(m_peak, open);
    NoteBurst(started);
  }

  // Notes a connection closed outside a sweep: while any other stays open on
  // its file, SQLite keeps its descriptors.
  void NoteLeftBehind() {
    const bool started = Burst();
    if (++m_closedSince > m_limits.leftBehind) NoteBurst(started);
  }

  void NoteBurst(bool started) {
    m_lastCrowd = Clock::now();
    if (!started) CDBPoolCloser::Shared().Wake(*this);  // it may have nothing due
  }

  // A kept connection that fits, or null when the caller is to make one; a
  // bounded thread waits while the bound is reached, at most the limits' wait,
  // unless it holds a write lock, a later pool rank or another pool's lock.
  template <class Fits>
  std::unique_ptr<T> Acquire(std::unique_lock<std::mutex>& lock, Fits& fits) {
    if (!t_dbBoundedThread) return TakeKept(fits);
    const bool inOrder = m_rank == CDBLockOrder::kUnranked || CDBLockOrder::CheckPool(m_rank, HeldRanks());
    if (!inOrder || CDBLockOrder::HoldsWrite() || InLock()) return TakeKept(fits);
    const Clock::time_point deadline = Clock::now() + m_limits.wait;
    for (bool late = false;; late = m_givenBack.wait_until(lock, deadline) == std::cv_status::timeout) {
      if (m_boundedHeld < m_bound) return TakeKept(fits);
      if (late) {
        if (!m_overran)
          LOG_VXMM(LOG_WARNING, "No %s database connection was given back within %lld ms: opening one more than %zu",
                   m_kind, static_cast<long long>(m_limits.wait.count()), m_bound);
        m_overran = true;
        return TakeKept(fits);
      }
    }
  }

  // The newest kept connection that fits; kept ones that no longer can
  // (their file replaced or moved) are closed on the way, and so are the data
  // generation watchers, which may hold such a file open.
  template <class Fits>
  std::unique_ptr<T> TakeKept(Fits& fits) {
    while (!m_kept.empty()) {
      std::unique_ptr<T> connection = std::move(m_kept.back().connection);
      m_kept.pop_back();
      if (fits(*connection)) return connection;
      connection.reset();
      NoteLeftBehind();
      CDataVersion::Close();
    }
    return nullptr;
  }

  // A pass of the closer: frees the page cache of kept connections, closes
  // them once unused for the idle time (the oldest are first), and sweeps
  // bursts; returns when the pool is due next.
  Clock::time_point CloseDue() override {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stop) {
      const Clock::time_point now = Clock::now();
      // All kept ones unused for the idle time and none in use: swept, so the
      // descriptors of the connections closed before them go too.
      if (!m_kept.empty() && m_map.empty() && now >= m_kept.back().since + m_limits.idleTime) {
        Sweep(lock);
        continue;
      }
      // The oldest go once unused for the idle time, and those beyond the
      // few kept when quiet once unused for the release time.
      while (!m_kept.empty() && (now >= m_kept.front().since + m_limits.idleTime ||
                                 (m_kept.size() > m_limits.kept && now >= m_kept.front().since + m_limits.releaseTime))) {
        m_kept.erase(m_kept.begin());
        m_givenBack.notify_one();
        NoteLeftBehind();
      }
      Clock::time_point next = m_kept.empty() ? Clock::time_point::max() : m_kept.front().since + m_limits.idleTime;
      if (m_kept.size() > m_limits.kept) next = std::min(next, m_kept.front().since + m_limits.releaseTime);
      for (SKept& kept : m_kept) {
        if (kept.released) continue;
        if (now >= kept.since + m_limits.releaseTime) {
          kept.connection->ReleaseMemory();
          kept.released = true;
        } else {
          next = std::min(next, kept.since + m_limits.releaseTime);
        }
      }
      if (Burst()) {
        const Clock::time_point due = m_lastCrowd + m_limits.quietTime;
        if (now >= due && m_map.empty()) {
          Sweep(lock);
          continue;
        }
        // A thread holds one at the due time: its give-back wakes the closer.
        if (now < due) next = std::min(next, due);
      }
      return next;
    }
    return Clock::time_point::max();
  }

  // Closes every kept connection, then the watchers, and trims the heap, all
  // without the lock: the last close of a file checkpoints its log.
  void Sweep(std::unique_lock<std::mutex>& lock) {
    std::vector<SKept> kept = std::move(m_kept);
    m_kept.clear();
    m_peak = 0;
    m_closedSince = 0;
    m_givenBack.notify_all();
    lock.unlock();
    kept.clear();
    CDataVersion::Close();
    if (m_swept) m_swept();
    vxm::GiveBackFreeHeap();
    lock.lock();
  }

  const char* m_kind;
  const SDBPoolLimits m_limits;
  const std::function<void()> m_swept;
  const size_t m_bound;  // bounded threads' and kept connections: the limit
  const int m_rank;
  size_t m_boundedHeld = 0;  // connections in use by bounded threads, less those lent
  std::unordered_set<std::thread::id> m_lentBy;  // bounded threads whose slot is lent
  std::mutex m_lock;
  std::condition_variable m_givenBack;
  std::unordered_map<std::thread::id, std::unique_ptr<T>> m_map;
  std::vector<SKept> m_kept;  // oldest first
  size_t m_peak = 0;  // connections open at once (in use and kept) since the last sweep
  size_t m_closedSince = 0;  // connections closed outside a sweep since the last one
  Clock::time_point m_lastCrowd{};  // when a burst last grew
  bool m_stop = false;
  bool m_overran = false;
};
