// Walking a disk folder: a three-level tree with media, artwork, a playlist,
// a symbolic-link loop and lost+found; count mode; updates that delete what
// is gone and lose nothing when the disk is not there (also a disk mounted
// below the root); a stop that waits for its walks and no longer, also on a
// queue that never started; a new file probed outside the write lock;
// subfolders without media of the walk's kinds left out.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "core/db/DBProcessingFolder.h"
#include "core/library/CriteriaCodes.h"
#include "core/library/DBCriteria.h"
#include "core/scan/ThreadAddFolder.h"
#include "scan/WalkFixture.h"
#include "support/MediaFixtures.h"
#include "support/MountNamespace.h"
#include "support/WriteLock.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtensions = ".mp3;.jpg;";

class FolderWalkTest : public CWalkFixture {
protected:
  // root/a1..20.mp3, folder.jpg, list.m3u; root/sub/b1..20.mp3;
  // root/sub/deep/c1..20.mp3 and deep/loop -> root; root/lost+found/x.mp3.
  bool MakeTree() {
    const std::string tone = vxmtest::MakeMp3(Root(), "tone.mp3");
    if (tone.empty()) return false;
    m_root = Root() + "library";
    fs::create_directories(m_root + "/sub/deep");
    fs::create_directories(m_root + "/lost+found");
    for (int i = 1; i <= 20; ++i) {
      fs::copy_file(tone, m_root + "/a" + std::to_string(i) + ".mp3");
      fs::copy_file(tone, m_root + "/sub/b" + std::to_string(i) + ".mp3");
      fs::copy_file(tone, m_root + "/sub/deep/c" + std::to_string(i) + ".mp3");
    }
    fs::copy_file(tone, m_root + "/lost+found/x.mp3");
    vxmtest::WriteFile(m_root + "/folder.jpg", "not really a picture");
    vxmtest::WriteFile(m_root + "/list.m3u", "#EXTM3U\na1.mp3\nsub/b1.mp3\n");
    fs::create_directory_symlink(m_root, m_root + "/sub/deep/loop");
    m_folderId = AddFolder(32, 1, "Library", 4, 0, m_root);
    return true;
  }
  CThreadAddFolder* Walk(bool update, bool count = false, const CDBUpdateFolderSettings& settings = Settings(true, true,
                                                                                                             false, 6)) {
    return new CThreadAddFolder(m_root, kExtensions, m_folderId, true, count, Targets(), update, settings, true);
  }
  int64_t FileCount() { return Int("SELECT COUNT(*) FROM Files"); }

  std::string m_root;
  int64_t m_folderId = 0;
};

TEST_F(FolderWalkTest, AddCountUpdateAndOutage) {
  if (!MakeTree()) GTEST_SKIP() << "ffmpeg missing";
  ASSERT_TRUE(RunWalk(Walk(false), m_folderId));
  EXPECT_EQ(FileCount(), 60);
  const int64_t sub = Int("SELECT ID FROM Folders WHERE ParentID=" + std::to_string(m_folderId) + " AND Title='sub'");
  ASSERT_GT(sub, 0);
  EXPECT_EQ(Int("SELECT Subtype FROM Folders WHERE ID=" + std::to_string(sub)), 5);
  const int64_t deep = Int("SELECT ID FROM Folders WHERE ParentID=" + std::to_string(sub));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Folders WHERE ID=" + std::to_string(deep) + " AND Path='" + m_root +
                "/sub/deep'"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Folders WHERE ParentID=" + std::to_string(deep)), 0);  // no loop folder
  EXPECT_EQ(Int("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(deep)), 20);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Folders WHERE Title='lost+found'"), 0);
  const int64_t playlist = Int("SELECT ID FROM Folders WHERE Type=33 AND Subtype=15 AND ParentID=" +
                               std::to_string(m_folderId));
  ASSERT_GT(playlist, 0);
  EXPECT_TRUE(WaitUntil([&] { return Int("SELECT UpdateLast FROM Folders WHERE ID=" + std::to_string(playlist)) > 0; }));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(playlist)), 2);
  EXPECT_GT(Int("SELECT UpdateLast FROM Folders WHERE ID=" + std::to_string(m_folderId)), 0);

  // Count mode stores the total in the progress row.
  CDBProcessingFolder progress;
  progress.FolderID = m_folderId;
  progress.Path = m_root;
  progress.ActionType = 3;
  m_helper->AddItemToProcessed(progress);
  ASSERT_TRUE(RunWalk(Walk(false, true), m_folderId));
  EXPECT_EQ(HelperInt("SELECT FileCount FROM ProcessingFolders WHERE FolderID=" + std::to_string(m_folderId)), 60);
  m_helper->DeleteProcessedFolder(m_folderId);

  // A file gone two levels down goes from the library.
  fs::remove(m_root + "/sub/deep/c5.mp3");
  ASSERT_TRUE(RunWalk(Walk(true), m_folderId));
  EXPECT_EQ(FileCount(), 59);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Files WHERE Path LIKE '%/c5.mp3'"), 0);

  // An empty mount point and a missing root delete nothing.
  fs::rename(m_root, m_root + ".off");
  fs::create_directory(m_root);
  ASSERT_TRUE(RunWalk(Walk(true), m_folderId));
  EXPECT_EQ(FileCount(), 59);
  EXPECT_TRUE(Logged("nothing below it is deleted"));
  fs::remove(m_root);
  ASSERT_TRUE(RunWalk(Walk(true), m_folderId));
  EXPECT_EQ(FileCount(), 59);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Folders WHERE ID=" + std::to_string(sub)), 1);

  // Back in place: a removed subfolder goes with its files.
  fs::rename(m_root + ".off", m_root);
  fs::remove_all(m_root + "/sub/deep");
  ASSERT_TRUE(RunWalk(Walk(true), m_folderId));
  EXPECT_EQ(FileCount(), 40);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Folders WHERE ID=" + std::to_string(deep)), 0);
}


