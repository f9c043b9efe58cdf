#include "kit/SharedLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/LogManager.h"

namespace {

struct STable {
  int (*abs)(int) = nullptr;
};

bool BindAbs(CSharedLibrary& library, STable& table) { return library.Bind(table.abs, "abs"); }

TEST(SharedLibraryTest, AMissingLibraryOrSymbolGivesFalseAndSaysWhy) {
  struct SCase {
    const char* soname;
    const char* symbol;  // nullptr: the open is expected to fail
    const char* said;
  };
  const SCase cases[] = {
      {"libvxm-not-here.so.9", nullptr, "libvxm-not-here.so.9"},
      {"libc.so.6", "vxm_not_a_symbol", "vxm_not_a_symbol"},
  };
  for (const SCase& c : cases) {
    CSharedLibrary library;
    const bool opened = library.Open(c.soname);
    EXPECT_EQ(opened, c.symbol != nullptr) << c.soname;
    if (opened) {
      int (*function)(int) = nullptr;
      EXPECT_FALSE(library.Bind(function, c.symbol));
      EXPECT_EQ(function, nullptr);
    }
    EXPECT_NE(library.Error().find(c.said), std::string::npos) << library.Error();
  }
}

TEST(SharedLibraryTest, ATableOfAMissingLibraryIsNullAndLogsTheLibrary) {
  auto capture = std::make_shared<CLogCaptureHandler>();
  CLogManager::Instance().AddHandler(capture);
  const CLibraryTable<STable> missing("libvxm-not-here.so.9", &BindAbs);
  const CLibraryTable<STable> present("libc.so.6", &BindAbs);
  CLogManager::Instance().RemoveHandler(capture);
  EXPECT_EQ(missing.Get(), nullptr);
  EXPECT_TRUE(capture->Contains("Unable to use libvxm-not-here.so.9: ", LOG_SEVERE));
  ASSERT_NE(present.Get(), nullptr);
  EXPECT_EQ(present.Get()->abs(-7), 7);
}

}  // namespace
