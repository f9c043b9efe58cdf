// Two connections of the layer: a writer holding the file makes an insert on
// another thread wait, warn and succeed once the writer commits. The commit
// hook that wakes such waits also keeps the write-ahead log checkpointed.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/db/DBBusyWait.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "db/DBTestEnv.h"
#include "kit/Event.h"

namespace {

using WaitForWriterTest = CDBTestEnv;

TEST_F(WaitForWriterTest, InsertWaitsLogsAndSucceeds) {
  CDBRetryFigures figures = ShortFigures();
  figures.maxTries = 60000;  // never given up here
  figures.busyTimeoutMs = 1;
  CDBFuncs::SetRetryFigures(figures);
  CDBConfig* db = CDBConfig::GetDB(true, false);
  ASSERT_TRUE(db->IsOpen());
  CEvent holding;
  std::thread holder([&] {
    CDBConfig* other = CDBConfig::GetDB(true, false);
    ASSERT_NE(other, db);
    ASSERT_TRUE(other->BeginTransaction());
    holding.Set();
    // Commit once the waiting insert has warned (bounded: 10 s).
    for (int i = 0; i < 1000 && !Logged("SQL query is taking longer than usual due to a locked database! (n = 15)"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    other->EndTransaction();
  });
  ASSERT_TRUE(holding.Wait(std::chrono::milliseconds(10000)));
  const std::string sql = "INSERT INTO ServerIDs VALUES(NULL, '10.254.1.1:53180', 'id')";
  EXPECT_EQ(CDBFuncs::SQLExecute(db->Handle(), sql.c_str()), SQLITE_DONE);
  holder.join();
  EXPECT_TRUE(Logged("SQL query is taking a bit longer than it should (n = 5): " + sql, LOG_INFO));
  EXPECT_TRUE(Logged("SQL query is taking longer than usual due to a locked database! (n = 10): " + sql, LOG_INFO));
  EXPECT_TRUE(Logged("SQL query is taking longer than usual due to a locked database! (n = 15): " + sql, LOG_SEVERE));
  EXPECT_TRUE(Logged("Multiple tries: ", LOG_FINEST));
  EXPECT_FALSE(Logged("Timeout"));
  EXPECT_EQ(db->GetServerID("10.254.1.1", 53180), "id");
}

// The writer is another program: a child process holding the write lock.
TEST_F(WaitForWriterTest, InsertWaitsForAnotherProcess) {
  CDBRetryFigures figures = ShortFigures();
  figures.maxTries = 60000;
  figures.busyTimeoutMs = 1;
  CDBFuncs::SetRetryFigures(figures);
  CDBConfig* db = CDBConfig::GetDB(true, false);
  ASSERT_TRUE(db->IsOpen());
  int locked[2], release[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // the other program: no gtest, no shared state
    alarm(20);
    sqlite3* other = nullptr;
    char byte = 0;
    const bool ok = sqlite3_open_v2(ConfigPath().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                    sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    byte = ok ? 'L' : 'E';
    if (write(locked[1], &byte, 1) != 1 || read(release[0], &byte, 1) != 1) _exit(2);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(locked[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'L');
  std::thread releaser([&] {
    for (int i = 0; i < 1000 && !Logged("SQL query is taking a bit longer than it should (n = 5)"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(write(release[1], "r", 1), 1);
  });
  EXPECT_EQ(CDBFuncs::SQLExecute(db->Handle(), "INSERT INTO ServerIDs VALUES(NULL, 'x', 'y')"), SQLITE_DONE);
  releaser.join();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(Logged("SQL query is taking a bit longer than it should (n = 5)", LOG_INFO));
  for (int fd : {locked[0], locked[1], release[0], release[1]}) close(fd);
}

// Writers of one file on many threads take turns: each commit hands the write
// lock on, and every transaction lands without a wait long enough to warn.
TEST_F(WaitForWriterTest, WritersOfOneFileTakeTurns) {
  CDBFuncs::SetRetryFigures(CDBRetryFigures());
  constexpr int kThreads = 8, kCommits = 150;
  std::vector<std::thread> writers;
  std::atomic<int> failed{0};
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      CDBConfig* db = CDBConfig::GetDB(true, false);
      if (!db || !db->IsOpen()) {
        ++failed;
        return;
      }
      for (int i = 0; i < kCommits; ++i) {
        const std::string sql =
            "INSERT INTO ServerIDs VALUES(NULL, '10.254.2." + std::to_string(t) + ":" + std::to_string(i) + "', 'id')";
        if (!db->BeginTransaction()) {
          ++failed;
          continue;
        }
        if (CDBFuncs::SQLExecute(db->Handle(), sql.c_str()) != SQLITE_DONE) ++failed;
        if (CDBFuncs::SQLExecute(db->Handle(), "COMMIT") != SQLITE_DONE) ++failed;
      }
      CDBConfig::CloseDB(false);
    });
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_FALSE(Logged("SQL query is taking"));
  CDBConfig* db = CDBConfig::GetDB(true, false);
  ASSERT_TRUE(db->IsOpen());
  sqlite3_stmt* raw = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db->Handle(), "SELECT COUNT(*) FROM ServerIDs WHERE IPAddress LIKE '10.254.2.%'", -1,
                               &raw, nullptr),
            SQLITE_OK);
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> count(raw, sqlite3_finalize);
  ASSERT_EQ(sqlite3_step(raw), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(raw, 0), kThreads * kCommits);
}

// Commits of a page each: the log is checkpointed and reused as SQLite's own
// automatic checkpoint does, instead of growing by every commit.
TEST_F(WaitForWriterTest, CommitsKeepTheLogCheckpointed) {
  CDBConfig* db = CDBConfig::GetDB(true, false);
  ASSERT_TRUE(db->IsOpen());
  sqlite3* handle = db->Handle();
  ASSERT_EQ(CDBFuncs::SQLExecute(handle, "CREATE TABLE Padding(Data BLOB)"), SQLITE_DONE);
  constexpr int kCommits = 3000;
  for (int i = 0; i < kCommits; ++i)
    ASSERT_EQ(CDBFuncs::SQLExecute(handle, "INSERT INTO Padding VALUES(zeroblob(3000))"), SQLITE_DONE) << i;
  int logFrames = -1, checkpointed = -1;
  ASSERT_EQ(sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &checkpointed),
            SQLITE_OK);
  EXPECT_GE(logFrames, 0);
  EXPECT_LT(logFrames, 1500);  // without checkpoints: a frame or more for each commit
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> count(nullptr, sqlite3_finalize);
  sqlite3_stmt* raw = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT COUNT(*) FROM Padding", -1, &raw, nullptr), SQLITE_OK);
  count.reset(raw);
  ASSERT_EQ(sqlite3_step(raw), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(raw, 0), kCommits);
}

// While a reader keeps the log from starting over (as the readers of a scan
// do), commits checkpoint it once each thousand frames it grows by, not after
// every commit (each checkpoint syncs the log and the file).
TEST_F(WaitForWriterTest, AGrowingLogIsCheckpointedOnceEachThousandFrames) {
  CDBConfig* db = CDBConfig::GetDB(true, false);
  ASSERT_TRUE(db->IsOpen());
  sqlite3* handle = db->Handle();
  ASSERT_EQ(CDBFuncs::SQLExecute(handle, "CREATE TABLE Padding(Data BLOB)"), SQLITE_DONE);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(ConfigPath().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> reader(raw, sqlite3_close);
  const auto snapshot = [&] {
    CDBFuncs::SQLExecute(reader.get(), "COMMIT");
    ASSERT_EQ(CDBFuncs::SQLExecute(reader.get(), "BEGIN"), SQLITE_DONE);
    ASSERT_EQ(CDBFuncs::SQLExecute(reader.get(), "SELECT COUNT(*) FROM Padding"), SQLITE_ROW);
  };
  snapshot();
  const uint64_t before = CDBBusyWait::CheckpointsRun();
  constexpr int kCommits = 3000;
  for (int i = 0; i < kCommits; ++i) {
    ASSERT_EQ(CDBFuncs::SQLExecute(handle, "INSERT INTO Padding VALUES(zeroblob(3000))"), SQLITE_DONE) << i;
    if (i % 50 == 49) snapshot();
  }
  int logFrames = -1, checkpointed = -1;
  ASSERT_EQ(sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &checkpointed),
            SQLITE_OK);
  ASSERT_GE(logFrames, kCommits);  // it never started over
  const uint64_t run = CDBBusyWait::CheckpointsRun() - before;
  EXPECT_GE(run, static_cast<uint64_t>(logFrames / 1000 - 1));
  EXPECT_LE(run, static_cast<uint64_t>(logFrames / 1000 + 1));
  EXPECT_GT(checkpointed, 0);
}

}  // namespace
