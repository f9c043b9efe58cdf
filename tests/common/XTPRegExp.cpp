#include "common/XTPRegExp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "kit/LogManager.h"

namespace {

class XTPRegExpTest : public ::testing::Test {
protected:
  void SetUp() override { CLogManager::Instance().AddHandler(m_capture); }
  void TearDown() override { CLogManager::Instance().RemoveHandler(m_capture); }
  std::shared_ptr<CLogCaptureHandler> m_capture = std::make_shared<CLogCaptureHandler>();
};

struct MatchCase {
  const char* pattern;
  bool ignore_case;
  const char* text;
  int start;  // -1: no match
  int length;
};

const MatchCase kMatchCases[] = {
    {"720p", true, "The.Movie.720P.x264", 10, 4},
    {"720p", false, "The.Movie.720P.x264", -1, 0},
    {"\\d+[xX]\\d+", false, "Show 3x12 name", 5, 4},
    {"\\[(.*?)\\]", false, "a [b] c [d]", 2, 3},
    {"\\(.*\\)", false, "a (b) c (d) e", 2, 9},
    {"world", false, "h\xc3\xa9llo world", 7, 5},      // byte offsets
    {"\\u0041", false, "xxA", 2, 1},                    // \uhhhh escape
    {"c$", false, "abc\n", -1, 0},                      // "$" only at the very end
    {"c$", false, "abc", 2, 1},
    {"abc", false, "\xff\xfe abc", 3, 3},               // invalid UTF-8 in the subject
    {"", false, "abc", 0, 0},
    {"Acme.*TV", true, "acme smart tv", 0, 13},
};

}  // namespace

TEST_F(XTPRegExpTest, ExecuteFindsTheFirstMatch) {
  for (const MatchCase& c : kMatchCases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    CXTPRegExp re;
    ASSERT_TRUE(re.CreateInstance());
    re.SetIgnoreCase(c.ignore_case);
    re.SetPattern(c.pattern);
    EXPECT_EQ(re.Test(c.text), c.start >= 0);
    int32_t count = re.Execute(c.text);
    int32_t start = -1, length = -1;
    if (c.start < 0) {
      EXPECT_EQ(count, 0);
      EXPECT_FALSE(re.GetMatch(0, &start, &length));
      continue;
    }
    EXPECT_EQ(count, 1);
    ASSERT_TRUE(re.GetMatch(0, &start, &length));
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(length, c.length);
    EXPECT_FALSE(re.GetMatch(1, &start, &length));
    EXPECT_FALSE(re.GetMatch(0, nullptr, &length));
  }
}

TEST_F(XTPRegExpTest, IgnoreCaseAppliesToTheCurrentPattern) {
  CXTPRegExp re;
  re.SetPattern("abc");
  EXPECT_FALSE(re.Test("ABC"));
  re.SetIgnoreCase(true);
  EXPECT_TRUE(re.Test("ABC"));
  re.SetIgnoreCase(false);
  EXPECT_FALSE(re.Test("ABC"));
}

TEST_F(XTPRegExpTest, RefusedPatternKeepsThePreviousOne) {
  CXTPRegExp re;
  re.SetPattern("b+");
  re.SetPattern("(unclosed");
  EXPECT_TRUE(m_capture->Contains("Failed to put_Pattern: (unclosed", LOG_SEVERE));
  EXPECT_EQ(re.GetPattern(), "b+");
  EXPECT_TRUE(re.Test("abbc"));
}

TEST_F(XTPRegExpTest, ReplaceFirstMatch) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* replacement;
    const char* result;
  };
  const Case cases[] = {
      {"(\\w+) (\\w+)", "hello world again", "$2 $1", "world hello again"},
      {"o", "foo boo", "0", "f0o boo"},  // first match only
      {"b(o+)", "a boo c", "[$&|$`|$'|$$|$1]", "a [boo|a | c|$|oo] c"},
      {"(x)", "axb", "$3$0$", "a$3$0$b"},      // numbers naming no group stay
      {"(x)", "axb", "$10", "ax0b"},            // one digit when two name no group
      {"(q)?x", "axb", "<$1>", "a<>b"},         // an unset group is empty
      {"zzz", "abc", "y", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    CXTPRegExp re;
    re.SetPattern(c.pattern);
    EXPECT_EQ(re.Replace(c.text, c.replacement), c.result);
  }
}

TEST_F(XTPRegExpTest, CatastrophicBacktrackingStopsAtTheLimit) {
  CXTPRegExp re;
  re.SetPattern("(a+)+$");
  std::string text(5000, 'a');
  text += 'b';
  auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(re.Test(text));
  EXPECT_EQ(re.Execute(text), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
  EXPECT_TRUE(m_capture->Contains("Regular expression gave up at its limits", LOG_WARNING));
  // The object stays usable.
  re.SetPattern("b$");
  EXPECT_TRUE(re.Test(text));
}
