// Per-thread connections: one per thread and kind, closed by CloseDB or when the thread ends.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <set>
#include <string>
#include <thread>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBConnectionMap.h"
#include "core/db/DBHelper.h"
#include "core/db/DBLockOrder.h"
#include "db/DBTestEnv.h"

namespace {

using ConnectionsTest = CDBTestEnv;

TEST_F(ConnectionsTest, EachThreadHasItsOwnConnection) {
  constexpr int kThreads = 8;
  std::barrier all(kThreads + 1);
  std::vector<CDBConfig*> got(kThreads);
  std::vector<sqlite3*> handles(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      CDBConfig* db = CDBConfig::GetDB(true, false);
      got[i] = CDBConfig::GetDB(true, false) == db ? db : nullptr;  // twice: the same one
      handles[i] = db->Handle();
      all.arrive_and_wait();  // every thread holds its connection
      all.arrive_and_wait();  // checked; now end (the guard closes it)
    });
  all.arrive_and_wait();
  EXPECT_EQ(CDBConfig::ConnectionCount(), static_cast<size_t>(kThreads));
  EXPECT_EQ(std::set<CDBConfig*>(got.begin(), got.end()).size(), static_cast<size_t>(kThreads));
  EXPECT_EQ(std::set<sqlite3*>(handles.begin(), handles.end()).size(), static_cast<size_t>(kThreads));
  EXPECT_EQ(got.end(), std::find(got.begin(), got.end(), nullptr));
  EXPECT_EQ(handles.end(), std::find(handles.begin(), handles.end(), nullptr));
  all.arrive_and_wait();
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(CDBConfig::ConnectionCount(), 0u);
}

TEST_F(ConnectionsTest, CloseAllClosesOtherThreadsConnections) {
  std::barrier step(2);
  std::thread worker([&] {
    ASSERT_TRUE(CDB::GetDB(true)->IsOpen());
    ASSERT_TRUE(CDBHelper::GetDB(true)->IsOpen());
    step.arrive_and_wait();
    step.arrive_and_wait();  // closed by the main thread meanwhile
  });
  step.arrive_and_wait();
  EXPECT_EQ(CDB::ConnectionCount(), 1u);
  EXPECT_EQ(CDBHelper::ConnectionCount(), 1u);
  EXPECT_EQ(CDBConfig::ConnectionCount(), 1u);  // read the database folder
  CDB::CloseDB(true);
  CDBHelper::CloseDB(true);
  CDBConfig::CloseDB(true);
  EXPECT_EQ(CDB::ConnectionCount() + CDBHelper::ConnectionCount() + CDBConfig::ConnectionCount(), 0u);
  step.arrive_and_wait();
  worker.join();
  // No connection is left on the files: the last close removed the write-ahead logs.
  EXPECT_NE(access((DataFolder() + "VexmiraMediaMain.vxm").c_str(), F_OK), -1);
  EXPECT_EQ(access((DataFolder() + "VexmiraMediaMain.vxm-wal").c_str(), F_OK), -1);
  EXPECT_EQ(access((ConfigPath() + "-wal").c_str(), F_OK), -1);
}

TEST_F(ConnectionsTest, CloseOnThreadWithoutConnectionThenReopen) {
  CDBConfig::CloseDB(false);
  EXPECT_EQ(CDBConfig::ConnectionCount(), 0u);
  CDBConfig* db = CDBConfig::GetDB(false, false);
  ASSERT_TRUE(db->IsOpen());
  EXPECT_FALSE(db->IsServer());
  EXPECT_FALSE(db->Existed());  // this connection made the file
  CDBConfig::CloseDB(false);
  EXPECT_EQ(CDBConfig::ConnectionCount(), 0u);
  db = CDBConfig::GetDB(false, false);
  EXPECT_TRUE(db->IsOpen());
  EXPECT_TRUE(db->Existed());
}

// A failed open keeps no file handle, stays the thread's object and is tried
// again on the thread's next request.
TEST_F(ConnectionsTest, FailedOpenIsRetriedOnTheSameObject) {
  ASSERT_TRUE(vxmtest::WriteFile(Root() + "not-a-folder", "x"));
  setenv("XDG_DATA_HOME", (Root() + "not-a-folder/").c_str(), 1);
  CDBConfig* db = CDBConfig::GetDB(true, false);
  ASSERT_NE(db, nullptr);
  EXPECT_FALSE(db->IsOpen());
  EXPECT_FALSE(db->OpenError().empty());
  EXPECT_EQ(CDBConfig::ConnectionCount(), 1u);
  EXPECT_FALSE(db->GetLogging());  // getters keep their defaults
  setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
  EXPECT_EQ(CDBConfig::GetDB(true, false), db);
  EXPECT_TRUE(db->IsOpen());
  EXPECT_TRUE(db->OpenError().empty());
}

