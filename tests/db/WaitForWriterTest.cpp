// Two connections of the layer: a writer holding the file makes an insert on
// another thread wait, warn and succeed once the writer commits.
#include <chrono>
#include <thread>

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

}  // namespace
