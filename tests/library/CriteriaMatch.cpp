// The in-memory test of one rule against a file item: every operand on every
// kind of field, with the condition text it leaves.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/library/DBCriteria.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBMetadata.h"

namespace {

constexpr int64_t kDay = 1000000000000LL;  // one day as a date number

std::unique_ptr<CDBMetadata> Meta(int64_t id, const char* data) {
  auto m = std::make_unique<CDBMetadata>();
  m->ID = id;
  m->Data = data;
  return m;
}

// A file with a value in every field the rules read; no artists, no studios.
void FillSample(CDBItemFile& f) {
  f.Type = 11;
  f.ExtensionID = 40;
  f.AlbumID = 41;
  f.Rating = 4;
  f.Parental = 3;
  f.Year = 2001;
  f.Month = 7;
  f.TrackOrder = 12;
  f.Title = "Rock_n Roll Über";
  f.DateCreated = CDBDate(45000.25);
  f.DateModified = CDBDate(45000.75);
  f.DateLastPlayed = CDBDate(0.0);
  f.DateAdded = CDBDate(133500000000000000.0);  // a file time, as the row reader keeps it
  f.Genres.push_back(Meta(7, "Rock"));
  f.Genres.push_back(Meta(8, "Jazz"));
  f.AlbumArtists.push_back(Meta(9, "Band"));
  f.Creators.push_back(Meta(10, "Director"));
}

struct SCase {
  int type;
  int operand;
  int64_t number;
  const char* text;
  bool expected;
  const char* trace;
};

const SCase kCases[] = {
    // Numeric fields: every numeric operand, and the others.
    {1, 1, 11, "", true, " ( Type=11 ) "},
    {1, 1, 10, "", false, " ( Type=10 ) "},
    {1, 3, 10, "", true, " ( Type<>10 ) "},
    {1, 3, 11, "", false, " ( Type<>11 ) "},
    {7, 5, 5, "", true, " ( Rating<5 ) "},
    {7, 5, 4, "", false, " ( Rating<4 ) "},
    {7, 6, 0, "", true, " ( Rating>0 ) "},
    {7, 6, 4, "", false, " ( Rating>4 ) "},
    {2, 3, 0, "", true, " ( ExtensionID<>0 ) "},
    {2, 1, 40, "", true, " ( ExtensionID=40 ) "},
    {6, 1, 41, "", true, " ( AlbumID=41 ) "},
    {8, 5, 4, "", true, " ( Parental<4 ) "},
    {9, 1, 2001, "", true, " ( Year=2001 ) "},
    {10, 6, 6, "", true, " ( Month>6 ) "},
    {27, 1, 12, "", true, " ( TrackOrder=12 ) "},
    {1, 0, 11, "", false, " ( Type ) "},
    {1, 2, 11, "11", false, " ( Type ) "},
    {9, 8, 0, "200", false, " ( Year ) "},
    {1, 10, 11, "", false, " ( Type ) "},
    {1, -1, 11, "", false, " ( Type ) "},
    // Dates: whole days times 10^12; two times of one day are equal.
    {25, 1, 45000 * kDay, "", true, " ( DateCreated=45000000000000000 ) "},
    {26, 1, 45000 * kDay, "", true, " ( DateModified=45000000000000000 ) "},
    {25, 6, 44999 * kDay, "", true, " ( DateCreated>44999000000000000 ) "},
    {25, 5, 45000 * kDay, "", false, " ( DateCreated<45000000000000000 ) "},
    {22, 6, 0, "", false, " ( DateLastPlayed>0 ) "},
    {22, 3, 0, "", false, " ( DateLastPlayed<>0 ) "},
    {22, 0, 0, "", false, " ( DateLastPlayed ) "},
    // A file time read as a date saturates instead of overflowing.
    {17, 6, 0, "", true, " ( DateAdded>0 ) "},
    {17, 5, 0, "", false, " ( DateAdded<0 ) "},
    {25, 7, 0, "4", false, " ( DateCreated ) "},
    // Text: the title, against every text operand.
    {19, 2, 0, "ROCK_N ROLL ÜBER", true, " ( lower(Title)=lower('ROCK_N ROLL ÜBER') ) "},
    {19, 2, 0, "rock", false, " ( lower(Title)=lower('rock') ) "},
    {19, 4, 0, "rock", true, " ( lower(Title)<>lower('rock') ) "},
    {19, 4, 0, "rock_n roll Über", false, " ( lower(Title)<>lower('rock_n roll Über') ) "},
    // Only ASCII letters are compared without regard to case, as in SQLite.
    {19, 4, 0, "rock_n roll über", true, " ( lower(Title)<>lower('rock_n roll über') ) "},
    {19, 7, 0, "ROCK", true, " ( lower(Title) LIKE 'ROCK%' ) "},
    {19, 7, 0, "roll", false, " ( lower(Title) LIKE 'roll%' ) "},
    {19, 8, 0, "n rol", true, " ( lower(Title) LIKE '%n rol%' ) "},
    {19, 8, 0, "jazz", false, " ( lower(Title) LIKE '%jazz%' ) "},
    {19, 9, 0, "roll", true, " ( lower(Title) NOT LIKE 'roll%' ) "},
    {19, 9, 0, "r", false, " ( lower(Title) NOT LIKE 'r%' ) "},
    // LIKE wildcards in the value: '_' is one character (a whole UTF-8 one), '%' any run.
    {19, 7, 0, "R_ck", true, " ( lower(Title) LIKE 'R_ck%' ) "},
    {19, 8, 0, "l _ber", true, " ( lower(Title) LIKE '%l _ber%' ) "},
    {19, 8, 0, "l __ber", false, " ( lower(Title) LIKE '%l __ber%' ) "},
    {19, 7, 0, "%Über", true, " ( lower(Title) LIKE '%Über%' ) "},
    {19, 7, 0, "%über", false, " ( lower(Title) LIKE '%über%' ) "},
    {19, 7, 0, "rock_n%x", false, " ( lower(Title) LIKE 'rock_n%x%' ) "},
    // A quote in the value is doubled in the condition text.
    {19, 8, 0, "n'", false, " ( lower(Title) LIKE '%n''%' ) "},
    {19, 1, 0, "", false, " ( lower(Title) ) "},
    {19, 0, 0, "", false, " ( lower(Title) ) "},
    // Metadata lists, by ID.
    {3, 1, 8, "", true, " ( =8 ) "},
    {3, 1, 9, "", false, " ( =9 ) "},
    {3, 3, 0, "", true, " ( <>0 ) "},
    {3, 3, 7, "", false, " ( <>7 ) "},
    {4, 3, 0, "", false, " ( <>0 ) "},
    {4, 1, 0, "", false, " ( =0 ) "},
    {5, 1, 9, "", true, " ( =9 ) "},
    {15, 3, 0, "", true, " ( <>0 ) "},
    {16, 3, 0, "", false, " ( <>0 ) "},
    {3, 5, 99, "", true, " ( <99 ) "},
    {3, 6, 7, "", false, " ( >7 ) "},
    {16, 6, 0, "", false, " ( >0 ) "},
    {3, 2, 0, "rock", false, " (  ) "},
    {3, 0, 0, "", false, " (  ) "},
    // Types without an in-memory test.
    {0, 1, 0, "", false, " (  ) "},
    {11, 6, 0, "", false, " (  ) "},
    {12, 6, 0, "", false, " (  ) "},
    {13, 6, 0, "", false, " (  ) "},
    {14, 3, 5, "", false, " (  ) "},
    {18, 8, 0, "media", false, " (  ) "},
    {20, 6, 0, "", false, " (  ) "},
    {21, 6, 0, "", false, " (  ) "},
    {23, 1, 0, "", false, " (  ) "},
    {24, 1, 0, "", false, " (  ) "},
    {28, 1, 0, "", false, " (  ) "},
};

TEST(CriteriaMatch, EveryOperandOnEveryFieldKind) {
  CDBItemFile file;
  FillSample(file);
  for (const SCase& c : kCases) {
    CDBCriteria rule;
    rule.Type = c.type;
    rule.Operand = c.operand;
    rule.NumericValue = c.number;
    rule.Value = c.text;
    std::string trace = "left over";
    EXPECT_EQ(rule.MatchFile(file, trace), c.expected) << c.type << "/" << c.operand << " " << c.text;
    EXPECT_EQ(trace, c.trace) << c.type << "/" << c.operand << " " << c.text;
  }
}

TEST(CriteriaMatch, ListTestsWithAnEmptyList) {
  CDBItemFile file;
  CDBCriteria rule;
  rule.Type = 4;
  std::string trace;
  for (int operand : {1, 3, 5, 6}) {
    rule.Operand = operand;
    EXPECT_FALSE(rule.MatchFile(file, trace)) << operand;
  }
}

TEST(CriteriaMatch, ValueTestsAppendToTheTrace) {
  CDBCriteria rule;
  rule.Operand = 6;
  rule.NumericValue = -1;
  std::string trace = "x";
  EXPECT_TRUE(rule.MatchNumber(int32_t{0}, trace));
  EXPECT_TRUE(rule.MatchNumber(int64_t{0}, trace));
  EXPECT_FALSE(rule.MatchNumber(int32_t{-2}, trace));
  EXPECT_TRUE(rule.MatchDate(-0.5, trace));  // whole days toward zero: day 0
  EXPECT_EQ(trace, "x>-1>-1>-1>-1");
}

TEST(CriteriaMatch, TextValueEndsAtItsFirstNul) {
  CDBCriteria rule;
  rule.Operand = 2;
  rule.Value = std::string("ab\0cd", 5);
  std::string trace;
  EXPECT_TRUE(rule.MatchText("AB", trace));
  EXPECT_EQ(trace, "=lower('ab')");
}

}  // namespace