TEST_F(ConnectionsTest, MainAndHelperLiveInTheConfiguredFolder) {
  CDB* main = CDB::GetDB(true);
  ASSERT_TRUE(main->IsOpen()) << main->OpenError();
  CDBHelper* helper = CDBHelper::GetDB(true);
  ASSERT_TRUE(helper->IsOpen()) << helper->OpenError();
  EXPECT_EQ(CDBLibraryConnection::DatabaseFolder(true), DataFolder());
  EXPECT_TRUE(Logged("DB path: " + DataFolder() + "VexmiraMediaMain.vxm", LOG_INFO));
  EXPECT_TRUE(Logged("DB path: " + DataFolder() + "VexmiraMediaHelper.vxm", LOG_INFO));
  for (const char* name : {"VexmiraMediaMain.vxm", "VexmiraMediaHelper.vxm"})
    EXPECT_EQ(CRawDB(DataFolder() + name).Text("PRAGMA journal_mode"), "wal") << name;
  EXPECT_NE(main->FFmpeg(), nullptr);
  EXPECT_NE(helper->Image(), nullptr);
}

}  // namespace

namespace {

using ConnectionsKeptTest = CDBTestEnv;

// An ended thread's idle connection serves the next thread without opening
// the file again, and counts as one that found the file.
TEST_F(ConnectionsKeptTest, AnEndedThreadsIdleConnectionServesTheNextThread) {
  CDBConfig::CloseDB(false);
  CDB* first = nullptr;
  bool firstExisted = true;
  std::thread([&] {
    first = CDB::GetDB(true);
    firstExisted = first->Existed();
  }).join();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(firstExisted);  // it made the file
  EXPECT_EQ(CDB::ConnectionCount(), 0u);
  CDB* second = nullptr;
  bool secondExisted = false;
  std::thread([&] {
    second = CDB::GetDB(true);
    secondExisted = second->Existed() && second->IsOpen();
  }).join();
  EXPECT_EQ(second, first);
  EXPECT_TRUE(secondExisted);
}

// A connection given up inside a transaction is closed, so its work is rolled
// back and no lock outlives the thread.
TEST_F(ConnectionsKeptTest, AConnectionLeftInATransactionIsClosed) {
  std::thread([] {
    CDB* db = CDB::GetDB(true);
    ASSERT_TRUE(db->BeginTransaction());
    ASSERT_EQ(CDBFuncs::SQLExecute(db->Handle(), "CREATE TABLE LeftOpen(x);"), SQLITE_DONE);
  }).join();
  CDB* db = CDB::GetDB(true);
  ASSERT_TRUE(db->IsOpen());
  ASSERT_TRUE(db->BeginTransaction());
  db->EndTransaction();
  EXPECT_EQ(CRawDB(DataFolder() + "VexmiraMediaMain.vxm").Text("SELECT count(*) FROM sqlite_master WHERE name='LeftOpen'"),
            "0");
}

// A kept connection on another file than the one asked for is not handed out.
TEST_F(ConnectionsKeptTest, AKeptConnectionOnAnotherFileIsNotReused) {
  CDBConfig::CloseDB(false);
  std::thread([] { ASSERT_TRUE(CDBConfig::GetDB(true, false)->IsOpen()); }).join();
  const std::string other = Root() + "other/";
  setenv("XDG_DATA_HOME", other.c_str(), 1);
  CDBConfig* db = CDBConfig::GetDB(true, false);
  ASSERT_TRUE(db->IsOpen()) << db->OpenError();
  EXPECT_FALSE(db->Existed());  // made in the other folder
  EXPECT_EQ(access((other + "VexmiraMedia/VexmiraMediaConfig.vxm").c_str(), F_OK), 0);
  setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
}

// A kept connection whose file was deleted since is not handed out: the next
// thread makes the file anew.
TEST_F(ConnectionsKeptTest, AKeptConnectionOnADeletedFileIsNotReused) {
  CDBConfig::CloseDB(false);
  std::thread([] { ASSERT_TRUE(CDBConfig::GetDB(true, false)->IsOpen()); }).join();
  const std::string path = DataFolder() + "VexmiraMediaConfig.vxm";
  for (const char* suffix : {"", "-wal", "-shm"}) unlink((path + suffix).c_str());
  CDBConfig* db = CDBConfig::GetDB(true, false);
  ASSERT_TRUE(db->IsOpen()) << db->OpenError();
  EXPECT_FALSE(db->Existed());
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
}

}  // namespace

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A connection that is always open and idle; counts how many are alive.
class CCountedConnection {
public:
  explicit CCountedConnection(std::atomic<int>& alive) : m_alive(alive) { ++m_alive; }
  ~CCountedConnection() { --m_alive; }
  bool IsOpen() const { return true; }
  bool IsIdle() const { return true; }
  void HandOver() { m_released = false; }
  void ReleaseMemory() { m_released = true; }
  bool Released() const { return m_released; }

private:
  std::atomic<int>& m_alive;
  std::atomic<bool> m_released{false};
};

