// The lock order of the three files (main, helper, configuration): a write out
// of order is reported and never waits, so two threads writing both files in
// opposite orders both finish; a wait that cannot end (a stale snapshot) and a
// wait during a stop end at once.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBBusyWait.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBLockOrder.h"
#include "core/db/DBStatement.h"
#include "core/db/DBWriteTransaction.h"
#include "db/DBTestEnv.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A write of each file that changes nothing but takes its write lock.
const char* WriteOf(int rank) {
  switch (rank) {
    case CDBLockOrder::kMain: return "DELETE FROM Files WHERE ID=-1";
    case CDBLockOrder::kHelper: return "DELETE FROM UpdateIDs WHERE FolderID=-1";
    default: return "DELETE FROM ServerIDs WHERE ID=-1";
  }
}

class LockOrderTest : public CDBTestEnv {
protected:
  void SetUp() override {
    CDBTestEnv::SetUp();
    // The real waits: whatever is not waited for shows in the time taken.
    CDBFuncs::SetRetryFigures(CDBRetryFigures());
    CDBLockOrder::SetHandler([this](const CDBLockOrder::SViolation& v) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_violations.push_back(v);
    });
    // The three files made before any thread holds one.
    for (int rank : {CDBLockOrder::kMain, CDBLockOrder::kHelper, CDBLockOrder::kConfig}) ASSERT_NE(Handle(rank), nullptr);
  }
  void TearDown() override {
    CDBLockOrder::SetHandler({});
    CDBTestEnv::TearDown();
  }
  // The calling thread's connection of `rank`, opened.
  static sqlite3* Handle(int rank) {
    switch (rank) {
      case CDBLockOrder::kMain: return CDB::GetDB(true)->Handle();
      case CDBLockOrder::kHelper: return CDBHelper::GetDB(true)->Handle();
      default: return CDBConfig::GetDB(true, false)->Handle();
    }
  }
  std::vector<CDBLockOrder::SViolation> Violations() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_violations;
  }
  void ClearViolations() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_violations.clear();
  }

private:
  std::mutex m_lock;
  std::vector<CDBLockOrder::SViolation> m_violations;
};

TEST_F(LockOrderTest, OnlyAWriteOfAnEarlierFileThanOneHeldIsReported) {
  struct Case {
    int held, wanted;
    bool reported;
  };
  const Case cases[] = {
      {CDBLockOrder::kMain, CDBLockOrder::kHelper, false},  {CDBLockOrder::kMain, CDBLockOrder::kConfig, false},
      {CDBLockOrder::kHelper, CDBLockOrder::kConfig, false}, {CDBLockOrder::kHelper, CDBLockOrder::kMain, true},
      {CDBLockOrder::kConfig, CDBLockOrder::kMain, true},   {CDBLockOrder::kConfig, CDBLockOrder::kHelper, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(CDBLockOrder::Name(c.held)) + " then " + CDBLockOrder::Name(c.wanted));
    ClearViolations();
    CDBWriteTransaction held(Handle(c.held), "held");
    ASSERT_TRUE(held.IsOpen());
    // Nobody else holds the file asked for: the write succeeds either way.
    EXPECT_EQ(CDBFuncs::SQLExecute(Handle(c.wanted), WriteOf(c.wanted)), SQLITE_DONE);
    const auto violations = Violations();
    ASSERT_EQ(violations.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_FALSE(violations[0].pool);
      EXPECT_EQ(violations[0].held, c.held);
      EXPECT_EQ(violations[0].wanted, c.wanted);
      EXPECT_EQ(violations[0].sql, WriteOf(c.wanted));
    }
    EXPECT_TRUE(held.Commit());
  }
  // Reads never count, nor writes after the transaction ended.
  ClearViolations();
  {
    CDBWriteTransaction held(Handle(CDBLockOrder::kConfig), "held");
    EXPECT_EQ(CDBFuncs::SQLExecute(Handle(CDBLockOrder::kMain), "SELECT COUNT(*) FROM Files"), SQLITE_ROW);
  }
  EXPECT_EQ(CDBFuncs::SQLExecute(Handle(CDBLockOrder::kMain), WriteOf(CDBLockOrder::kMain)), SQLITE_DONE);
  EXPECT_TRUE(Violations().empty());
}