// A disk mounted below the library root keeps its items when it goes away,
// and while it is mounted but empty; a folder emptied by hand loses them.
TEST_F(FolderWalkTest, UnmountedDiskKeepsItsItems) {
  const std::string tone = vxmtest::MakeMp3(Root(), "tone.mp3");
  if (tone.empty()) GTEST_SKIP() << "ffmpeg missing";
  m_root = Root() + "library";
  const std::string usb = m_root + "/usb";
  fs::create_directories(usb);
  fs::create_directories(m_root + "/emptied");
  m_folderId = AddFolder(32, 1, "Library", 4, 0, m_root);
  const auto walk = [&] { return RunWalk(Walk(true), m_folderId); };
  const auto below = [&](const std::string& folder) {
    return Int("SELECT COUNT(*) FROM Files WHERE Path LIKE '" + folder + "/%'");
  };
  bool mounted = false;
  const std::string refused = vxmtest::InMountNamespace([&] {
    if (mount("tmpfs", usb.c_str(), "tmpfs", 0, "size=4m") != 0) return;
    mounted = true;
    fs::create_directories(usb + "/album");
    fs::copy_file(tone, usb + "/a.mp3");
    fs::copy_file(tone, usb + "/album/b.mp3");
    fs::copy_file(tone, m_root + "/emptied/c.mp3");
    ASSERT_TRUE(walk());
    ASSERT_EQ(below(usb), 2);
    ASSERT_EQ(below(m_root + "/emptied"), 1);

    ASSERT_EQ(umount(usb.c_str()), 0);
    fs::remove(m_root + "/emptied/c.mp3");
    ASSERT_TRUE(walk());
    EXPECT_EQ(below(usb), 2) << "an unmounted disk keeps its items";
    EXPECT_EQ(Int("SELECT COUNT(*) FROM Folders WHERE Path='" + usb + "/album'"), 1);
    EXPECT_EQ(below(m_root + "/emptied"), 0) << "a folder emptied by hand loses them";

    ASSERT_EQ(mount("tmpfs", usb.c_str(), "tmpfs", 0, "size=4m"), 0);
    ASSERT_TRUE(walk());
    EXPECT_EQ(below(usb), 2) << "an empty mount point keeps them too";
    ASSERT_EQ(umount(usb.c_str()), 0);
    // A bind mount of a new empty folder: same device, a new listing; only the mount table tells.
    fs::create_directories(Root() + "blank");
    ASSERT_EQ(mount((Root() + "blank").c_str(), usb.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_TRUE(walk());
    EXPECT_EQ(below(usb), 2) << "an empty bind mount keeps them too";
    umount(usb.c_str());
  });
  if (!refused.empty()) GTEST_SKIP() << refused;
  if (!mounted) GTEST_SKIP() << "tmpfs cannot be mounted here";
}

// An update walk keeps what it cannot read: a folder below the root on a dead
// FUSE mount, behind a loop of links, or failing its read (injected: a stale
// NFS export, a failing disk, a share whose host is down, no permission), a
// single file that fails its read, a disk whose mount folder went with it
// (automounters), and a disk unmounted from a mount point that holds a file
// of its own. A folder deleted by hand loses its items.
TEST_F(FolderWalkTest, EntriesThatCannotBeReadKeepTheirItems) {
  const std::string tone = vxmtest::MakeMp3(Root(), "tone.mp3");
  if (tone.empty()) GTEST_SKIP() << "ffmpeg missing";
  m_root = Root() + "library";
  enum class EBreak { kDeadMount, kLinkLoop, kInjected, kInjectedFile, kAutomounter, kMountPointHoldsFile, kDeleted };
  struct SRow {
    const char* name;
    EBreak how;
    int error;  // injected
    bool kept;
  };
  const SRow rows[] = {
      {"dead", EBreak::kDeadMount, 0, true},
      {"loop", EBreak::kLinkLoop, 0, true},
      {"stale", EBreak::kInjected, ESTALE, true},
      {"failing", EBreak::kInjected, EIO, true},
      {"hostdown", EBreak::kInjected, EHOSTDOWN, true},
      {"denied", EBreak::kInjected, EACCES, true},
      {"gone", EBreak::kInjected, ENOENT, false},
      {"file", EBreak::kInjectedFile, EIO, true},
      {"auto", EBreak::kAutomounter, 0, true},
      {"held", EBreak::kMountPointHoldsFile, 0, true},
      {"deleted", EBreak::kDeleted, 0, false},
  };
  const auto below = [&](const std::string& name) {
    return Int("SELECT COUNT(*) FROM Files WHERE Path LIKE '" + m_root + "/" + name + "/%'");
  };
  const auto folders = [&](const std::string& name) {
    const std::string folder = m_root + "/" + name;
    return Int("SELECT COUNT(*) FROM Folders WHERE Path='" + folder + "' OR Path LIKE '" + folder + "/%'");
  };
  bool mounted = false;
  std::string fuseRefusal;
  const std::string refused = vxmtest::InMountNamespace([&] {
    fs::create_directories(m_root);
    for (const SRow& row : rows) {
      const std::string folder = m_root + "/" + row.name;
      fs::create_directories(folder);
      if (row.how == EBreak::kMountPointHoldsFile) vxmtest::WriteFile(folder + "/keep.txt", "of the disk below");
      if (row.how == EBreak::kAutomounter || row.how == EBreak::kMountPointHoldsFile) {
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4m") != 0) return;
        mounted = true;
      }
      fs::create_directories(folder + "/album");
      fs::copy_file(tone, folder + "/a.mp3");
      fs::copy_file(tone, folder + "/album/b.mp3");
    }
    m_folderId = AddFolder(32, 1, "Library", 4, 0, m_root);
    ASSERT_TRUE(RunWalk(Walk(false), m_folderId));
    for (const SRow& row : rows) ASSERT_EQ(below(row.name), 2) << row.name;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // later listing changes show in the times

    vxmtest::CFuseStandIn dead;
    std::map<std::string, int> injected;
    for (const SRow& row : rows) {
      const std::string folder = m_root + "/" + row.name;
      switch (row.how) {
        case EBreak::kDeadMount:
          if (!dead.Mount(folder, vxmtest::CFuseStandIn::EKind::kDead)) fuseRefusal = dead.Refusal();
          break;
        case EBreak::kLinkLoop:
          fs::rename(folder, folder + ".away");
          fs::create_symlink(row.name, folder);  // a link to itself
          break;
        case EBreak::kInjected:
          injected[fs::canonical(folder).string()] = row.error;
          break;
        case EBreak::kInjectedFile:
          injected[fs::canonical(folder).string() + "/a.mp3"] = row.error;
          break;
        case EBreak::kAutomounter:
          ASSERT_EQ(umount(folder.c_str()), 0);
          fs::remove(folder);
          break;
        case EBreak::kMountPointHoldsFile:
          ASSERT_EQ(umount(folder.c_str()), 0);
          break;
        case EBreak::kDeleted:
          fs::remove_all(folder);
          break;
      }
    }
    CThreadAddFolder* update = Walk(true);
    update->SetEntryStat([&injected](int fd, const char* name, struct stat* info) {
      std::error_code error;
      const std::string folder = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
      if (const auto it = injected.find(folder + "/" + name); it != injected.end()) {
        errno = it->second;
        return -1;
      }
      return fstatat(fd, name, info, 0);
    });
    ASSERT_TRUE(RunWalk(update, m_folderId));
    for (const SRow& row : rows) {
      if (row.how == EBreak::kDeadMount && !fuseRefusal.empty()) continue;
      EXPECT_EQ(below(row.name), row.kept ? 2 : 0) << row.name;
      EXPECT_EQ(folders(row.name), row.kept ? 2 : 0) << row.name;
    }
  });
  if (!refused.empty()) GTEST_SKIP() << refused;
  if (!mounted) GTEST_SKIP() << "tmpfs cannot be mounted here";
  if (!fuseRefusal.empty()) GTEST_SKIP() << fuseRefusal << " (the other rows passed)";
}

using vxmtest::CWriteLock;

// A stop waits for the walks to leave and no longer: a walk that ends while
// the stop waits for another is seen at once.
TEST_F(FolderWalkTest, StopEndsWithItsWalks) {
  if (!MakeTree()) GTEST_SKIP() << "ffmpeg missing";
  CThreadProcessFiles files(true, nullptr, nullptr);
  ASSERT_EQ(files.Start(), 0);
  SScanTargets targets = Targets();
  targets.files = &files;
  CWriteLock library(DataFolder() + CDB::kFileName), helper(DataFolder() + CDBHelper::kFileName);
  ASSERT_TRUE(library.Held() && helper.Held());
  // The adding walk waits on the library's lock at its first file, the counting one on the helper's at its end.
  auto* adding = new CThreadAddFolder(m_root, kExtensions, m_folderId, true, false, targets, false, Settings(), true);
  auto* counting = new CThreadAddFolder(m_root, kExtensions, m_folderId, true, true, targets, false, Settings(), true);
  ASSERT_EQ(adding->Start(), 0);
  ASSERT_EQ(counting->Start(), 0);
  ASSERT_TRUE(WaitUntil([&] { return Logged("Counted "); }, 20));
  const auto start = std::chrono::steady_clock::now();
  files.SignalStop();
  ASSERT_TRUE(WaitUntil([&] { return adding->IsStopping(); }, 20));  // alive: it waits on the lock
  helper.Release();
  // The counting walk ends while the stop still waits for the adding one.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  library.Release();
  EXPECT_EQ(files.Wait(30000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_FALSE(files.IsAddFolderRunning(m_folderId));
}

// A walk blocked in the kernel (a share whose server stopped answering) holds
// a stop up only for the walker wait: the stop then leaves it behind, and the
// queue, kept by its owner, sees it leave once the share answers (here: fails).
TEST_F(FolderWalkTest, StopLeavesAWalkBlockedInTheKernelBehind) {
  if (!MakeTree()) GTEST_SKIP() << "ffmpeg missing";
  ASSERT_TRUE(RunWalk(Walk(false), m_folderId));
  ASSERT_EQ(FileCount(), 60);
  const std::string refused = vxmtest::WithFuseStandIn(m_root + "/sub", vxmtest::kHungFuse, [&](auto& hung) {
    CThreadProcessFiles files(true, nullptr, nullptr, std::chrono::milliseconds(500));
    SScanTargets targets = Targets();
    targets.files = &files;
    auto* walk = new CThreadAddFolder(m_root, kExtensions, m_folderId, true, false, targets, true, Settings(), true);
    ASSERT_EQ(walk->Start(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the listing of the hung folder
    ASSERT_TRUE(files.IsAddFolderRunning(m_folderId));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(files.StopAll());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(400));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(Logged("1 folder threads did not end within 500 ms"));
    EXPECT_TRUE(files.IsAddFolderRunning(m_folderId));
    EXPECT_FALSE(files.StopAll());  // no second wait
    hung.Release();
    EXPECT_TRUE(WaitUntil([&] { return !files.IsAddFolderRunning(m_folderId); }, 20));
    EXPECT_TRUE(files.StopAll());
  });
  if (!refused.empty()) GTEST_SKIP() << refused;
  EXPECT_EQ(FileCount(), 60) << "a stopped walk deletes nothing";
}

// A new file is probed before the library's write lock is taken: another
// writer holding the lock does not hold the probe up, only the rows' insert.
TEST_F(FolderWalkTest, ProbesBeforeTakingTheWriteLock) {
  const std::string tone = vxmtest::MakeMp3(Root(), "tone.mp3");
  if (tone.empty()) GTEST_SKIP() << "ffmpeg missing";
  m_root = Root() + "probe";
  fs::create_directories(m_root);
  fs::copy_file(tone, m_root + "/song.mp3");
  m_folderId = AddFolder(32, 1, "Library", 4, 0, m_root);
  CWriteLock library(DataFolder() + CDB::kFileName);
  ASSERT_TRUE(library.Held());
  CThreadAddFolder* walk = Walk(false);
  if (walk->Start() != 0) {
    delete walk;
    FAIL() << "the walk did not start";
  }
  const bool probed = WaitUntil([&] { return Logged("Finished getting FFmpeg information for: "); }, 20);
  const bool addedEarly = Int("SELECT COUNT(*) FROM Files") > 0;
  library.Release();
  EXPECT_TRUE(probed);
  EXPECT_FALSE(addedEarly);
  ASSERT_TRUE(WaitUntil([&] { return !m_files->IsAddFolderRunning(m_folderId); }));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Files WHERE Path LIKE '%/song.mp3'"), 1);
}

// A queue that never started (as in a test, or a program whose start failed
// half-way) still waits for the walks listed with it before it goes: a walk
// ending after the queue was freed would touch it.
TEST_F(FolderWalkTest, UnstartedQueueWaitsForItsWalks) {
  if (!MakeTree()) GTEST_SKIP() << "ffmpeg missing";
  auto files = std::make_unique<CThreadProcessFiles>(true, nullptr, nullptr);
  SScanTargets targets = Targets();
  targets.files = files.get();
  CWriteLock library(DataFolder() + CDB::kFileName);
  ASSERT_TRUE(library.Held());
  // The walk waits on the library's lock at its first file.
  auto* adding = new CThreadAddFolder(m_root, kExtensions, m_folderId, true, false, targets, false, Settings(), true);
  ASSERT_EQ(adding->Start(), 0);
  std::atomic<bool> gone{false};
  std::thread stopper([&] {
    files.reset();
    gone = true;
  });
  const bool asked = WaitUntil([&] { return adding->IsStopping(); }, 20);  // alive: it waits on the lock
  const bool goneEarly = gone;
  library.Release();
  stopper.join();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(goneEarly);
  // The walk ran to its end (a stopped walk still stores its time) before the queue went.
  const std::string updateLast = "SELECT UpdateLast FROM Folders WHERE ID=" + std::to_string(m_folderId);
  EXPECT_TRUE(WaitUntil([&] { return Int(updateLast) > 0; }));
}

// A walk that ends before the file queue has written its row (the queue is
// not running yet, so its writes wait): no row outlives the walk, and the
// criteria thread files the walk's songs once they are processed.
TEST_F(FolderWalkTest, AWalkEndedBeforeItsRowWasWrittenLeavesNoRowAndTheViewsFill) {
  m_root = Root() + "songs";
  fs::create_directories(m_root);
  for (const std::string n : {"1", "2"}) {
    if (vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-metadata", "artist=Artist " + n,
                                 "-metadata", "title=Song " + n},
                                m_root + "/", "song" + n + ".mp3")
            .empty())
      GTEST_SKIP() << "ffmpeg missing";
  }
  m_folderId = AddFolder(32, 1, "Library", 4, 0, m_root);
  const int64_t artists = AddFolder(31, 1, "Artist", 7);
  CDBCriteria byArtist;
  byArtist.Type = vxm::kCriteriaArtist;
  byArtist.Operand = 3;
  byArtist.Folders = true;
  byArtist.RelationSibling = byArtist.RelationChild = 1;
  ASSERT_GT(m_db->AddCriteria(byArtist, artists, 0, false), 0);
  ASSERT_TRUE(RunWalk(Walk(true), m_folderId));
  EXPECT_EQ(m_files->PendingCount(), 2u);  // the two songs; the ended walk's row is gone
  ASSERT_EQ(m_criteria->Start(), 0);
  ASSERT_EQ(m_files->Start(), 0);
  const std::string filed = "SELECT COUNT(*) FROM Folders WHERE ParentID=" + std::to_string(artists);
  EXPECT_TRUE(WaitUntil([&] { return Int(filed) == 2; }, 60)) << Int(filed);
  EXPECT_EQ(HelperInt("SELECT COUNT(*) FROM ProcessingFolders"), 0);
}

TEST_F(FolderWalkTest, FileKinds) {
  m_root = Root();
  CThreadAddFolder art(m_root, ".mp3;.jpg;.png;", 1, true, false, Targets(), true, Settings(true, true, false, 4), true);
  CThreadAddFolder plain(m_root, ".mp3;.jpg;", 1, true, false, Targets(), true, Settings(), true);
  const std::set<std::string> names{"holiday.jpg", "holiday.mkv", "cover.png", "albumart_x.jpg", "song.mp3"};
  EXPECT_TRUE(art.IsArtworkFile("Cover.PNG", names));
  EXPECT_TRUE(art.IsArtworkFile("AlbumArt_X.jpg", names));
  EXPECT_TRUE(art.IsArtworkFile("holiday.jpg", names));
  EXPECT_FALSE(art.IsArtworkFile("holiday.jpg", {"holiday.jpg"}));
  EXPECT_FALSE(art.IsArtworkFile("song.mp3", names));
  EXPECT_FALSE(plain.IsArtworkFile("cover.jpg", names));
  EXPECT_TRUE(plain.IsMediaFile("holiday.JPG"));
  EXPECT_TRUE(plain.IsMediaFile("x.mp"));  // a plain substring test
  EXPECT_FALSE(plain.IsMediaFile("mp3"));
  EXPECT_FALSE(plain.IsMediaFile("x.flac"));
}

}  // namespace

// Only subfolders that hold a media file of the walk's kinds or a playlist, at
// any depth, become library folders; one that gets its first media file later
// is added by the next update, with the folders above it.
TEST_F(FolderWalkTest, FoldersWithoutMediaOfTheKindsAreLeftOut) {
  const std::string tone = vxmtest::MakeMp3(Root(), "tone.mp3");
  if (tone.empty()) GTEST_SKIP() << "ffmpeg missing";
  m_root = Root() + "library";
  for (const char* folder : {"/empty", "/other/deeper", "/nested/a/b", "/nested/a/empty", "/lists", "/later/x/y"})
    fs::create_directories(m_root + folder);
  vxmtest::WriteFile(m_root + "/other/notes.txt", "text");
  fs::copy_file(tone, m_root + "/other/deeper/tone.wav");  // not of the walk's kinds
  fs::copy_file(tone, m_root + "/nested/a/b/song.mp3");
  vxmtest::WriteFile(m_root + "/lists/list.m3u", "#EXTM3U\n../nested/a/b/song.mp3\n");
  m_folderId = AddFolder(32, 1, "Library", 4, 0, m_root);
  const auto disk = [&] {
    std::set<std::string> paths;
    CDBStatement st(m_db->Handle(), "SELECT Path FROM Folders WHERE Type=32 AND Subtype=5");
    while (st.Step() == SQLITE_ROW) paths.insert(st.ColumnText(0).substr(m_root.size()));
    return paths;
  };
  const struct {
    const char* step;
    bool update;
    const char* add;  // a media file put in before the walk
    std::set<std::string> folders;
  } steps[] = {
      {"add", false, nullptr, {"/nested", "/nested/a", "/nested/a/b", "/lists"}},
      {"update, nothing new", true, nullptr, {"/nested", "/nested/a", "/nested/a/b", "/lists"}},
      {"update, a song far down", true, "/later/x/y/new.mp3",
       {"/nested", "/nested/a", "/nested/a/b", "/lists", "/later", "/later/x", "/later/x/y"}},
  };
  for (const auto& step : steps) {
    if (step.add) fs::copy_file(tone, m_root + step.add);
    ASSERT_TRUE(RunWalk(Walk(step.update), m_folderId)) << step.step;
    EXPECT_EQ(disk(), step.folders) << step.step;
  }
  const int64_t b = Int("SELECT ID FROM Folders WHERE Path='" + m_root + "/nested/a/b'");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(b)), 1);
  EXPECT_EQ(Int("SELECT ParentID FROM Folders WHERE Path='" + m_root + "/later'"), m_folderId);
}