// Context switches of the threads named `name` so far, from /proc/self/task.
long ThreadSwitches(const std::string& name) {
  long switches = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string threadName;
    if (!std::getline(comm, threadName) || threadName != name) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.find("ctxt_switches:") != std::string::npos) switches += std::atol(line.c_str() + line.find(':') + 1);
  }
  return switches;
}

class ConnectionsPoolTest : public CDBTestEnv {
protected:
  using Pool = CDBConnectionMap<CCountedConnection>;
  void TearDown() override {
    if (!m_holders.empty()) m_release.count_down();
    for (std::thread& holder : m_holders) holder.join();
    CDBTestEnv::TearDown();
  }
  Pool& MakePool(size_t alive, int waitMs, int idleMs, int releaseMs = 2000, int quietMs = 5000, size_t burst = 8) {
    m_pool = std::make_unique<Pool>("test",
                                    SDBPoolLimits{alive, milliseconds(waitMs), milliseconds(idleMs),
                                                  milliseconds(releaseMs), milliseconds(quietMs), burst},
                                    [this] { ++m_sweeps; });
    return *m_pool;
  }
  // As one of the program's own workers would.
  CCountedConnection* GetAsWorker(Pool& pool) {
    return pool.Get([this] { return std::make_unique<CCountedConnection>(m_alive); }, [](CCountedConnection&) {},
                    [](const CCountedConnection&) { return true; });
  }
  // As a request thread would.
  CCountedConnection* Get(Pool& pool) {
    MarkBoundedDBThread();
    return pool.Get([this] { return std::make_unique<CCountedConnection>(m_alive); }, [](CCountedConnection&) {},
                    [](const CCountedConnection&) { return true; });
  }
  // A thread that gets a connection into `got`, and gives it back at the end of the test.
  void Hold(Pool& pool, std::atomic<CCountedConnection*>& got) {
    m_holders.emplace_back([this, &pool, &got] {
      got = Get(pool);
      m_release.wait();
      pool.Close(false);
    });
  }
  // Waits up to 5 s for `done`.
  static bool Eventually(const std::function<bool()>& done) {
    for (const auto start = Clock::now(); !done(); std::this_thread::sleep_for(milliseconds(2)))
      if (Clock::now() - start > milliseconds(5000)) return false;
    return true;
  }

  std::atomic<int> m_alive{0};
  std::atomic<int> m_sweeps{0};
  std::unique_ptr<Pool> m_pool;  // outlives the holders, joined by TearDown
  std::latch m_release{1};
  std::vector<std::thread> m_holders;
};

// A thread beyond the bound waits, and gets the connection given back.
TEST_F(ConnectionsPoolTest, ThreadsBeyondTheBoundWaitForOneGivenBack) {
  Pool& pool = MakePool(2, 20000, 60000);
  CCountedConnection* mine = Get(pool);
  std::atomic<CCountedConnection*> other{nullptr}, waiter{nullptr};
  Hold(pool, other);
  ASSERT_TRUE(Eventually([&] { return other != nullptr; }));
  Hold(pool, waiter);
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(waiter, nullptr);
  EXPECT_EQ(m_alive, 2);
  // A worker of the program's own is not held back.
  std::thread([&] {
    pool.Get([this] { return std::make_unique<CCountedConnection>(m_alive); }, [](CCountedConnection&) {},
             [](const CCountedConnection&) { return true; });
    pool.Close(false);
  }).join();
  EXPECT_EQ(waiter, nullptr);
  EXPECT_EQ(m_alive, 2);  // closed again: the bound has no room to keep it
  pool.Close(false);
  ASSERT_TRUE(Eventually([&] { return waiter != nullptr; }));
  EXPECT_EQ(waiter, mine);
  EXPECT_EQ(m_alive, 2);
  EXPECT_FALSE(Logged("was given back within"));
}

