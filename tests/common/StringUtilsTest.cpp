#include "common/StringUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Parts = std::vector<std::string>;

TEST(StringUtils, NoCaseFoldsAsciiOnly) {
  EXPECT_TRUE(vxm::EqualsNoCase("Song.MP3", "song.mp3"));
  EXPECT_FALSE(vxm::EqualsNoCase("\xC3\x84", "\xC3\xA4"));  // Ä and ä stay apart
  EXPECT_FALSE(vxm::EqualsNoCase("ab", "abc"));
  EXPECT_LT(vxm::CompareNoCase("abc", "ABD"), 0);
  EXPECT_LT(vxm::CompareNoCase("ab", "AbC"), 0);
  EXPECT_EQ(vxm::CompareNoCase("", ""), 0);
  EXPECT_GT(vxm::CompareNoCase("\xC3\xA4", "z"), 0);  // bytes compare unsigned
  EXPECT_TRUE(vxm::StartsWithNoCase("VIDEO_TS", "video_"));
  EXPECT_FALSE(vxm::StartsWithNoCase("vid", "video"));
  EXPECT_TRUE(vxm::EndsWithNoCase("a.JPG", ".jpg"));
  EXPECT_TRUE(vxm::EndsWithNoCase("a", ""));
  EXPECT_EQ(vxm::FindNoCase("aXbxB", "xb"), 1u);
  EXPECT_EQ(vxm::FindNoCase("aXbxB", "xb", 2), 3u);
  EXPECT_EQ(vxm::FindNoCase("abc", "", 3), 3u);
  EXPECT_EQ(vxm::FindNoCase("abc", "c", 4), std::string_view::npos);
  EXPECT_EQ(vxm::FindNoCase("ab", "abc"), std::string_view::npos);
  EXPECT_EQ(vxm::ToLowerAscii("MiX\xC3\x84"), "mix\xC3\x84");
  EXPECT_EQ(vxm::ToUpperAscii("MiX"), "MIX");
}

TEST(StringUtils, TrimAndSplit) {
  EXPECT_EQ(vxm::Trim(" \t\r\nx y\n "), "x y");
  EXPECT_EQ(vxm::Trim(" \t "), "");
  EXPECT_EQ(vxm::TrimLeft("  x "), "x ");
  EXPECT_EQ(vxm::TrimRight("  x "), "  x");
  EXPECT_EQ(vxm::Split(",a,,b,", ','), (Parts{"a", "b"}));
  EXPECT_EQ(vxm::Split("", ','), Parts{});
  EXPECT_EQ(vxm::Split("a::b:::c", "::"), (Parts{"a", "b", ":c"}));
  EXPECT_EQ(vxm::Split("abc", ""), Parts{"abc"});
}

TEST(StringUtils, ReplaceAll) {
  struct Case {
    const char *text, *from, *to, *result;
    int count;
  };
  const Case cases[] = {
      {"aaa", "a", "aa", "aaaaaa", 3},  // replacements are not rescanned
      {"abcabc", "bc", "", "aa", 2},
      {"abc", "x", "y", "abc", 0},
      {"abc", "", "y", "abc", 0},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(vxm::ReplaceAll(text, c.from, c.to), c.count) << c.text;
    EXPECT_EQ(text, c.result);
  }
}

TEST(StringUtils, FormatAndParse) {
  EXPECT_EQ(vxm::Format("%s: %lld", "x", -9000000000LL), "x: -9000000000");
  EXPECT_EQ(vxm::Format("%s", std::string(5000, 'z').c_str()).size(), 5000u);
  EXPECT_EQ(vxm::Format("%s", ""), "");
  struct Case {
    const char* text;
    bool ok64, ok32;
    long long value;
  };
  const Case cases[] = {
      {"0", true, true, 0},
      {"-2147483648", true, true, -2147483648LL},
      {"2147483648", true, false, 2147483648LL},
      {"9223372036854775807", true, false, 9223372036854775807LL},
      {"9223372036854775808", false, false, 0},
      {"", false, false, 0},
      {"12x", false, false, 0},
      {" 12", false, false, 0},
      {"+1", false, false, 0},
  };
  for (const Case& c : cases) {
    long long v64 = 0;
    int v32 = 0;
    EXPECT_EQ(vxm::ParseInt64(c.text, v64), c.ok64) << c.text;
    EXPECT_EQ(vxm::ParseInt(c.text, v32), c.ok32) << c.text;
    if (c.ok64) {
      EXPECT_EQ(v64, c.value);
    }
    if (c.ok32) {
      EXPECT_EQ(v32, c.value);
    }
  }
}

TEST(StringUtils, Utf8Validity) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xB5", true},  // ä € 🎵
      {"\xF4\x8F\xBF\xBF", true},                      // U+10FFFF
      {"\xC0\xAF", false},                              // overlong '/'
      {"\xE0\x80\xAF", false},                          // overlong
      {"\xED\xA0\x80", false},                          // surrogate
      {"\xF4\x90\x80\x80", false},                      // above U+10FFFF
      {"\xC3", false},                                  // cut short
      {"\xE2\x82", false},
      {"\x80", false},                                  // stray continuation
      {"\xC3\x28", false},
      {"\xFF", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vxm::IsValidUtf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
}

}  // namespace
