// The search-criteria grammar: precedence, quoting, operator words and limits.
#include <gtest/gtest.h>

#include <string>

#include "core/library/SearchCriteriaParser.h"

namespace {

// The tree written back with explicit parentheses; "null" when refused.
std::string Show(const CSearchCriteria* node) {
  if (!node) return "null";
  if (node->Kind == CSearchCriteria::EKind::Test)
    return node->Property + "#" + std::to_string(static_cast<int>(node->Op)) + "#" +
           (node->Op == ESearchOp::Exists ? (node->Flag ? "true" : "false") : node->Value);
  std::string out = "(";
  for (size_t i = 0; i < node->Operands.size(); ++i)
    out += (i ? (node->Kind == CSearchCriteria::EKind::And ? " & " : " | ") : "") + Show(node->Operands[i].get());
  return out + ")";
}

std::string Parse(const std::string& text) {
  bool all = false;
  auto tree = CSearchCriteriaParser::Parse(text, all);
  return all ? "all" : Show(tree.get());
}

TEST(SearchCriteriaParserTest, Grammar) {
  const struct {
    const char* text;
    const char* tree;
  } cases[] = {
      {" * ", "all"},
      {"a = \"1\"", "a#0#1"},
      {"a=\"1\"", "a#0#1"},
      {"a != \"1\" AND b >= \"2\" or c < \"3\"", "((a#1#1 & b#5#2) | c#2#3)"},
      {"a = \"1\" and (b = \"2\" or c = \"3\")", "(a#0#1 & (b#0#2 | c#0#3))"},
      {"a contains \"x\" and b doesnotcontain \"y\" and c DerivedFrom \"z\" and d startsWith \"w\"",
       "(a#6#x & b#7#y & c#8#z & d#9#w)"},
      {"@refID exists FALSE", "@refID#10#false"},
      {"a = \"say \\\"hi\\\" \\\\ \\n\"", "a#0#say \"hi\" \\ \\n"},
      {"\ta\n=\r\"\"", "a#0#"},
      {"", "null"},
      {"a", "null"},
      {"a = ", "null"},
      {"a = \"1\" and", "null"},
      {"a = \"1\" b = \"2\"", "null"},
      {"a =< \"1\"", "null"},
      {"a exists \"true\"", "null"},
      {"()", "null"},
      {"(a = \"1\"))", "null"},
      {"and = \"1\"", "and#0#1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.text), c.tree) << c.text;
}

TEST(SearchCriteriaParserTest, Limits) {
  const std::string test = "a = \"1\"";
  const int depth = CSearchCriteriaParser::kMaxDepth;
  EXPECT_EQ(Parse(std::string(depth, '(') + test + std::string(depth, ')')), "a#0#1");
  EXPECT_EQ(Parse(std::string(depth + 1, '(') + test + std::string(depth + 1, ')')), "null");
  EXPECT_EQ(Parse(std::string(100000, '(')), "null");
  std::string many = test;
  for (int i = 1; i < CSearchCriteriaParser::kMaxTests; ++i) many += " or " + test;
  EXPECT_NE(Parse(many), "null");
  EXPECT_EQ(Parse(many + " or " + test), "null");
  EXPECT_EQ(Parse("a = \"" + std::string(CSearchCriteriaParser::kMaxLength, 'x') + "\""), "null");
}

}  // namespace
