// The libraries the picture and tag code alone loads: found from what each
// loaded object needs, as the maps of the process name them.
#include "platform/LoadedLibraries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/info/ImageHelper.h"
#include "core/info/TagLibHelper.h"
#include "platform/MappedFiles.h"

namespace {

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool HasLibrary(const std::set<std::string>& files, const std::string& prefix) {
  for (const std::string& file : files)
    if (BaseName(file).rfind(prefix, 0) == 0) return true;
  return false;
}

void Local() {}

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

TEST(LoadedLibrariesTest, ThePictureAndTagLibrariesWithWhatOnlyTheyLoad) {
  EXPECT_EQ(CImageHelper::LibraryAddress(), nullptr);  // the image library comes with the first helper
  const CImageHelper helper;
  const std::set<std::string> files =
      vxm::LibrariesOnlyNeededBy({CImageHelper::LibraryAddress(), CTagLibHelper::LibraryAddress()});
  EXPECT_TRUE(HasLibrary(files, "libvxmimage.so"));
  EXPECT_TRUE(HasLibrary(files, "libfreeimage"));
  EXPECT_TRUE(HasLibrary(files, "libtag.so"));
  const std::set<std::string> mapped = vxm::MappedFiles();
  for (const std::string& file : files) EXPECT_EQ(mapped.count(file), 1u) << file;
  // Needed by the program or by other libraries as well (zlib is, in some
  // builds of this program only).
  for (const char* shared : {"libc.so", "libstdc++", "libm.so", "libgcc_s", "ld-linux", "libsqlite3"})
    EXPECT_FALSE(HasLibrary(files, shared)) << shared;
}

TEST(LoadedLibrariesTest, AnAddressOutsideTheLibrariesGivesNothing) {
  EXPECT_TRUE(vxm::LibrariesOnlyNeededBy({}).empty());
  EXPECT_TRUE(vxm::LibrariesOnlyNeededBy({nullptr}).empty());
  EXPECT_TRUE(vxm::LibrariesOnlyNeededBy({reinterpret_cast<const void*>(&Local)}).empty());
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
  EXPECT_TRUE(HasLibrary(vxm::LibrariesOnlyNeededBy({CTagLibHelper::LibraryAddress()}), "libtag.so"));
}

}  // namespace