// A second connection of the thread to a file it holds could only wait for
// itself: reported, and given up at once.
TEST_F(LockOrderTest, ASecondConnectionToAHeldFileDoesNotWaitForItself) {
  CDBWriteTransaction held(Handle(CDBLockOrder::kHelper), "held");
  ASSERT_TRUE(held.IsOpen());
  CRawDB second(DataFolder() + CDBHelper::kFileName);
  CDBLockOrder::Register(second.Get(), CDBLockOrder::kHelper);
  CDBBusyWait::Install(second.Get());
  const auto start = Clock::now();
  EXPECT_EQ(CDBFuncs::SQLExecute(second.Get(), WriteOf(CDBLockOrder::kHelper)), SQLITE_BUSY);
  EXPECT_LT(Clock::now() - start, milliseconds(1000));
  ASSERT_EQ(Violations().size(), 1u);
  EXPECT_TRUE(Logged("Not waiting for the database: out of lock order", LOG_WARNING));
  CDBLockOrder::Forget(second.Get());
}

// The deadlock of two threads that each hold one file and write the other:
// the one out of order fails at once and rolls back, the other goes on; its
// unit tried again then succeeds.
TEST_F(LockOrderTest, OppositeOrdersOnTwoThreadsBothFinish) {
  std::latch opened(2), bothHold(2);
  std::atomic<int> mainResult{0}, helperFirstTry{0}, helperRetry{0};
  const auto start = Clock::now();
  std::thread inOrder([&] {
    Handle(CDBLockOrder::kHelper);
    opened.arrive_and_wait();
    CDBWriteTransaction main(Handle(CDBLockOrder::kMain), "main");
    bothHold.arrive_and_wait();
    mainResult = CDBFuncs::SQLExecute(Handle(CDBLockOrder::kHelper), WriteOf(CDBLockOrder::kHelper));
    main.Commit();
  });
  std::thread outOfOrder([&] {
    Handle(CDBLockOrder::kMain);
    opened.arrive_and_wait();
    {
      CDBWriteTransaction helper(Handle(CDBLockOrder::kHelper), "helper");
      bothHold.arrive_and_wait();
      helperFirstTry = CDBFuncs::SQLExecute(Handle(CDBLockOrder::kMain), WriteOf(CDBLockOrder::kMain));
      if (helperFirstTry == SQLITE_DONE) helper.Commit();
    }  // rolled back
    // Tried again after a pause that lets the waiting thread have the file.
    for (int i = 0; i < 20 && helperRetry != SQLITE_DONE; ++i) {
      std::this_thread::sleep_for(milliseconds(50));
      CDBWriteTransaction helper(Handle(CDBLockOrder::kHelper), "helper");
      helperRetry = CDBFuncs::SQLExecute(Handle(CDBLockOrder::kMain), WriteOf(CDBLockOrder::kMain));
      if (helperRetry == SQLITE_DONE) helper.Commit();
    }
  });
  inOrder.join();
  outOfOrder.join();
  EXPECT_LT(Clock::now() - start, milliseconds(3000));
  EXPECT_EQ(mainResult, SQLITE_DONE);
  EXPECT_EQ(helperFirstTry, SQLITE_BUSY);
  EXPECT_EQ(helperRetry, SQLITE_DONE);
  EXPECT_FALSE(Violations().empty());
  for (const auto& v : Violations()) {
    EXPECT_EQ(v.held, CDBLockOrder::kHelper);
    EXPECT_EQ(v.wanted, CDBLockOrder::kMain);
  }
}

