// The read-only pages of the loaded objects handed back while idle.
#include "platform/LoadedLibraries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Resident kilobytes of the read-only mappings of files (code, constants), from /proc/self/smaps.
long ReadOnlyFileKb() {
  std::ifstream smaps("/proc/self/smaps");
  long kb = 0;
  bool counted = false;
  for (std::string line; std::getline(smaps, line);) {
    std::istringstream in(line);
    std::string first, perms, offset, device, inode, path;
    in >> first >> perms >> offset >> device >> inode >> path;
    if (first.find('-') != std::string::npos && first.back() != ':')
      counted = perms.size() == 4 && perms[1] == '-' && path.rfind('/', 0) == 0;
    else if (first == "Rss:" && counted)
      kb += std::stol(perms);
  }
  return kb;
}

// Built at run time: its heap and the library data it points into stay as they were.
const std::string& Built() {
  static const std::string built = std::to_string(12345) + std::string(100, 'x');
  return built;
}

// The code and constants of the program and its libraries leave the process
// and come back on use; what they wrote (relocated tables, data) stays.
TEST(LoadedLibrariesTest, ReadOnlyPagesOfTheLoadedObjectsGoAndComeBackOnUse) {
  const std::string before = Built();
  const long resident = ReadOnlyFileKb();
  ASSERT_GT(resident, 1000);
  EXPECT_GT(vxm::DropReadOnlyLibraryPages(), 1 << 20);
  EXPECT_LT(ReadOnlyFileKb(), resident / 2);
  std::ostringstream text;  // virtual calls through tables the loader relocated
  text << 42 << ' ' << 1.5;
  EXPECT_EQ(text.str(), "42 1.5");
  EXPECT_EQ(Built(), before);
}

}  // namespace
