// Moving a folder's entries all or nothing, on one file system and across two.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "manager/shell/FolderMove.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

class CFolderMoveTest : public CTestEnv {
protected:
  // Each file holds its own relative path as content. Names are joined by plain concatenation,
  // here and in HasAll, so the folder passed must end with a slash.
  void Fill(const std::string& folder) {
    for (const char* entry : {"a/1-41.vxmv", "b/2-13.vxmt", "c.txt"}) {
      fs::create_directories(fs::path(folder + entry).parent_path());
      std::ofstream(folder + entry) << entry;
    }
  }
  static bool HasAll(const std::string& folder) {
    return fs::exists(folder + "a/1-41.vxmv") && fs::exists(folder + "b/2-13.vxmt") && fs::exists(folder + "c.txt");
  }
};

TEST_F(CFolderMoveTest, MovesEverythingOnOneAndAcrossFileSystems) {
  std::string other = "/dev/shm/vxm-move-XXXXXX";
  // mkdtemp replaces the X's in the string's own buffer, so on success other holds the real path.
  // On failure the second target falls back to the test's root.
  const bool shm = mkdtemp(other.data()) != nullptr;
  // Neither target is created here, so MoveContents has to make the folders itself.
  const std::string targets[] = {Root() + "to/new/", shm ? other + "/new/" : Root() + "to2/"};
  for (const std::string& target : targets) {
    const std::string from = Root() + "from/";
    Fill(from);
    EXPECT_EQ(CFolderMove::MoveContents(from, target), 0) << target;
    EXPECT_TRUE(HasAll(target)) << target;
    EXPECT_TRUE(fs::is_empty(from)) << target;
    // A move leaves the emptied source standing; it is removed so that the next round starts from
    // a new one.
    fs::remove_all(from);
  }
  if (shm) fs::remove_all(other);
}

TEST_F(CFolderMoveTest, AnEntryThatExistsInTheTargetPutsEverythingBack) {
  const std::string from = Root() + "from/";
  const std::string to = Root() + "to/";
  Fill(from);
  // Only b collides: if a or c.txt was moved before b is met, it has to come back.
  fs::create_directories(to + "b");
  std::ofstream(to + "b/keep") << "mine";
  EXPECT_EQ(CFolderMove::MoveContents(from, to), EEXIST);
  EXPECT_TRUE(HasAll(from));
  EXPECT_FALSE(fs::exists(to + "a"));
  EXPECT_TRUE(fs::exists(to + "b/keep"));
  EXPECT_FALSE(fs::exists(to + "c.txt"));
  EXPECT_EQ(CFolderMove::MoveContents(from, from + "inner/"), EINVAL);
  EXPECT_TRUE(HasAll(from));
}

TEST_F(CFolderMoveTest, WithinComparesWholeNames) {
  // "/srv/tc2/" shares the text "/srv/tc" without being inside it, and "/srv/tc/../other/"
  // resolves to "/srv/other/".
  const struct {
    const char* folder;
    const char* parent;
    bool within;
  } cases[] = {{"/srv/tc/", "/srv/tc/", true},       {"/srv/tc/sub/", "/srv/tc", true},
               {"/srv/tc2/", "/srv/tc/", false},     {"/srv/", "/srv/tc/", false},
               {"/srv/tc/../other/", "/srv/tc/", false}};
  for (const auto& c : cases) EXPECT_EQ(CFolderMove::IsWithin(c.folder, c.parent), c.within) << c.folder;
}

}  // namespace
