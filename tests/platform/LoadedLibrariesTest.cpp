// The read-only pages of the loaded objects handed back while idle.
#include "platform/LoadedLibraries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

struct SResident {
  long kb = 0;         // of the read-only mappings of files (code, constants)
  int heads = 0;       // first mappings of files (their program headers among them)
  int smallHeads = 0;  // ... of which at most a page is resident
};

// From /proc/self/smaps.
SResident ReadOnlyFileResidency() {
  std::ifstream smaps("/proc/self/smaps");
  SResident resident;
  bool counted = false, head = false;
  for (std::string line; std::getline(smaps, line);) {
    std::istringstream in(line);
    std::string first, perms, offset, device, inode, path;
    in >> first >> perms >> offset >> device >> inode >> path;
    if (first.find('-') != std::string::npos && first.back() != ':') {
      counted = perms.size() == 4 && perms[1] == '-' && path.rfind('/', 0) == 0;
      head = counted && perms[2] == '-' && std::stoul(offset, nullptr, 16) == 0;
      resident.heads += head ? 1 : 0;
    } else if (first == "Rss:" && counted) {
      resident.kb += std::stol(perms);
      if (head && std::stol(perms) <= 4) ++resident.smallHeads;
    }
  }
  return resident;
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
  const long resident = ReadOnlyFileResidency().kb;
  ASSERT_GT(resident, 1000);
  EXPECT_GT(vxm::DropReadOnlyLibraryPages(), 1 << 20);
  const SResident after = ReadOnlyFileResidency();
  EXPECT_LT(after.kb, resident / 2);
  // No program header was read after its page went: a read maps the page
  // back with the neighbours the kernel maps around a fault (up to 64 KB).
  // Only the objects this test runs since may hold more than that page.
  ASSERT_GT(after.heads, 3);
  EXPECT_GE(2 * after.smallHeads, after.heads);
  std::ostringstream text;  // virtual calls through tables the loader relocated
  text << 42 << ' ' << 1.5;
  EXPECT_EQ(text.str(), "42 1.5");
  EXPECT_EQ(Built(), before);
}

}  // namespace