// A waiter whose wait runs out opens one more connection, logged once; the
// bound does not move: given back, the ones beyond it are closed, and the
// next thread at the bound waits again.
TEST_F(ConnectionsPoolTest, AWaiterWhoseWaitRunsOutStillGetsOneAndTheBoundStays) {
  Pool& pool = MakePool(1, 150, 60000);
  ASSERT_NE(Get(pool), nullptr);
  std::atomic<CCountedConnection*> late[2] = {nullptr, nullptr};
  for (auto& got : late) {
    const auto start = Clock::now();
    Hold(pool, got);
    ASSERT_TRUE(Eventually([&] { return got != nullptr; }));
    EXPECT_GE(Clock::now() - start, milliseconds(150));
  }
  EXPECT_EQ(m_alive, 3);
  EXPECT_EQ(CountLogged("No test database connection was given back within 150 ms: opening one more than 1"), 1);
  EXPECT_EQ(CountLogged("given back within"), 1);
  m_release.count_down();
  for (std::thread& holder : m_holders) holder.join();
  m_holders.clear();
  EXPECT_EQ(m_alive, 1);
  EXPECT_EQ(pool.KeptCount(), 0u);
  // This thread still holds the bound's one: a fourth thread waits again.
  auto start = Clock::now();
  std::thread([&] {
    Get(pool);
    pool.Close(false);
  }).join();
  EXPECT_GE(Clock::now() - start, milliseconds(150));
  // Given back, the bound's one is kept and taken at once.
  pool.Close(false);
  EXPECT_EQ(pool.KeptCount(), 1u);
  start = Clock::now();
  std::thread([&] {
    Get(pool);
    pool.Close(false);
  }).join();
  EXPECT_LT(Clock::now() - start, milliseconds(150));
  EXPECT_EQ(m_alive, 1);
}

// A bound of many cores lets many requests hold connections at once and
// keeps them while they are used, few once quiet: those beyond the few go
// after the release time, and the descriptors they leave are swept. Workers
// keep few from the start.
TEST_F(ConnectionsPoolTest, ManyGivenBackAtOnceAreTrimmedAndSweptOnceQuiet) {
  Pool& pool = MakePool(8, 20000, 60000, 100, 300, 16);
  std::latch holding(8);
  std::vector<std::atomic<CCountedConnection*>> got(8);
  for (auto& one : got) {
    m_holders.emplace_back([&] {
      one = Get(pool);
      holding.count_down();
      m_release.wait();
      pool.Close(false);
    });
  }
  holding.wait();
  m_release.count_down();
  for (std::thread& holder : m_holders) holder.join();
  m_holders.clear();
  EXPECT_EQ(pool.KeptCount(), 8u);
  EXPECT_TRUE(Eventually([&] { return pool.KeptCount() == 4u; }));
  EXPECT_TRUE(Eventually([&] { return m_alive == 0 && m_sweeps == 1; }));
  std::latch working(6), go(1);
  std::vector<std::thread> workers;
  for (int i = 0; i < 6; ++i)
    workers.emplace_back([&] {
      GetAsWorker(pool);
      working.count_down();
      go.wait();
      pool.Close(false);
    });
  working.wait();
  go.count_down();
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(pool.KeptCount(), 4u);
}

