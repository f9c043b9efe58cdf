#include "common/CodePage.h"

#include <gtest/gtest.h>

TEST(CodePage, ConvertsToUtf8) {
  struct Case {
    int code_page;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {0, "\x80 caf\xe9", "\xe2\x82\xac caf\xc3\xa9"},  // the system code page is WINDOWS-1252
      {1252, "na\xefve", "na\xc3\xafve"},
      {850, "\x82t\x82", "\xc3\xa9t\xc3\xa9"},
      {1251, "\xcf\xf0\xe8", "\xd0\x9f\xd1\x80\xd0\xb8"},
      {1200, std::string("A\0\xe9\0", 4), "A\xc3\xa9"},
      {65001, "d\xc3\xa9j\xc3\xa0", "d\xc3\xa9j\xc3\xa0"},
      {28591, "\xe9", "\xc3\xa9"},  // unknown pages read as ISO-8859-1
      {1252, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page);
    std::string out = "unchanged";
    ASSERT_TRUE(vxm::ConvertToUtf8(c.in, vxm::CodePageName(c.code_page), out));
    EXPECT_EQ(out, c.out);
  }
}

TEST(CodePage, LongTextCrossesBufferRounds) {
  std::string in(20000, '\xe9');
  std::string out;
  ASSERT_TRUE(vxm::ConvertToUtf8(in, "WINDOWS-1252", out));
  EXPECT_EQ(out.size(), 40000u);
}

TEST(CodePage, RefusesUnknownSetsAndInvalidBytes) {
  std::string out = "unchanged";
  EXPECT_FALSE(vxm::ConvertToUtf8("abc", "NO-SUCH-CHARSET", out));
  EXPECT_FALSE(vxm::ConvertToUtf8("a\xff", "UTF-8", out));
  EXPECT_FALSE(vxm::ConvertToUtf8(std::string("A\0\xd8", 3), "UTF-16LE", out));  // cut short
  EXPECT_EQ(out, "unchanged");
}
