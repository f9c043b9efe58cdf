// Copy, rename and move of library files on temporary folders, the library's
// path following, names that would leave their folder refused, and a move to
// another file system.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QString>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFile.h"
#include "manager/ManagerTestEnv.h"
#include "manager/shell/GUIFuncs.h"

namespace {

using vxmtest::ReadFile;
using vxmtest::WriteFile;

// Uses lstat, so a symbolic link counts as present even when its target is gone.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

class CFileOperationsTest : public CManagerTestEnv {
protected:
  // A failed ASSERT here keeps the test body from running, so the tests use m_db and the folders
  // a/ and b/ without checking them again.
  void SetUp() override {
    CManagerTestEnv::SetUp();
    CDBFuncs::ResetForTest();
    m_db = CDB::GetDB(false);
    ASSERT_TRUE(m_db && m_db->IsOpen());
    ASSERT_EQ(mkdir((Root() + "a").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((Root() + "b").c_str(), 0700), 0);
  }
  // Undoes SetUp in reverse order: the CDBFuncs state goes while the environment below it still
  // stands.
  void TearDown() override {
    CDBFuncs::ResetForTest();
    CManagerTestEnv::TearDown();
  }

  // A file on disk and its library row (in folder 5).
  std::unique_ptr<CDBItemFile> AddFile(int64_t id, const std::string& path) {
    // The content carries the ID ("media 1" for file 1), so a test can tell by the bytes which
    // file ended up at a path.
    EXPECT_TRUE(WriteFile(path, "media " + std::to_string(id)));
    CDBStatement insert(m_db->Handle(), "INSERT INTO Files (ID, Type, Path, Title) VALUES (?1, 10, ?2, 'x')");
    insert.BindInt64(1, id);
    insert.BindText(2, path);
    // SQLite's codes are compared as numbers: 101 is SQLITE_DONE, a finished statement, and 100 is
    // SQLITE_ROW, a row to read.
    EXPECT_EQ(insert.Step(), 101);
    CDBStatement link(m_db->Handle(), "INSERT INTO FilesToFolders (FileID, FolderID) VALUES (?1, 5)");
    link.BindInt64(1, id);
    EXPECT_EQ(link.Step(), 101);
    // Only the ID, path and extension (without its dot) are filled; other fields keep their
    // defaults and do not mirror the row.
    auto file = std::make_unique<CDBItemFile>();
    file->ID = id;
    file->Path = path;
    file->ExtensionName = "mp3";
    return file;
  }
  std::string StoredPath(int64_t id) {
    CDBStatement st(m_db->Handle(), "SELECT Path FROM Files WHERE ID=?1");
    st.BindInt64(1, id);
    return st.Step() == 100 ? st.ColumnText(0) : std::string("<none>");
  }
  bool InFolder(int64_t id) {
    CDBStatement st(m_db->Handle(), "SELECT 1 FROM FilesToFolders WHERE FileID=?1 AND FolderID=5");
    st.BindInt64(1, id);
    return st.Step() == 100;
  }
  // Only builds the name with its closing slash and creates nothing, so Folder("missing") names a
  // folder that is not there.
  QString Folder(const char* name) { return QString::fromStdString(Root() + name + "/"); }

  CDB* m_db = nullptr;
};

TEST_F(CFileOperationsTest, RenameKeepsTheExtensionAndTheLibraryFollows) {
  auto fileOwned = AddFile(1, Root() + "a/Song.mp3");
  CDBItemFile& file = *fileOwned;
  // The new name comes without an extension: "Track" and the item's "mp3" give Track.mp3. Item,
  // library row and disk must then agree.
  ASSERT_TRUE(CGUIFuncs::FileRename(file, QStringLiteral("Track"), nullptr));
  EXPECT_EQ(file.Path, Root() + "a/Track.mp3");
  EXPECT_EQ(StoredPath(1), Root() + "a/Track.mp3");
  EXPECT_EQ(ReadFile(Root() + "a/Track.mp3"), "media 1");
  EXPECT_FALSE(Exists(Root() + "a/Song.mp3"));
  EXPECT_EQ(LogCount("Renaming from: " + Root() + "a/Song.mp3, to: " + Root() + "a/Track.mp3"), 1);
  EXPECT_TRUE(Prompt.Requests.empty());
}

TEST_F(CFileOperationsTest, NamesThatLeaveTheFolderAreRefused) {
  auto fileOwned = AddFile(1, Root() + "a/Song.mp3");
  CDBItemFile& file = *fileOwned;
  // With no extension to append, a name such as ".." reaches the check as it stands instead of as
  // "...mp3".
  file.ExtensionName.clear();
  const char* names[] = {"../b/Song", "sub/x", "", ".", "..", "/etc/passwd"};
  for (const char* name : names) {
    EXPECT_FALSE(CGUIFuncs::FileRename(file, QString::fromUtf8(name), nullptr)) << name;
    EXPECT_EQ(StoredPath(1), Root() + "a/Song.mp3") << name;
  }
  // Built from a QChar because the char pointers of the loop would end at the NUL and only repeat
  // the empty name.
  EXPECT_FALSE(CGUIFuncs::FileRename(file, QString(QChar(u'\0')) + QStringLiteral("x"), nullptr));
  EXPECT_TRUE(Exists(Root() + "a/Song.mp3"));
  EXPECT_FALSE(Exists(Root() + "b/Song"));
  // Six names from the table and the one with the NUL make seven.
  EXPECT_EQ(LogCount("Refused to rename"), 7);
  // Each refusal showed the error task dialog.
  ASSERT_EQ(Prompt.Requests.size(), 7u);
  EXPECT_EQ(Prompt.Requests[0].mainIcon, vxm::prompt::kIconError);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, QStringLiteral("Could not move the files to the new folder!"));
  // 22 is EINVAL on Linux: the name itself is refused.
  EXPECT_TRUE(Prompt.Requests[0].content.endsWith(QStringLiteral("support: 22 (0)")))
      << Prompt.Requests[0].content.toStdString();
}

TEST_F(CFileOperationsTest, AnExistingTargetIsNeverOverwritten) {
  auto fileOwned = AddFile(1, Root() + "a/Song.mp3");
  CDBItemFile& file = *fileOwned;
  // The two targets exist on disk but have no library row, so the refusals below must come from
  // the disk.
  ASSERT_TRUE(WriteFile(Root() + "a/Track.mp3", "other"));
  ASSERT_TRUE(WriteFile(Root() + "b/Song.mp3", "other"));
  EXPECT_FALSE(CGUIFuncs::FileRename(file, QStringLiteral("Track"), nullptr));
  EXPECT_FALSE(CGUIFuncs::FileMove(file, Folder("b"), true, 5, nullptr));
  EXPECT_FALSE(CGUIFuncs::FileCopy(file, Folder("b"), nullptr));
  EXPECT_EQ(ReadFile(Root() + "a/Track.mp3"), "other");
  EXPECT_EQ(ReadFile(Root() + "b/Song.mp3"), "other");
  EXPECT_EQ(StoredPath(1), Root() + "a/Song.mp3");
  EXPECT_TRUE(InFolder(1));
  // 17 is EEXIST on Linux. Each of the three operations logs its own line and shows one prompt.
  EXPECT_EQ(LogCount("Error in rename: 17 (0)"), 1);
  EXPECT_EQ(LogCount("Error in move: 17 (0)"), 1);
  EXPECT_EQ(LogCount("Error in copy: 17 (0)"), 1);
  EXPECT_EQ(Prompt.Requests.size(), 3u);
}

TEST_F(CFileOperationsTest, CopyLeavesTheLibraryAndMoveFollowsIt) {
  auto fileOwned = AddFile(1, Root() + "a/Song.mp3");
  CDBItemFile& file = *fileOwned;
  ASSERT_TRUE(CGUIFuncs::FileCopy(file, Folder("b"), nullptr));
  EXPECT_EQ(ReadFile(Root() + "b/Song.mp3"), "media 1");
  EXPECT_EQ(StoredPath(1), Root() + "a/Song.mp3");
  EXPECT_EQ(LogCount("Copying from: " + Root() + "a/Song.mp3, to: " + Root() + "b/Song.mp3"), 1);

  auto otherOwned = AddFile(2, Root() + "a/Other.mp3");
  CDBItemFile& other = *otherOwned;
  // True asks for the file to be moved on disk, and 5 is the folder the file is unlinked from once
  // the move succeeds.
  ASSERT_TRUE(CGUIFuncs::FileMove(other, Folder("b"), true, 5, nullptr));
  EXPECT_EQ(StoredPath(2), Root() + "b/Other.mp3");
  EXPECT_FALSE(Exists(Root() + "a/Other.mp3"));
  EXPECT_FALSE(InFolder(2));
  EXPECT_TRUE(InFolder(1));

  // Moved by other means: only the library follows, and no folder is selected.
  auto thirdOwned = AddFile(3, Root() + "a/Third.mp3");
  CDBItemFile& third = *thirdOwned;
  // False leaves the disk alone, so the file stays in a/ while its row points to b/; folder 0
  // leaves the link to folder 5 in place.
  ASSERT_TRUE(CGUIFuncs::FileMove(third, Folder("b"), false, 0, nullptr));
  EXPECT_EQ(StoredPath(3), Root() + "b/Third.mp3");
  EXPECT_TRUE(Exists(Root() + "a/Third.mp3"));
  EXPECT_TRUE(InFolder(3));
  EXPECT_TRUE(Prompt.Requests.empty());
}

TEST_F(CFileOperationsTest, AMoveToAnotherFileSystemCopiesThenRemoves) {
  struct stat shm {}, tmp {};
  // On one device a plain rename would do and the copying path would not run, so equal st_dev
  // values skip the test.
  if (stat("/dev/shm", &shm) != 0 || stat(Root().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no second file system beside " << Root();
  // An array and not a pointer to a literal, because mkdtemp writes the folder's real name over
  // the X's.
  char pattern[] = "/dev/shm/vxmtest-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string shmFolder = std::string(pattern) + "/";
  auto fileOwned = AddFile(1, shmFolder + "Clip.mp3");
  CDBItemFile& file = *fileOwned;
  struct stat before {};
  ASSERT_EQ(stat(file.Path.c_str(), &before), 0);
  ASSERT_TRUE(CGUIFuncs::FileMove(file, Folder("b"), true, 5, nullptr));
  EXPECT_EQ(StoredPath(1), Root() + "b/Clip.mp3");
  EXPECT_EQ(ReadFile(Root() + "b/Clip.mp3"), "media 1");
  EXPECT_FALSE(Exists(shmFolder + "Clip.mp3"));
  struct stat after {};
  ASSERT_EQ(stat((Root() + "b/Clip.mp3").c_str(), &after), 0);
  // Compared in whole seconds, so a fraction lost in copying does not matter.
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);  // the media keeps its date

  // And back again, into the other direction.
  ASSERT_TRUE(CGUIFuncs::FileMove(file, QString::fromStdString(shmFolder), true, 0, nullptr));
  EXPECT_EQ(StoredPath(1), shmFolder + "Clip.mp3");
  EXPECT_EQ(ReadFile(shmFolder + "Clip.mp3"), "media 1");
  // This folder lies outside Root() and has to be removed separately.
  vxmtest::RemoveTree(shmFolder);
}

TEST_F(CFileOperationsTest, AFailedMoveLeavesDiskAndLibraryAsTheyWere) {
  auto fileOwned = AddFile(1, Root() + "a/Song.mp3");
  CDBItemFile& file = *fileOwned;
  // Two failing targets: a folder that does not exist, and no folder at all.
  EXPECT_FALSE(CGUIFuncs::FileMove(file, Folder("missing"), true, 5, nullptr));
  EXPECT_FALSE(CGUIFuncs::FileMove(file, QString(), true, 5, nullptr));
  EXPECT_TRUE(Exists(Root() + "a/Song.mp3"));
  EXPECT_EQ(StoredPath(1), Root() + "a/Song.mp3");
  EXPECT_TRUE(InFolder(1));

  // The library already holds the target path (a stale row): the file goes back.
  AddFile(2, Root() + "b/Song.mp3");
  // AddFile made both a file and a row; removing the file leaves just the row. The disk move then
  // has a free target, and it is storing the path that fails.
  ASSERT_EQ(std::remove((Root() + "b/Song.mp3").c_str()), 0);
  EXPECT_FALSE(CGUIFuncs::FileMove(file, Folder("b"), true, 5, nullptr));
  EXPECT_TRUE(Exists(Root() + "a/Song.mp3"));
  EXPECT_FALSE(Exists(Root() + "b/Song.mp3"));
  EXPECT_EQ(StoredPath(1), Root() + "a/Song.mp3");
  EXPECT_EQ(LogCount("Unable to store the new path of file 1"), 1);
}

}  // namespace