// Kinds are taken in one order (configuration, main, helper): a thread that
// holds a later kind and asks for an earlier one is reported and does not
// wait (a holder of the earlier kind may wait for the later one). Nor does a
// thread wait while it holds a write lock.
TEST_F(ConnectionsPoolTest, NoWaitOutOfOrderNorWhileHoldingAWriteLock) {
  std::vector<CDBLockOrder::SViolation> violations;
  CDBLockOrder::SetHandler([&violations](const CDBLockOrder::SViolation& v) { violations.push_back(v); });
  auto make = [this](int rank) {
    return std::make_unique<Pool>("ranked", SDBPoolLimits{1, milliseconds(20000), milliseconds(60000)},
                                  std::function<void()>{}, rank);
  };
  auto config = make(CDBLockOrder::kPoolConfig), helper = make(CDBLockOrder::kPoolHelper);
  std::atomic<CCountedConnection*> full{nullptr};
  Hold(*config, full);  // the configuration pool at its bound
  ASSERT_TRUE(Eventually([&] { return full != nullptr; }));
  ASSERT_NE(Get(*helper), nullptr);
  auto start = Clock::now();
  EXPECT_NE(Get(*config), nullptr);
  EXPECT_LT(Clock::now() - start, milliseconds(1000));
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_TRUE(violations[0].pool);
  EXPECT_EQ(violations[0].held, CDBLockOrder::kPoolHelper);
  EXPECT_EQ(violations[0].wanted, CDBLockOrder::kPoolConfig);
  config->Close(false);
  helper->Close(false);
  // In order (configuration first), and no write held: the thread waits.
  violations.clear();
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    Get(*config);
    got = true;
    config->Close(false);
  });
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(got);
  // A write lock held: no wait.
  CDBConfig* db = CDBConfig::GetDB(true, false);
  ASSERT_TRUE(db->BeginTransaction());
  ASSERT_EQ(CDBFuncs::SQLExecute(db->Handle(), "DELETE FROM ServerIDs WHERE ID=-1"), SQLITE_DONE);
  start = Clock::now();
  EXPECT_NE(Get(*config), nullptr);
  EXPECT_LT(Clock::now() - start, milliseconds(1000));
  db->EndTransaction();
  config->Close(false);
  EXPECT_TRUE(violations.empty());
  m_release.count_down();
  waiter.join();
  for (std::thread& holder : m_holders) holder.join();
  m_holders.clear();
  CDBLockOrder::SetHandler({});
}

// A request waiting inside SQLite for a write lock lends its slot: another
// request gets a connection at once, and the slot comes back after the wait.
TEST_F(ConnectionsPoolTest, AThreadWaitingForALockLendsItsSlot) {
  CDBRetryFigures figures = ShortFigures();
  figures.busyTimeoutMs = 20000;
  CDBFuncs::SetRetryFigures(figures);
  Pool& pool = MakePool(1, 20000, 60000);
  ASSERT_NE(CDBConfig::GetDB(true, false), nullptr);
  std::latch holding(1), release(1);
  std::thread holder([&] {
    CDBConfig* db = CDBConfig::GetDB(true, false);
    ASSERT_TRUE(db->BeginTransaction());
    holding.count_down();
    release.wait();
    db->EndTransaction();
  });
  holding.wait();
  std::atomic<int> written{0};
  std::thread writer([&] {
    ASSERT_NE(Get(pool), nullptr);
    written = CDBFuncs::SQLExecute(CDBConfig::GetDB(true, false)->Handle(), "DELETE FROM ServerIDs WHERE ID=-1");
    pool.Close(false);
  });
  std::this_thread::sleep_for(milliseconds(200));  // the writer waits for the lock
  const auto start = Clock::now();
  std::thread reader([&] {
    Get(pool);
    pool.Close(false);
  });
  reader.join();
  EXPECT_LT(Clock::now() - start, milliseconds(1000));
  EXPECT_EQ(written, 0);
  release.count_down();
  holder.join();
  writer.join();
  EXPECT_EQ(written, SQLITE_DONE);
  EXPECT_EQ(m_alive, 1);  // the bound's one kept, the lent one closed
}

// A kept connection unused for the idle time is closed; when it was the last
// one and no thread holds one, the pool is swept.
TEST_F(ConnectionsPoolTest, IdleKeptConnectionsCloseAfterTheirTime) {
  Pool& pool = MakePool(4, 1000, 300);
  ASSERT_NE(Get(pool), nullptr);
  pool.Close(false);
  EXPECT_EQ(pool.KeptCount(), 1u);
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(m_alive, 1);
  EXPECT_TRUE(Eventually([&] { return m_alive == 0; }));
  EXPECT_EQ(pool.KeptCount(), 0u);
  EXPECT_TRUE(Eventually([&] { return m_sweeps == 1; }));
  // A connection given back later is closed in its own time; while another
  // thread holds one, without a sweep.
  std::atomic<CCountedConnection*> held{nullptr};
  Hold(pool, held);
  ASSERT_TRUE(Eventually([&] { return held != nullptr; }));
  ASSERT_NE(Get(pool), nullptr);
  pool.Close(false);
  EXPECT_EQ(m_alive, 2);
  EXPECT_TRUE(Eventually([&] { return m_alive == 1; }));
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(m_sweeps, 1);
}

