// Names beside media matched without regard to case in one folder listing,
// and the mount points a walk must not mistake for emptied folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/DirectoryListing.h"
#include "platform/FindFiles.h"
#include "platform/FolderNames.h"
#include "platform/MountPoints.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

class FolderNamesTest : public CTestEnv {};

TEST_F(FolderNamesTest, FindsNamesWithoutRegardToCaseExactFirst) {
  const std::string folder = Root() + "names/";
  fs::create_directories(folder + "Covers");
  for (const char* name : {"Film.JPG", "film.jpg", "FOLDER.png", "albumart_Large.jpg", "AlbumArt_small.JPG"})
    ASSERT_TRUE(vxmtest::WriteFile(folder + name, "x"));
  fs::create_symlink("FOLDER.png", folder + "linked.PNG");
  fs::create_symlink("missing", folder + "dangling.jpg");
  std::vector<vxm::SDirEntry> entries;
  ASSERT_TRUE(vxm::ListDirectory(folder, entries));
  for (const vxm::CFolderNames& names : {vxm::CFolderNames(folder), vxm::CFolderNames(folder, entries)}) {
    struct SCase {
      const char* name;
      bool folder;
      const char* found;  // "" for none
    };
    for (const SCase& c : {SCase{"film.jpg", false, "film.jpg"}, SCase{"Film.JPG", false, "Film.JPG"},
                           SCase{"FILM.Jpg", false, "Film.JPG"}, SCase{"folder.png", false, "FOLDER.png"},
                           SCase{"Linked.png", false, "linked.PNG"}, SCase{"dangling.jpg", false, ""},
                           SCase{"covers", true, "Covers"}, SCase{"covers", false, ""},
                           SCase{"folder.png", true, ""}, SCase{"none.jpg", false, ""}}) {
      // Of two spellings that only differ in case, a third finds the first in name order.
      EXPECT_EQ(names.Find(c.name, c.folder), *c.found ? folder + c.found : "") << c.name;
    }
    EXPECT_EQ(names.Match("albumart*.jpg"),
              (std::vector<std::string>{folder + "AlbumArt_small.JPG", folder + "albumart_Large.jpg"}));
  }
  EXPECT_TRUE(vxm::CFolderNames(Root() + "missing/").Match("*").empty());
}

// True once the folder's last change is `seconds` old (waits up to 10 s).
bool WaitUntilSettled(const std::string& folder, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    struct stat info {};
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (stat(folder.c_str(), &info) == 0 && now.tv_sec - info.st_ctim.tv_sec > seconds) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The listing shared by the look-ups of a flat folder answers as a fresh read
// of the folder does, right after each change as well.
TEST_F(FolderNamesTest, SharedListingFollowsChanges) {
  const std::string folder = Root() + "flat/";
  fs::create_directories(folder);
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(vxmtest::WriteFile(folder + "Track " + std::to_string(i) + ".mp3", "x"));
  for (const char* name : {"Track 1.srt", "Cover.JPG", "folder.png"}) ASSERT_TRUE(vxmtest::WriteFile(folder + name, "x"));
  fs::create_directories(folder + "Subs");
  ASSERT_TRUE(WaitUntilSettled(folder, 2));
  const auto first = vxm::CFolderNames::Shared(folder);
  EXPECT_EQ(vxm::CFolderNames::Shared(folder), first);  // one listing while the folder stays as it is
  struct SStep {
    const char* what;
    std::function<void()> change;
  };
  const SStep steps[] = {
      {"as listed", [] {}},
      {"added", [&] { vxmtest::WriteFile(folder + "Track 2.SRT", "x"); }},
      {"removed", [&] { fs::remove(folder + "Cover.JPG"); }},
      {"renamed", [&] { fs::rename(folder + "folder.png", folder + "Folder.jpg"); }},
      {"folder replaced", [&] {
         fs::rename(folder, Root() + "old");
         fs::create_directories(folder);
         vxmtest::WriteFile(folder + "cover.jpg", "x");
       }},
  };
  for (const SStep& step : steps) {
    step.change();
    const vxm::CFolderNames fresh(folder);
    for (const char* name : {"cover.jpg", "COVER.JPG", "folder.png", "folder.jpg", "track 2.srt", "Track 299.MP3"})
      EXPECT_EQ(vxm::FindEntry(folder, name), fresh.Find(name)) << step.what << ": " << name;
    EXPECT_EQ(vxm::FindEntry(folder, "subs", true), fresh.Find("subs", true)) << step.what;
    for (const char* pattern : {"Track 1*.srt", "Track 2*.srt", "*.jpg", "*.mp3"})
      EXPECT_EQ(vxm::FindFiles(folder, pattern), fresh.Match(pattern)) << step.what << ": " << pattern;
  }
  EXPECT_EQ(vxm::FindFiles(folder, "*.mp3").size(), 0u);
}

TEST_F(FolderNamesTest, MountPoints) {
  EXPECT_TRUE(vxm::IsMountPoint("/"));
  EXPECT_TRUE(vxm::IsMountPoint("/proc/"));
  EXPECT_FALSE(vxm::IsMountPoint(Root()));
  EXPECT_FALSE(vxm::IsMountPoint(Root() + "missing"));
}

}  // namespace
