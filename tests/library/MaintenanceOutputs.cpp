// Deleting a file removes its converted outputs, and only those: the
// transcoder's names in the per-format subfolders, never through a link,
// never in a transcoding folder that holds library folders.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "MaintenanceFixture.h"
#include "core/db/DBConfig.h"
#include "core/library/TranscodedOutputs.h"

namespace {

namespace fs = std::filesystem;

// Sets or clears the immutable flag of a file; false when the file system refuses.
bool SetImmutable(const std::string& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}

class MaintenanceOutputs : public CMaintenanceTest {
protected:
  void SetUp() override {
    CMaintenanceTest::SetUp();
    m_folder = CDBConfig::GetDB(true, false)->GetPathToTranscoding();
    ASSERT_FALSE(m_folder.empty());
    fs::create_directories(m_folder);
    m_outside = Root() + "outside/";
    fs::create_directories(m_outside);
    Exec("INSERT INTO Files (ID, Type, Path, Title) VALUES(12, 11, '/m/film.mkv', 'Film')");
  }
  void TearDown() override {
    for (const std::string& path : m_immutable) SetImmutable(path, false);
    CMaintenanceTest::TearDown();
  }
  // Makes `relative` (with its folders) below the transcoding folder.
  std::string Make(const std::string& relative) {
    const std::string path = m_folder + relative;
    fs::create_directories(fs::path(path).parent_path());
    EXPECT_TRUE(vxmtest::WriteFile(path, "x")) << path;
    return path;
  }
  bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
  }
  std::vector<std::string> Found(int64_t id) {
    std::vector<std::string> paths;
    CDBFuncs::FindTranscodedFiles(id, m_folder, paths);
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  std::string m_folder;
  std::string m_outside;
  std::vector<std::string> m_immutable;
};

TEST(TranscodedOutputNames, TheTranscodersNamesOnly) {
  struct {
    const char* name;
    bool output;
  } const kCases[] = {
      {"12-41.vxmv", true},   {"12-40.vxma", true},    {"12-42.vxmi", true},     {"12-13.vxmt", true},
      {"12-7.vxm", true},     {"12-99.vxm", true},     {"12-Intro.mp3", false},  {"12-41.mp3", false},
      {"12-41.vxma", false},  {"12-7.vxmv", false},    {"123-41.vxmv", false},   {"12-", false},
      {"12-41", false},       {"12-.vxm", false},      {"12-41.vxmv.part", false}, {"12-41.VXMV", false},
      {"012-41.vxmv", false}, {"x12-41.vxmv", false},  {"12--41.vxmv", false},   {"12-4a.vxm", false},
      {"12-1234567890.vxm", false}, {"12", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(CTranscodedOutputs::IsOutputName(c.name, 12), c.output) << c.name;
  EXPECT_FALSE(CTranscodedOutputs::IsOutputName("0-41.vxmv", 0));
  EXPECT_FALSE(CTranscodedOutputs::IsOutputName("-1-41.vxmv", -1));
}

TEST_F(MaintenanceOutputs, OnlyTheFilesOutputsInFormatFoldersGo) {
  const std::vector<std::string> outputs = {
      Make("mpegts_h264_00_ac3_01_00/12-41.vxmv"), Make("mp3_mp3/12-40.vxma"), Make("jpeg_jpeg/12-42.vxmi"),
      Make("jpeg_jpeg/12-13.vxmt"), Make("mpegts_h264_00_ac3_01_00/12-5.vxm")};
  const std::vector<std::string> decoys = {
      Make("mp3_mp3/12-Intro.mp3"),    Make("mp3_mp3/123-40.vxma"),          Make("mp3_mp3/12-"),
      Make("mp3_mp3/12-40.vxma.part"), Make("mp3_mp3/12-40.vxmv"),           Make("12-41.vxmv"),
      Make("mp3_mp3/deeper/12-40.vxma"), Make("mpegts_h264_00_ac3_01_00/13-41.vxmv")};
  // Links are never followed: a linked folder, a linked file, a link named like an output.
  const std::string victim = m_outside + "12-41.vxmv";
  ASSERT_TRUE(vxmtest::WriteFile(victim, "keep"));
  ASSERT_EQ(symlink(m_outside.c_str(), (m_folder + "linked_format").c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), (m_folder + "mp3_mp3/12-41.vxmv").c_str()), 0);
  fs::create_directories(m_folder + "mp3_mp3/12-13.vxmt");  // a folder named like an output

  std::vector<std::string> want = outputs;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Found(12), want);

  Db().DeleteFileFromDB(12);
  EXPECT_EQ(Number("SELECT count(*) FROM Files WHERE ID=12"), 0);
  for (const std::string& path : outputs) {
    EXPECT_FALSE(Exists(path)) << path;
    EXPECT_TRUE(Logged("Deleting transcoded file (1): " + path, LOG_INFO)) << path;
  }
  for (const std::string& path : decoys) EXPECT_TRUE(Exists(path)) << path;
  EXPECT_EQ(vxmtest::ReadFile(victim), "keep");
  EXPECT_TRUE(Exists(m_folder + "mp3_mp3/12-41.vxmv"));
  EXPECT_TRUE(Exists(m_folder + "mp3_mp3/12-13.vxmt"));
}

TEST_F(MaintenanceOutputs, RefusedWhenTheFolderHoldsLibraryFolders) {
  const std::string output = Make("fmt/12-41.vxmv");
  struct {
    std::string library;
  } const kCases[] = {
      {m_folder},                          // the transcoding folder itself
      {m_folder.substr(0, m_folder.size() - 1)},  // the same without the slash
      {m_folder + "fmt/"},                 // a library folder inside it
      {Root() + "data/"},                  // a library folder around it is not refused: see below
  };
  for (size_t i = 0; i < 3; ++i) {
    Exec("DELETE FROM Folders WHERE Type=32");
    AddFolder(32, 4, "Library", 1, kCases[i].library);
    Exec("INSERT OR IGNORE INTO Files (ID, Type, Path, Title) VALUES(12, 11, '/m/film.mkv', 'Film')");
    Db().DeleteFileFromDB(12);
    EXPECT_EQ(Number("SELECT count(*) FROM Files WHERE ID=12"), 0);
    EXPECT_TRUE(Exists(output)) << kCases[i].library;
    EXPECT_TRUE(Logged("Transcoding folder holds library folders", LOG_SEVERE));
  }
  // A library folder reached through a link to the transcoding folder.
  const std::string link = Root() + "library-link";
  ASSERT_EQ(symlink(m_folder.c_str(), link.c_str()), 0);
  Exec("DELETE FROM Folders WHERE Type=32");
  AddFolder(32, 5, "Linked", 1, link + "/");
  Exec("INSERT INTO Files (ID, Type, Path, Title) VALUES(12, 11, '/m/film.mkv', 'Film')");
  Db().DeleteFileFromDB(12);
  EXPECT_TRUE(Exists(output));

  // Library folders elsewhere, even around the transcoding folder, do not stop it.
  Exec("DELETE FROM Folders WHERE Type=32");
  AddFolder(32, 4, "Around", 1, kCases[3].library);
  AddFolder(32, 4, "Beside", 1, m_outside);
  Exec("INSERT INTO Files (ID, Type, Path, Title) VALUES(12, 11, '/m/film.mkv', 'Film')");
  Db().DeleteFileFromDB(12);
  EXPECT_FALSE(Exists(output));
}

TEST_F(MaintenanceOutputs, NoTranscodingFolderOnlyTheRowGoes) {
  const std::string output = Make("fmt/12-41.vxmv");
  CDBConfig* config = CDBConfig::GetDB(true, false);
  ASSERT_EQ(CDBFuncs::SQLExecute(config->Handle(), "UPDATE Folders SET PathToTranscoding=''"), SQLITE_DONE);
  Db().DeleteFileFromDB(12);
  EXPECT_EQ(Number("SELECT count(*) FROM Files WHERE ID=12"), 0);
  EXPECT_TRUE(Exists(output));
}

TEST_F(MaintenanceOutputs, RepeatedDeletesAreHarmless) {
  Exec("INSERT INTO ForcedFile (FileID, DeviceID) VALUES(12, 1)");
  Exec("INSERT INTO RemotePlayerFiles VALUES(12, 1, 0, 0)");
  Db().DeleteFileFromDB(12);
  Db().DeleteFileFromDB(12);
  EXPECT_EQ(Number("SELECT count(*) FROM ForcedFile"), 0);
  EXPECT_EQ(Number("SELECT count(*) FROM RemotePlayerFiles"), 0);
}

TEST_F(MaintenanceOutputs, FailingDeleteIsRetriedBriefly) {
  CTranscodedOutputs::SOutput output{"fmt", "12-41.vxmv"};
  fs::create_directories(m_folder + "fmt/12-41.vxmv/inner");  // replaced by a folder after the search
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(CTranscodedOutputs::DeleteWithRetries(m_folder, output, 3, std::chrono::milliseconds(10)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(Logged("Deleting transcoded file (0): " + m_folder + "fmt/12-41.vxmv", LOG_INFO));
  EXPECT_EQ(CountLogged("Deleting transcoded file: " + m_folder + "fmt/12-41.vxmv"), 3);
  EXPECT_TRUE(Logged("Unable to delete transcoded file: " + m_folder + "fmt/12-41.vxmv", LOG_SEVERE));
  EXPECT_TRUE(Exists(m_folder + "fmt/12-41.vxmv/inner"));
}

// An output that cannot be deleted holds the delete for seconds, not minutes,
// and the next output is deleted after it.
TEST_F(MaintenanceOutputs, UndeletableOutputGivesUpWithinSeconds) {
  const std::string stuck = Make("a_fmt/12-41.vxmv");
  const std::string next = Make("b_fmt/12-40.vxma");
  if (!SetImmutable(stuck, true)) GTEST_SKIP() << "no immutable files here";
  m_immutable.push_back(stuck);
  const auto start = std::chrono::steady_clock::now();
  Db().DeleteFileFromDB(12);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_GE(took, std::chrono::seconds(1));
  EXPECT_TRUE(Logged("Unable to delete transcoded file: " + stuck, LOG_SEVERE));
  EXPECT_TRUE(Exists(stuck));
  EXPECT_FALSE(Exists(next));
}

}  // namespace
