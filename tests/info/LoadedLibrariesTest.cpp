// The libraries the picture and tag code alone loads: found from what each
// loaded object needs, as the maps of the process name them.
#include "platform/LoadedLibraries.h"

#include <gtest/gtest.h>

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

TEST(LoadedLibrariesTest, ThePictureAndTagLibrariesWithWhatOnlyTheyLoad) {
  const std::set<std::string> files =
      vxm::LibrariesOnlyNeededBy({CImageHelper::LibraryAddress(), CTagLibHelper::LibraryAddress()});
  EXPECT_TRUE(HasLibrary(files, "libfreeimage"));
  EXPECT_TRUE(HasLibrary(files, "libtag.so"));
  const std::set<std::string> mapped = vxm::MappedFiles();
  for (const std::string& file : files) EXPECT_EQ(mapped.count(file), 1u) << file;
  // Needed by the program or by other libraries as well.
  for (const char* shared : {"libc.so", "libstdc++", "libm.so", "libgcc_s", "ld-linux", "libsqlite3", "libz.so"})
    EXPECT_FALSE(HasLibrary(files, shared)) << shared;
}

TEST(LoadedLibrariesTest, AnAddressOutsideTheLibrariesGivesNothing) {
  EXPECT_TRUE(vxm::LibrariesOnlyNeededBy({}).empty());
  EXPECT_TRUE(vxm::LibrariesOnlyNeededBy({nullptr}).empty());
  EXPECT_TRUE(vxm::LibrariesOnlyNeededBy({reinterpret_cast<const void*>(&Local)}).empty());
}

}  // namespace
