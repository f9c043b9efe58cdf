// Importing and re-importing an external playlist into its playlist folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/scan/ThreadExternalPlaylist.h"
#include "scan/WalkFixture.h"

namespace fs = std::filesystem;

namespace {

// Each test rewrites the list on disk, imports it on a real thread and checks the resulting links
// and file rows. m_ids follows the order a, b, c, so m_ids[1] is b.mp3.
class PlaylistImportTest : public CWalkFixture {
protected:
  void SetUp() override {
    CWalkFixture::SetUp();
    m_music = Root() + "music/";
    fs::create_directories(m_music);
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
      vxmtest::WriteFile(m_music + name, "x");
      m_ids.push_back(AddFile(10, name, 0, 0, m_music + name));
    }
    m_list = m_music + "list.m3u";
    m_folderId = AddFolder(33, 1, "list.m3u", 15, 0, m_list);
  }
  // Runs one import of the list and waits for its end.
  bool Import(bool update, const CDBUpdateFolderSettings& settings, int codePage = 65001) {
    // Import's end is seen by UpdateLast rising above 0. Without this reset, a re-import would
    // seem finished at once because of the previous run's value.
    Exec("UPDATE Folders SET UpdateLast=0 WHERE ID=" + std::to_string(m_folderId));
    auto* thread = new CThreadExternalPlaylist(m_list, m_folderId, true, Targets(), update, settings, codePage);
    // The thread object is deleted here only if it fails to start; after a successful start it is
    // not touched again.
    if (thread->Start() != 0) {
      delete thread;
      return false;
    }
    return WaitUntil([&] { return Int("SELECT UpdateLast FROM Folders WHERE ID=" + std::to_string(m_folderId)) > 0; });
  }
  bool Linked(int64_t fileId) {
    return Int("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(m_folderId) +
               " AND FileID=" + std::to_string(fileId)) == 1;
  }
  bool InLibrary(int64_t fileId) { return Int("SELECT COUNT(*) FROM Files WHERE ID=" + std::to_string(fileId)) == 1; }

  std::string m_music, m_list;
  std::vector<int64_t> m_ids;
  int64_t m_folderId = 0;
};

TEST_F(PlaylistImportTest, ReimportUnlinksDroppedEntriesAndKeepsFilesOnDisk) {
  vxmtest::WriteFile(m_list, "#EXTM3U\na.mp3\nb.mp3\nc.mp3\na.mp3\n");
  ASSERT_TRUE(Import(false, Settings()));
  for (int64_t id : m_ids) EXPECT_TRUE(Linked(id));
  // Four entries, but a.mp3 is listed twice, so there are three links.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(m_folderId)), 3);

  // b leaves the playlist but stays on disk: unlinked only.
  vxmtest::WriteFile(m_list, "a.mp3\nc.mp3\n");
  ASSERT_TRUE(Import(true, Settings()));
  EXPECT_FALSE(Linked(m_ids[1]));
  EXPECT_TRUE(InLibrary(m_ids[1]));
  EXPECT_TRUE(Linked(m_ids[0]) && Linked(m_ids[2]));

  // c leaves the playlist and the disk: it goes, unless another folder holds it.
  const int64_t disk = AddFolder(32, 1, "Music", 4, 0, m_music);
  // This second link is the only difference between a and c, which both leave the list and the
  // disk: a's row stays and c's goes.
  Link(m_ids[0], disk);
  fs::remove(m_music + "a.mp3");
  fs::remove(m_music + "c.mp3");
  vxmtest::WriteFile(m_list, "b.mp3\n");
  ASSERT_TRUE(Import(true, Settings()));
  EXPECT_TRUE(InLibrary(m_ids[0]));
  EXPECT_FALSE(InLibrary(m_ids[2]));
  // b was unlinked by the previous import and is linked again under its old ID.
  EXPECT_TRUE(Linked(m_ids[1]));
  EXPECT_EQ(HelperInt("SELECT COUNT(*) FROM ProcessingFolders"), 0);
}

TEST_F(PlaylistImportTest, UnreadableListDeletesNothingAndCodePageIsKept) {
  vxmtest::WriteFile(m_list, "a.mp3\n");
  ASSERT_TRUE(Import(false, Settings()));
  fs::remove(m_list);
  // The import still runs to its end with the list gone, yet the old link stays: a list that can't
  // be read is not taken for an empty one.
  ASSERT_TRUE(Import(true, Settings()));
  EXPECT_TRUE(Linked(m_ids[0]));

  // A WINDOWS-1252 list is read with code page 0 after UTF-8 gave nothing.
  vxmtest::WriteFile(m_music + "caf\xC3\xA9.mp3", "x");
  const int64_t cafe = AddFile(10, "cafe", 0, 0, m_music + "caf\xC3\xA9.mp3");
  // A lone E9 byte before a dot is invalid UTF-8, so the default 65001 yields no entries.
  vxmtest::WriteFile(m_list, "caf\xE9.mp3\n");
  ASSERT_TRUE(Import(true, Settings()));
  EXPECT_TRUE(Linked(cafe));
  // The code page that worked, 0, replaces the requested 65001 in the folder row.
  EXPECT_EQ(Int("SELECT ExtraData FROM Folders WHERE ID=" + std::to_string(m_folderId)), 0);
}

}  // namespace
