// New files whose queue rows a killed or stopped run never wrote (or whose
// processing it left running) go back into the queues at the next start, once.
#include <string>

#include "core/db/UnfinishedWork.h"
#include "core/scan/ScanRecovery.h"
#include "scan/FileQueueEnv.h"

namespace {

class ScanRecovery : public CFileQueueEnv {
protected:
  // A file added as a walk adds it, its queue rows lost with the program.
  int64_t AddLost(const std::string& name) {
    CThreadProcessFiles files(true, nullptr, nullptr);
    const int64_t id = Add(Jpeg(name), files);
    files.TakePending();
    m_criteria.TakePending();
    return id;
  }
  std::string Rows(int64_t id) {
    const std::string of = " WHERE ItemID=" + std::to_string(id);
    return std::to_string(Query("SELECT COUNT(*) FROM ItemsToProcess" + of)) + " rows, status " +
           std::to_string(Query("SELECT IFNULL(MIN(Status), -1) FROM ItemsToProcess" + of)) + ", criteria " +
           std::to_string(Query("SELECT COUNT(*) FROM CriteriaItemsToProcess" + of)) + ", work " +
           std::to_string(QueryMain("SELECT COUNT(*) FROM UnfinishedWork" + of)) + ", attempts " +
           std::to_string(QueryMain("SELECT IFNULL(MAX(Attempts), -1) FROM UnfinishedWork" + of + " AND Kind=1"));
  }
  void Exec(sqlite3* db, const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
};

}  // namespace

TEST_F(ScanRecovery, AddedFileKeepsItsWorkInTheLibraryUntilDone) {
  const int64_t id = AddLost("a.jpg");
  // Its processing (1) and dynamic folders (2), this program's.
  EXPECT_EQ(QueryMain("SELECT SUM(Kind * 10 + Origin) FROM UnfinishedWork WHERE ItemID=" + std::to_string(id)), 32);
  // A second start finds nothing more to do.
  CScanRecovery::RequeueUnfinishedFiles(true);
  const std::string once = Rows(id);
  CScanRecovery::RequeueUnfinishedFiles(true);
  EXPECT_EQ(Rows(id), once);
  const std::string of = " FROM ItemsToProcess WHERE ItemID=" + std::to_string(id);
  EXPECT_EQ(Query("SELECT ItemType||IsMaintain||Setting1||Setting7" + of), 12011);
  EXPECT_EQ(Query("SELECT FileOrigin" + of), 1);
}

// What the helper file holds for the file at the next start, and what the start leaves.
TEST_F(ScanRecovery, EachStateOfALostFileIsQueuedAgainAtMostOnce) {
  struct SCase {
    const char* what;
    const char* helperSql;  // run with ? for the file's ID
    const char* mainSql;
    const char* expected;
  };
  const SCase cases[] = {
      {"nothing written", "", "", "1 rows, status 0, criteria 1, work 2, attempts 0"},
      {"rows written",
       "INSERT INTO ItemsToProcess (ItemID, Status) VALUES (?, 0); INSERT INTO CriteriaItemsToProcess VALUES (?, 0, 0)",
       "", "1 rows, status 0, criteria 1, work 2, attempts 0"},
      {"processed, dynamic folders lost", "", "DELETE FROM UnfinishedWork WHERE ItemID=? AND Kind=1",
       "0 rows, status -1, criteria 1, work 1, attempts -1"},
      {"left running, failed at the open", "INSERT INTO ItemsToProcess (ItemID, Status) VALUES (?, 6)", "",
       "1 rows, status 0, criteria 1, work 2, attempts 1"},
      {"left running a second time", "INSERT INTO ItemsToProcess (ItemID, Status) VALUES (?, 6)",
       "UPDATE UnfinishedWork SET Attempts=1 WHERE ItemID=?", "1 rows, status 6, criteria 1, work 1, attempts -1"},
      {"the other program processes it", "INSERT INTO ItemsToProcess (ItemID, Status, FileOrigin) VALUES (?, 3, 2)",
       "", "1 rows, status 3, criteria 1, work 2, attempts 0"},
      {"gone from the library", "", "DELETE FROM Files WHERE ID=?",
       "0 rows, status -1, criteria 0, work 0, attempts -1"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t id = AddLost(std::string(c.what) + ".jpg");
    const auto withId = [id](std::string sql) {
      for (size_t at = sql.find('?'); at != std::string::npos; at = sql.find('?', at))
        sql.replace(at, 1, std::to_string(id));
      return sql;
    };
    Exec(Helper().Handle(), withId(c.helperSql));
    Exec(m_db->Handle(), withId(c.mainSql));
    CScanRecovery::RequeueUnfinishedFiles(true);
    EXPECT_EQ(Rows(id), c.expected);
  }
}

// Another program's unfinished files are its own to find again.
TEST_F(ScanRecovery, OnlyTheProgramsOwnFilesAreQueuedAgain) {
  const int64_t id = AddLost("b.jpg");
  Exec(m_db->Handle(), "UPDATE UnfinishedWork SET Origin=2");
  CScanRecovery::RequeueUnfinishedFiles(true);
  EXPECT_EQ(Rows(id), "0 rows, status -1, criteria 0, work 2, attempts 0");
}