// A connection reading an old snapshot cannot write once another has
// committed: no retry can help, so the step gives up at once.
TEST_F(LockOrderTest, AWriteOnAStaleSnapshotIsNotRetried) {
  CDBHelper* helper = CDBHelper::GetDB(true);
  for (int id : {1, 2}) helper->AddUpdateID(id);
  CDBStatement reading(helper->Handle(), "SELECT FolderID FROM UpdateIDs");
  ASSERT_EQ(reading.Step(), SQLITE_ROW);
  std::thread([] { CDBHelper::GetDB(true)->AddUpdateID(3); }).join();
  const auto start = Clock::now();
  EXPECT_EQ(CDBFuncs::SQLExecute(helper->Handle(), "INSERT INTO UpdateIDs VALUES(4)"), SQLITE_BUSY);
  EXPECT_LT(Clock::now() - start, milliseconds(1000));
  EXPECT_TRUE(Logged("Not waiting for the database: the snapshot is stale", LOG_WARNING));
  reading.Finalize();
  EXPECT_EQ(CDBFuncs::SQLExecute(helper->Handle(), "INSERT INTO UpdateIDs VALUES(4)"), SQLITE_DONE);
  EXPECT_TRUE(Violations().empty());
}

// A stop ends a wait within its grace, and every wait after it at once.
TEST_F(LockOrderTest, AStopEndsAWaitWithinItsGrace) {
  std::latch holding(1), done(1);
  std::thread holder([&] {
    CDBWriteTransaction held(Handle(CDBLockOrder::kConfig), "held");
    holding.count_down();
    done.wait();
  });
  holding.wait();
  std::thread stopper([] {
    std::this_thread::sleep_for(milliseconds(200));
    CDBBusyWait::BeginStop(milliseconds(300));
  });
  const auto start = Clock::now();
  EXPECT_EQ(CDBFuncs::SQLExecute(Handle(CDBLockOrder::kConfig), WriteOf(CDBLockOrder::kConfig)), SQLITE_BUSY);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, milliseconds(450));
  EXPECT_LT(waited, milliseconds(2000));
  EXPECT_TRUE(Logged("Not waiting for the database: the program stops", LOG_WARNING));
  const auto again = Clock::now();
  EXPECT_EQ(CDBFuncs::SQLExecute(Handle(CDBLockOrder::kConfig), WriteOf(CDBLockOrder::kConfig)), SQLITE_BUSY);
  EXPECT_LT(Clock::now() - again, milliseconds(200));
  done.count_down();
  holder.join();
  stopper.join();
  // Nothing holds the file now: a write needs no wait, stop or not.
  EXPECT_EQ(CDBFuncs::SQLExecute(Handle(CDBLockOrder::kConfig), WriteOf(CDBLockOrder::kConfig)), SQLITE_DONE);
}

// Under the test suite a broken order is no log line to overlook: the process
// ends there (the suite sets VXM_CHECK_LOCK_ORDER=1 for every test).
class LockOrderCheck : public CDBTestEnv {};

TEST_F(LockOrderCheck, AWriteOutOfOrderEndsTheProcessUnderTheSuite) {
  ASSERT_STREQ(std::getenv("VXM_CHECK_LOCK_ORDER"), "1") << "the suite sets it for every test (tests/CMakeLists.txt)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        CDBWriteTransaction held(CDBConfig::GetDB(true, false)->Handle(), "held");
        CDBFuncs::SQLExecute(CDB::GetDB(true)->Handle(), WriteOf(CDBLockOrder::kMain));
      },
      "Database order: writing the main library database while holding the configuration database's write lock");
  // In order, nothing ends.
  CDBWriteTransaction held(CDB::GetDB(true)->Handle(), "held");
  EXPECT_EQ(CDBFuncs::SQLExecute(CDBConfig::GetDB(true, false)->Handle(), WriteOf(CDBLockOrder::kConfig)), SQLITE_DONE);
  EXPECT_TRUE(held.Commit());
}

}  // namespace
