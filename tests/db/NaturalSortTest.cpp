#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "core/db/NaturalSort.h"

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

struct SCompareCase {
  const char* left;
  const char* right;
  int sign;
};

const SCompareCase kCases[] = {
    {"a2", "a10", -1},
    {"a10", "a9", 1},
    {"a007", "a7", 0},
    {"", "a", -1},
    {"a", "", 1},
    {"", "", 0},
    {"a", "a1", -1},
    {" 1b", "1b", -1},  // a separator before a digit
    {"1b", "b", -1},    // a digit before a letter
    {"A", "a", -1},     // capitals before small letters
    {"x-1", "x-1", 0},
    {"x-1", "x_1", -1},  // two separators by value
    {"x_1", "x-1", 1},
    {"Track 2", "Track 10", -1},
    {"\xc3\xa9t\xc3\xa9", "ete", -1},  // UTF-8 bytes before ASCII letters
    {"file", "File", 1},
    // Digit runs of any length compare by value.
    {"a1234567890", "a1234567891", -1},
    {"a9999999999", "a10000000000", -1},
    {"12345678901234567890", "12345678901234567891", -1},
    {"99999999999999999999", "100000000000000000000", -1},
    {"100000000000000000000", "99999999999999999999", 1},
    {"a000000000000000000001b", "a1b", 0},
    {"a000000000000000000001b", "a1c", -1},
    {"4294967297", "2", 1},  // would wrap to 1 in 32 bits
    {"v0", "v00", 0},
    {"v0x", "v", 1},
};

TEST(NaturalCompare, CaseTable) {
  for (const SCompareCase& c : kCases) {
    EXPECT_EQ(Sign(NaturalCompare(c.left, c.right)), c.sign) << '"' << c.left << "\" vs \"" << c.right << '"';
    EXPECT_EQ(Sign(NaturalCompare(c.right, c.left)), -c.sign) << '"' << c.right << "\" vs \"" << c.left << '"';
  }
}

TEST(NaturalCompare, EveryTextEqualsItself) {
  for (const SCompareCase& c : kCases) {
    EXPECT_EQ(NaturalCompare(c.left, c.left), 0) << c.left;
    EXPECT_EQ(NaturalCompare(std::string_view(c.right), std::string_view(c.right)), 0) << c.right;
  }
  const std::string long_run(5000, '7');
  EXPECT_EQ(NaturalCompare(long_run, long_run), 0);
  EXPECT_LT(NaturalCompare(long_run, long_run + "0"), 0);
}

TEST(NaturalCompare, NullIsEmpty) {
  EXPECT_EQ(NaturalCompare(nullptr, ""), 0);
  EXPECT_LT(NaturalCompare(nullptr, "a"), 0);
}

TEST(NaturalSortCollation, NullOrNegativeLengthIsEqual) {
  EXPECT_EQ(NaturalSortCollation(nullptr, 1, nullptr, 1, "b"), 0);
  EXPECT_EQ(NaturalSortCollation(nullptr, 1, "a", 1, nullptr), 0);
  EXPECT_EQ(NaturalSortCollation(nullptr, -1, "a", 1, "b"), 0);
  EXPECT_EQ(NaturalSortCollation(nullptr, 1, "a", -1, "b"), 0);
  EXPECT_LT(NaturalSortCollation(nullptr, 1, "a", 1, "b"), 0);
}

TEST(NaturalSortCollation, UsesTheGivenLengthAndStopsAtNul) {
  EXPECT_EQ(NaturalSortCollation(nullptr, 2, "a2xyz", 2, "a2"), 0);
  EXPECT_LT(NaturalSortCollation(nullptr, 2, "a2", 3, "a10"), 0);
  EXPECT_EQ(NaturalSortCollation(nullptr, 3, "a\0z", 1, "a"), 0);
}

struct SCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};

TEST(NaturalSortCollation, OrdersRowsInSQLite) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, SCloser> db(raw);
  ASSERT_EQ(RegisterNaturalSort(db.get()), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db.get(),
                         "CREATE TABLE t (Title);"
                         "INSERT INTO t VALUES ('Track 10'), ('Track 2'), ('track 1'), ('Track 1'),"
                         "('n 100000000000000000000'), ('n 99999999999999999999'), ('n 20000000000000000000');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT Title FROM t ORDER BY Title COLLATE DBNaturalSort", -1, &stmt,
                               nullptr),
            SQLITE_OK);
  std::vector<std::string> titles;
  while (sqlite3_step(stmt) == SQLITE_ROW)
    titles.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  const std::vector<std::string> expected = {
      "Track 1", "Track 2", "Track 10", "n 20000000000000000000", "n 99999999999999999999",
      "n 100000000000000000000", "track 1"};
  EXPECT_EQ(titles, expected);
}

}  // namespace
