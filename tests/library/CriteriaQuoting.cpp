// Rule values enter a dynamic folder's SQL only as SQL literals: hostile
// values still give statements that run and match exactly what they hold,
// and the in-memory test agrees with the SQL.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "LibraryFixture.h"
#include "common/StringUtils.h"
#include "core/db/SqlLiteral.h"
#include "core/library/DBItemFile.h"

namespace {

TEST(CriteriaQuoting, SqlQuoteDoublesEveryQuote) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "''"},
      {"plain", "'plain'"},
      {"it's", "'it''s'"},
      {"''", "''''''"},
      {"'", "''''"},
      {"back\\slash\\", "'back\\slash\\'"},
      {"100%_", "'100%_'"},
      {"\"double\"", "'\"double\"'"},
      {std::string("cut\0'here", 9), "'cut'"},
  };
  for (const auto& [value, literal] : cases) EXPECT_EQ(vxm::SqlQuote(value), literal) << value;
}

// Values that would break or change the SQL if they were written raw.
const std::vector<std::string> kHostile = {
    "O'Brien",
    "it''s",
    "'",
    "'; DROP TABLE Files; --",
    "x' OR '1'='1",
    "') OR 1=1 OR lower('",
    "SELECT * FROM Folders",
    "back\\slash\\",
    "\\'",
    "\"double\" quotes",
    "new\nline\ttab",
    "\x01\x02\x1f\x7f",
    "bin\x80\xfe\xff\xc3",
    "Ünïcødé ☃",
    "/* comment",
    "-- comment",
    "100% pure",
    "a_b",
};

class CriteriaQuotingDb : public CLibraryTest {};

TEST_F(CriteriaQuotingDb, HostileValuesMatchExactlyWithIsText) {
  std::vector<int64_t> files;
  for (const std::string& value : kHostile) {
    const int64_t id = AddFile(Row(10, value).Path("/m/" + value));
    AddMetadata(id, 3, value);
    files.push_back(id);
  }
  // Decoys that a broken literal or a wildcard would match.
  AddFile(Row(10, "O"));
  AddFile(Row(10, "100x pure"));
  AddFile(Row(10, "axb"));
  const std::string filesBefore = One("SELECT count(*) FROM Files");

  for (size_t i = 0; i < kHostile.size(); ++i) {
    for (int type : {19, 18, 3}) {  // title, path, genre
      CDB::CriteriaList rules;
      rules.push_back(Rule(type, 2, 0, type == 18 ? "/m/" + kHostile[i] : kHostile[i]));
      auto folder = LoadFolder(AddFlatFolder("f" + std::to_string(i) + "-" + std::to_string(type), rules));
      ASSERT_TRUE(folder);
      for (int level = 0; level < 8; ++level) {
        bool ok = false;
        EXPECT_EQ(Select(*folder, level, &ok), std::vector<int64_t>{files[i]}) << kHostile[i] << " type " << type;
        EXPECT_TRUE(ok) << folder->SelectSQL[level];
        EXPECT_EQ(Count(*folder, level), 1) << folder->CountSQL[level];
      }
    }
  }
  EXPECT_EQ(One("SELECT count(*) FROM Files"), filesBefore);
}

TEST_F(CriteriaQuotingDb, HostileValuesRunWithEveryTextOperand) {
  std::vector<std::string> titles;
  std::vector<int64_t> ids;
  for (const std::string& value : kHostile) {
    titles.push_back("<" + value + ">");
    ids.push_back(AddFile(Row(12, titles.back())));
  }
  const size_t all = titles.size();
  for (size_t i = 0; i < kHostile.size(); ++i) {
    const std::string& value = kHostile[i];
    const bool wildcards = value.find_first_of("%_") != std::string::npos;
    for (int operand : {2, 4, 7, 8, 9}) {
      const std::string ruleValue = operand == 7 || operand == 9 ? "<" + value : value;
      CDB::CriteriaList rules;
      rules.push_back(Rule(19, operand, 0, ruleValue));
      auto folder = LoadFolder(AddFlatFolder(std::to_string(operand) + value, rules));
      ASSERT_TRUE(folder);
      bool ok = false;
      const auto got = Select(*folder, 0, &ok);
      ASSERT_TRUE(ok) << folder->SelectSQL[0];
      const std::set<int64_t> selected(got.begin(), got.end());
      // Which titles the operand takes, the value read literally.
      std::set<int64_t> literal;
      for (size_t j = 0; j < all; ++j) {
        const bool starts = vxm::StartsWithNoCase(titles[j], ruleValue);
        const bool contains = vxm::FindNoCase(titles[j], ruleValue) != std::string::npos;
        const bool take[] = {false, false, vxm::EqualsNoCase(titles[j], ruleValue),
                             false, !vxm::EqualsNoCase(titles[j], ruleValue), false, false, starts, contains,
                             !starts};
        if (take[operand]) literal.insert(ids[j]);
      }
      if (!wildcards || operand == 2 || operand == 4) {
        EXPECT_EQ(selected, literal) << "operand " << operand << " value " << value;
      } else {
        // '%' and '_' in a LIKE value are wildcards: they take at least the literal matches.
        EXPECT_TRUE(std::includes(selected.begin(), selected.end(), literal.begin(), literal.end()) ||
                    operand == 9)
            << value;
        if (operand != 9) {
          EXPECT_EQ(selected.count(ids[i]), 1u) << value;
        }
      }
    }
  }
  EXPECT_EQ(Number("SELECT count(*) FROM Files"), static_cast<int64_t>(all));
}

// The criteria thread's in-memory test and a flat folder's SQL decide alike.
TEST_F(CriteriaQuotingDb, InMemoryTestAgreesWithTheSql) {
  const std::vector<std::string> titles = {
      "Rock", "rock and roll", "ROCK", "Rocky", "O'Brien", "o'brien's", "100% pure", "100x pure", "a_b", "axb",
      "Ünïcødé", "ünïcødé", "back\\slash", "", "r", "Über", "uber", "%", "_", "it''s", "x'y"};
  const std::vector<std::string> values = {"rock", "ROCK", "o'", "O'BRIEN", "100%", "a_b", "_", "%", "",
                                           "Ü",    "ü",    "\\", "it'",    "x'y",  "r",    "uber"};
  std::vector<int64_t> ids;
  for (const std::string& title : titles) ids.push_back(AddFile(Row(10, title)));

  int folderNo = 0;
  for (const std::string& value : values) {
    for (int operand : {2, 4, 7, 8, 9}) {
      auto rule = Rule(19, operand, 0, value);
      CDB::CriteriaList rules;
      rules.push_back(Rule(19, operand, 0, value));
      auto folder = LoadFolder(AddFlatFolder("m" + std::to_string(++folderNo), rules));
      ASSERT_TRUE(folder);
      const auto selected = Select(*folder);
      const std::set<int64_t> inSql(selected.begin(), selected.end());
      for (size_t i = 0; i < titles.size(); ++i) {
        CDBItemFile file;
        file.Title = titles[i];
        std::string trace;
        EXPECT_EQ(rule->MatchFile(file, trace), inSql.count(ids[i]) == 1)
            << "title '" << titles[i] << "' operand " << operand << " value '" << value << "'";
      }
    }
  }
}

}  // namespace
