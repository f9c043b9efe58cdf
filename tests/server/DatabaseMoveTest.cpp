// "movedbs" moves both library databases or neither, and the next start finds
// them in the new folder.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ProgramTestEnv.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"
#include "core/db/DBLibraryConnection.h"
#include "platform/InstanceLock.h"
#include "platform/PidFile.h"
#include "server/DatabaseMove.h"

namespace {

// Moves real database files between scratch folders and checks the return code, where the files
// end up and which folder the configuration then names. The fixture first creates the
// configuration, main and helper databases and resets the connections, and each test then starts
// its own move. StoredFolder reads the folder back through the configuration database, so disk and
// setting are compared separately.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class DatabaseMoveTest : public CProgramTestEnv {
protected:
  void SetUp() override {
    CProgramTestEnv::SetUp();
    ASSERT_TRUE(CDBConfig::GetDB(true, true)->IsOpen());
    ASSERT_TRUE(CDB::GetDB(true)->IsOpen());
    ASSERT_TRUE(CDBHelper::GetDB(true)->IsOpen());
    // The marker row tells the moved database from an empty one newly created in the target
    // folder.
    ASSERT_EQ(sqlite3_exec(CDB::GetDB(true)->Handle(), "CREATE TABLE Marker(x); INSERT INTO Marker VALUES(42);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    CDBFuncs::ResetForTest();
  }
  static CDatabaseMove Quick() { return CDatabaseMove(CDatabaseMove::SOptions{std::chrono::milliseconds(1), 2}); }
  std::string StoredFolder() {
    // The path is copied into a string before CloseDB ends the connection it came from.
    const std::string folder = CDBConfig::GetDB(true, false)->GetPathToDBs();
    CDBConfig::CloseDB(true);
    return folder;
  }
};

TEST_F(DatabaseMoveTest, MovesBothAndTheNextOpenFindsThem) {
  const std::string target = Root() + "new dbs/";
  CDatabaseMove move = Quick();
  // Blanks and quotes around the path must be stripped, while the space inside it stays. The test
  // never creates the target folder, so a result of 0 also means the move made it.
  ASSERT_EQ(move.MoveDBs("  \"" + target + "\" "), 0);
  for (const char* name : {"VexmiraMediaMain.vxm", "VexmiraMediaHelper.vxm"}) {
    EXPECT_TRUE(Exists(target + name)) << name;
    EXPECT_FALSE(Exists(DataFolder() + name)) << name;
    // A write-ahead log left behind could hold committed rows that the moved file lacks.
    EXPECT_FALSE(Exists(DataFolder() + name + std::string("-wal"))) << name;
  }
  EXPECT_EQ(StoredFolder(), target);
  // Plays the next start: after the reset the folder has to be looked up again.
  CDBFuncs::ResetForTest();
  EXPECT_EQ(CDBLibraryConnection::DatabaseFolder(true), target);
  CDB* db = CDB::GetDB(true);
  ASSERT_TRUE(db->IsOpen());
  int marker = 0;
  sqlite3_exec(
      db->Handle(), "SELECT x FROM Marker",
      [](void* out, int, char** values, char**) {
        *static_cast<int*>(out) = std::atoi(values[0]);
        return 0;
      },
      &marker, nullptr);
  EXPECT_EQ(marker, 42);
}

TEST_F(DatabaseMoveTest, HeldManagerLockMovesNothing) {
  vxm::CPidFile manager;
  // The test itself holds the lock for the whole move, which ends in code 2.
  ASSERT_TRUE(manager.Acquire(vxm::InstanceLockPath(vxm::kManagerInstance)));
  CDatabaseMove move = Quick();
  EXPECT_EQ(move.MoveDBs(Root() + "elsewhere"), 2);
  EXPECT_TRUE(Exists(DataFolder() + "VexmiraMediaMain.vxm"));
  EXPECT_FALSE(Exists(Root() + "elsewhere/VexmiraMediaMain.vxm"));
  EXPECT_EQ(StoredFolder(), DataFolder());
}

TEST_F(DatabaseMoveTest, FailuresMoveNothing) {
  CDatabaseMove empty = Quick();
  EXPECT_EQ(empty.MoveDBs(" \"\" "), 1);
  // The main file is in the way in the target: the helper's copy is taken back.
  const std::string target = Root() + "busy/";
  mkdir(target.c_str(), 0700);
  ASSERT_TRUE(vxmtest::WriteFile(target + "VexmiraMediaMain.vxm", "not ours"));
  CDatabaseMove move = Quick();
  // Code 3 is a move that failed, as against 1 for no path and 2 for a held lock.
  EXPECT_EQ(move.MoveDBs(target), 3);
  EXPECT_FALSE(Exists(target + "VexmiraMediaHelper.vxm"));
  EXPECT_EQ(vxmtest::ReadFile(target + "VexmiraMediaMain.vxm"), "not ours");
  EXPECT_TRUE(Exists(DataFolder() + "VexmiraMediaHelper.vxm"));
  EXPECT_EQ(StoredFolder(), DataFolder());
  EXPECT_TRUE(Logged("Error in move"));
}

}  // namespace
