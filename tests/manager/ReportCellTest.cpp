// The cell rules every report shares: captions, sort order, date groups
// seen from an injected "now", and the built-in pictures by item kind.
#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <vector>

#include "common/TimeUtils.h"
#include "manager/views/ReportCell.h"

namespace {

using K = ECellKind;

TEST(ReportCellTest, CaptionsByKind) {
  struct Case {
    K kind;
    int64_t value;
    const char* caption;
  };
  // Durations are in microseconds and cut down to whole seconds, so 59999999 reads "59 seconds"
  // and 60000000 switches to "1:00". The blank caption depends on the raw value, not the seconds:
  // 0 is blank while 500000 gives "0 seconds". Rating and parental zeros are blank too, but a
  // plain integer zero is shown as "0".
  const Case cases[] = {
      {K::kDuration, 59999999, "59 seconds"}, {K::kDuration, 500000, "0 seconds"},
      {K::kDuration, 60000000, "1:00"},       {K::kDuration, 3599000000LL, "59:59"},
      {K::kDuration, 3600000000LL, "1:00:00"}, {K::kDuration, 0, ""},
      {K::kRating, 0, ""},                    {K::kRating, 7, "7 / 10"},
      {K::kRating, 10, "10 / 10"},            {K::kParental, 0, ""},
      {K::kInt, 0, "0"},                      {K::kInt64, 1234567890123LL, "1234567890123"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CellCaption(CReportCell::Number(c.kind, c.value)).toStdString(), c.caption) << c.value;
  // A size sorts by its number and is drawn as the size text.
  const CReportCell size = CReportCell::Number(K::kSize, 2048);
  EXPECT_EQ(CellCaption(size), QStringLiteral("2048"));
  // Only the ending is checked, which leaves the formatting of the digits open.
  EXPECT_TRUE(CellDrawnText(size).endsWith(QStringLiteral("bytes"))) << CellDrawnText(size).toStdString();
  EXPECT_EQ(CellCaption(CReportCell::Date(0, true)), QString());
  // A caption that has been set wins over the one built from the number: 5 reads "five".
  CReportCell explicitCaption = CReportCell::Number(K::kInt, 5);
  explicitCaption.SetCaption(QStringLiteral("five"));
  EXPECT_EQ(CellCaption(explicitCaption), QStringLiteral("five"));
}

TEST(ReportCellTest, SortOrder) {
  // Digit runs compare as numbers and case is ignored. Plain character order would give A2, a1,
  // a10 instead.
  std::vector<CReportCell> names = {CReportCell::Natural("a10"), CReportCell::Natural("A2"),
                                    CReportCell::Natural("a1")};
  // CompareCells is a three-way compare, while the sort needs a strict "less than", hence the test
  // against 0.
  std::stable_sort(names.begin(), names.end(),
                   [](const CReportCell& a, const CReportCell& b) { return CompareCells(a, b) < 0; });
  QStringList sorted;
  for (const CReportCell& cell : names) sorted << cell.text;
  EXPECT_EQ(sorted, (QStringList{"a1", "A2", "a10"}));

  struct Case {
    CReportCell a;
    CReportCell b;
    int sign;
  };
  const double day = 45000.0;
  // Rating and Int share a family, so 4 against 3 gives 1, but Int and Int64 do not. Such zeros
  // are not transitive: Int 3 and Int 4 both tie with Int64 4 yet differ from each other, so a
  // sort over mixed families has no valid order. Dates tie within a small tolerance: 4e-6 day is
  // about 0.35 s and ties, 1e-5 day is about 0.86 s and does not.
  const Case cases[] = {
      {CReportCell::Number(K::kInt, 3), CReportCell::Number(K::kInt, 4), -1},
      {CReportCell::Number(K::kRating, 4), CReportCell::Number(K::kInt, 3), 1},
      // Different number families never order each other.
      {CReportCell::Number(K::kInt, 3), CReportCell::Number(K::kInt64, 4), 0},
      {CReportCell::FileName("/m/Episode 2.mkv"), CReportCell::FileName("/m/episode 10.mkv"), -1},
      {CReportCell::Date(day, true), CReportCell::Date(day + 4e-6, true), 0},
      {CReportCell::Date(day, true), CReportCell::Date(day + 1e-5, true), -1},
      {CReportCell::Date(day + 1, true), CReportCell::Date(day, true), 1},
      // A folder's empty date sorts as date 0.
      {CReportCell::Empty(), CReportCell::Date(day, true), -1},
      {CReportCell::Date(day, true), CReportCell::Empty(), 1},
      {CReportCell::Check(false), CReportCell::Check(true), -1},
      {CReportCell::Check(true), CReportCell::Check(true), 0},
  };
  for (const Case& c : cases) {
    const int result = CompareCells(c.a, c.b);
    // Only the sign is part of the contract. A result of -7 becomes 0 - 1 = -1.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << CellCaption(c.a).toStdString() << " / "
                                                    << CellCaption(c.b).toStdString();
  }
}

TEST(ReportCellTest, DateGroupsFromInjectedNow) {
  // Noon leaves room on both sides: 0.2 day later is 16:48 on the same date, still "Today". From
  // 23:00 it would already be the next date.
  vxm::COleDateTime noon{2026, 6, 15, 12, 0, 0, true};
  double now = 0;
  // Every check below is computed from now, so a failed conversion has to end the test here.
  ASSERT_TRUE(vxm::DateTimeToOle(noon, now));
  struct Case {
    double offset;  // days from now
    const char* group;
  };
  // The far edge belongs to its group: 7 is still "Next 7 days" and -30 still "Last 30 days",
  // while 31 moves on to "Next 90 days".
  const Case cases[] = {
      {-1, "Yesterday"}, {-8, "Last 14 days"}, {31, "Next 90 days"}, {-200, "Past"}, {0.2, "Today"},
      {1, "Tomorrow"},   {7, "Next 7 days"},   {-30, "Last 30 days"}, {120, "Future"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CellGroupCaption(CReportCell::Date(now + c.offset, true), now).toStdString(), c.group) << c.offset;
  // Date 0 means no date and is caught before the day distance counts, which would otherwise make
  // it "Past".
  EXPECT_EQ(CellGroupCaption(CReportCell::Date(0, true), now), QStringLiteral("No date"));
  // Groups order by date, whatever their captions.
  const CReportCell past = CReportCell::Date(now - 200, true);
  const CReportCell month = CReportCell::Date(now - 20, true);
  const CReportCell today = CReportCell::Date(now, true);
  EXPECT_LT(CompareCellGroups(past, month), 0);
  EXPECT_LT(CompareCellGroups(month, today), 0);
  EXPECT_EQ(CompareCellGroups(today, today), 0);
}

TEST(ReportCellTest, BuiltInPictureByKind) {
  struct Case {
    int type;
    int subtype;
    bool fallback;
    int id;
  };
  // The subtype picks the picture within a type, and ids do not follow its order: 1, 2, 3 give
  // 139, 140, 138. With the fallback flag, type 50 subtype 18 drops from 257 to 134, the id type
  // 60 gets without it.
  const Case cases[] = {{30, 1, false, 139}, {30, 2, false, 140}, {30, 3, false, 138}, {30, 0, false, 136},
                        {31, 6, false, 142}, {32, 4, false, 141}, {33, 13, false, 196}, {50, 18, false, 257},
                        {50, 18, true, 134}, {10, 0, false, kMusicFilePicture}, {11, 0, false, kVideoFilePicture},
                        {12, 0, false, kPhotoFilePicture}, {60, 0, false, 134}};
  for (const Case& c : cases) EXPECT_EQ(BuiltInPictureId(c.type, c.subtype, c.fallback), c.id) << c.type;
}

}  // namespace