// A kept connection frees its page cache after its release time; after a
// burst of workers has been over for the quiet time, every kept connection is
// closed, once no thread holds one.
TEST_F(ConnectionsPoolTest, KeptConnectionsFreeTheirCacheAndABurstIsSweptOnceOver) {
  Pool& pool = MakePool(2, 1000, 60000, 50, 300, 3);
  constexpr int kWorkers = 4;
  std::latch holding(kWorkers), go(1);
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i)
    workers.emplace_back([&] {
      GetAsWorker(pool);
      holding.count_down();
      go.wait();
      pool.Close(false);
    });
  holding.wait();
  EXPECT_TRUE(pool.SweepPending());
  go.count_down();
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(m_alive, 2);  // the bound's worth kept
  ASSERT_NE(GetAsWorker(pool), nullptr);
  std::this_thread::sleep_for(milliseconds(500));  // quiet time over, but a thread holds one
  EXPECT_EQ(m_alive, 2);
  EXPECT_TRUE(pool.SweepPending());
  // Meanwhile the closer sleeps until it is given back.
  const long switches = ThreadSwitches("DB pool closer");
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_LE(ThreadSwitches("DB pool closer") - switches, 1);
  pool.Close(false);
  EXPECT_TRUE(Eventually([&] { return m_alive == 0; }));
  EXPECT_FALSE(pool.SweepPending());
  // Without a burst a kept connection stays, its cache freed.
  GetAsWorker(pool);
  pool.Close(false);
  CCountedConnection* again = GetAsWorker(pool);
  pool.Close(false);
  EXPECT_TRUE(Eventually([&] { return again->Released(); }));
  std::this_thread::sleep_for(milliseconds(400));
  EXPECT_EQ(m_alive, 1);
}

// Connections closed while others stayed open leave their descriptors
// behind: more than a few of them are swept like a burst, with fewer open at
// once than a burst.
TEST_F(ConnectionsPoolTest, ConnectionsClosedBeyondTheBoundAreSweptOnceQuiet) {
  Pool& pool = MakePool(1, 1000, 60000, 50, 300, 8);
  constexpr int kWorkers = 4;
  std::latch holding(kWorkers), go(1);
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i)
    workers.emplace_back([&] {
      GetAsWorker(pool);
      holding.count_down();
      go.wait();
      pool.Close(false);
    });
  holding.wait();
  EXPECT_FALSE(pool.SweepPending());
  go.count_down();
  for (std::thread& worker : workers) worker.join();
  EXPECT_TRUE(pool.SweepPending() || m_sweeps == 1);  // three closed, one kept
  EXPECT_TRUE(Eventually([&] { return m_alive == 0 && m_sweeps == 1; }));
  EXPECT_FALSE(pool.SweepPending());
}

}  // namespace

namespace {

// The process's threads named `name`.
int ThreadsNamed(const std::string& name) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    count += std::getline(comm, line) && line == name;
  }
  return count;
}

// Every pool's kept connections are closed by one thread, which ends when no
// pool has anything due and starts again when one keeps a connection.
TEST_F(ConnectionsPoolTest, OneCloserServesEveryPoolAndEndsWhenNothingIsDue) {
  Pool& first = MakePool(4, 1000, 300);
  Pool second("second", SDBPoolLimits{4, milliseconds(1000), milliseconds(600)});
  ASSERT_NE(Get(first), nullptr);
  first.Close(false);
  ASSERT_NE(Get(second), nullptr);
  second.Close(false);
  EXPECT_EQ(m_alive, 2);
  const auto oneCloser = [] { return ThreadsNamed("DB pool closer") == 1; };
  EXPECT_TRUE(Eventually(oneCloser));
  EXPECT_TRUE(Eventually([&] { return m_alive == 1; }));  // the first pool's, in its time
  EXPECT_EQ(second.KeptCount(), 1u);
  EXPECT_TRUE(oneCloser());
  EXPECT_TRUE(Eventually([&] { return m_alive == 0; }));
  EXPECT_TRUE(Eventually([] { return ThreadsNamed("DB pool closer") == 0; }));
  ASSERT_NE(Get(second), nullptr);
  second.Close(false);
  EXPECT_TRUE(Eventually(oneCloser));
  EXPECT_TRUE(Eventually([&] { return m_alive == 0; }));
}

}  // namespace
