// "deletefiles" deletes only the system's own files: foreign files, links to
// folders outside and an empty folder setting leave everything else in place.
#include <sys/stat.h>
#include <unistd.h>

#include "ProgramTestEnv.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "platform/Folders.h"
#include "server/DataFiles.h"
#include "support/TestEnv.h"

namespace {

// Uses lstat, which looks at the entry itself: a symbolic link counts as existing whatever became
// of its target, so the checks on links below don't depend on where they lead.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

class DataFilesTest : public CProgramTestEnv {
protected:
  std::string Make(const std::string& path) {
    // The cut keeps the last slash, so "/r/dbs/a.vxm" gives "/r/dbs/"; the parent folders have to
    // be there before the file is written.
    vxm::MakeFolders(path.substr(0, path.rfind('/') + 1));
    EXPECT_TRUE(vxmtest::WriteFile(path, "x")) << path;
    return path;
  }
};

TEST_F(DataFilesTest, OnlyOwnFilesGo) {
  const std::string data = DataFolder();
  const std::string outside = Root() + "outside/";
  const std::string transcoding = data + "Vexmira_Transcoding/";
  const std::string databases = Root() + "dbs/";
  mkdir(data.c_str(), 0700);
  mkdir(transcoding.c_str(), 0700);
  // The files are created while the array is initialised, so all of them are on disk before
  // DeleteFiles runs.
  const std::string own[] = {
      Make(transcoding + "MPEG2/12-41.vxmv"), Make(transcoding + "MP3/7-40.vxma"),
      Make(data + "Logs/VexmiraMediaServerLog_2026-01-01-00-00-00.txt"),
      Make(data + "Logs/VexmiraMediaTranscoder_2026-01-01-00-00-00.txt"),
      Make(databases + "VexmiraMediaMain.vxm"), Make(databases + "VexmiraMediaHelper.vxm-wal"),
      Make(data + "VexmiraMediaConfig.vxm"), Make(data + "VexmiraMediaConfig.vxm-shm"),
      Make(data + "VexmiraDevices.vxmx")};
  // Near misses: a cache name directly in the transcoding folder instead of in a format folder, a
  // database name with ".bak" after it, and own names in a folder that no setting covers.
  const std::string foreign[] = {
      Make(transcoding + "MPEG2/holiday.mkv"), Make(transcoding + "12-41.vxmv"),
      Make(outside + "sub/12-41.vxmv"), Make(outside + "VexmiraMediaMain.vxm"),
      Make(data + "Logs/notes.txt"), Make(databases + "VexmiraMediaMain.vxm.bak"), Make(data + "mine.txt")};
  // The target holds 12-41.vxmv, a name that is deleted in a real format folder, so following this
  // link would lose a foreign file.
  ASSERT_EQ(symlink((outside + "sub").c_str(), (transcoding + "Linked").c_str()), 0);
  // This link bears a database's own name, so matching names alone would remove it; its target is
  // checked among the foreign files.
  ASSERT_EQ(symlink((outside + "VexmiraMediaMain.vxm").c_str(), (databases + "VexmiraMediaHelper.vxm").c_str()), 0);

  CDataFiles::SFolders folders{data, databases, data + "Logs/", transcoding};
  EXPECT_EQ(CDataFiles::DeleteFiles(folders), 0);
  for (const std::string& path : own) EXPECT_FALSE(Exists(path)) << path;
  for (const std::string& path : foreign) EXPECT_TRUE(Exists(path)) << path;
  EXPECT_TRUE(Exists(transcoding + "Linked"));
  EXPECT_FALSE(Exists(transcoding + "MP3"));  // emptied format folder removed
  EXPECT_TRUE(Exists(databases + "VexmiraMediaHelper.vxm"));  // a link, not ours to follow
}

TEST_F(DataFilesTest, EmptyRelativeAndRootSettingsAreSkipped) {
  // "//" begins with a slash and is longer than "/", yet has to be refused like the root.
  for (const char* folder : {"", "relative/dir", "/", "//"}) EXPECT_FALSE(CDataFiles::IsUsableFolder(folder)) << folder;
  EXPECT_TRUE(CDataFiles::IsUsableFolder(Root()));
  const std::string kept = Make(Root() + "VexmiraMediaMain.vxm");
  CDataFiles::SFolders folders{"", "", "relative", ""};
  // Skipped folders don't count as failures: the result is 0 here too.
  EXPECT_EQ(CDataFiles::DeleteFiles(folders), 0);
  EXPECT_TRUE(Exists(kept));
  EXPECT_TRUE(Logged("no absolute folder"));
}

TEST_F(DataFilesTest, ConfiguredFoldersComeFromTheConfigurationDatabase) {
  ASSERT_TRUE(CDBConfig::GetDB(true, true)->IsOpen());
  ASSERT_TRUE(CDB::GetDB(true)->IsOpen());
  // With this setting empty, the databases folder is expected to be the data folder itself.
  CDBConfig::GetDB(true, false)->SetPathToDBs("");
  CDBFuncs::ResetForTest();
  const CDataFiles::SFolders folders = CDataFiles::Configured();
  EXPECT_EQ(folders.databases, DataFolder());
  EXPECT_EQ(folders.data, DataFolder());
  EXPECT_EQ(folders.logs, DataFolder() + "Logs/");
  EXPECT_EQ(folders.transcoding, DataFolder() + "Vexmira_Transcoding/");
  EXPECT_EQ(CDataFiles::DeleteFiles(folders), 0);
  EXPECT_FALSE(Exists(DataFolder()));  // nothing but own files was there
}

}  // namespace
