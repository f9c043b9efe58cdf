// Names beside media matched without regard to case in one folder listing,
// and the mount points a walk must not mistake for emptied folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/DirectoryListing.h"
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

TEST_F(FolderNamesTest, MountPoints) {
  EXPECT_TRUE(vxm::IsMountPoint("/"));
  EXPECT_TRUE(vxm::IsMountPoint("/proc/"));
  EXPECT_FALSE(vxm::IsMountPoint(Root()));
  EXPECT_FALSE(vxm::IsMountPoint(Root() + "missing"));
}

}  // namespace
