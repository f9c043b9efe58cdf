// A flat dynamic folder's rules as SQL: parental levels, joins, limits,
// relations, and the ORDER BY of every kind of folder.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "LibraryFixture.h"
#include "core/library/DBCriteriaQuery.h"

namespace {

using IdList = std::vector<int64_t>;

IdList Sorted(IdList ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

class CriteriaSql : public CLibraryTest {};

TEST_F(CriteriaSql, ParentalLevelAppliesToTheWholeExpression) {
  const int64_t v0 = AddFile(Row(11, "v0").Parental(0));
  const int64_t v3 = AddFile(Row(11, "v3").Parental(3));
  const int64_t v5 = AddFile(Row(11, "v5").Parental(5));
  const int64_t m2 = AddFile(Row(10, "m2").Parental(2));
  const int64_t m7 = AddFile(Row(10, "m7").Parental(7));
  const int64_t mNull = AddFile(Row(10, "mn"));
  AddFile(Row(12, "p0").Parental(0));
  CDB::CriteriaList rules;
  rules.push_back(Rule(1, 1, 11, "", 2));
  rules.push_back(Rule(1, 1, 10));
  auto folder = LoadFolder(AddFlatFolder("Both", rules));
  ASSERT_TRUE(folder);
  EXPECT_EQ(Sorted(Select(*folder, 0)), Sorted({v0, v3, v5, m2, m7, mNull}));
  EXPECT_EQ(Sorted(Select(*folder, 3)), Sorted({v0, v3, m2, mNull}));
  EXPECT_EQ(Count(*folder, 3), 4);
  EXPECT_EQ(Sorted(Select(*folder, 7)), Sorted({v0, v3, v5, m2, m7, mNull}));
  EXPECT_EQ(Sorted(Select(*folder, 1)), Sorted({v0, mNull}));
  EXPECT_EQ(folder->SelectSQL[0].find("Parental"), std::string::npos);
}

TEST_F(CriteriaSql, FolderWithoutRulesHasNoValidStatement) {
  AddFile(Row(10, "a"));
  auto folder = LoadFolder(AddFlatFolder("Empty", {}));
  ASSERT_TRUE(folder);
  for (int level = 0; level < 8; ++level) {
    CDBStatement st;
    EXPECT_FALSE(st.Prepare(m_db, folder->SelectSQL[level].c_str()));
  }
}

TEST_F(CriteriaSql, MetadataRulesShareOneJoinedRow) {
  const int64_t both = AddFile(Row(10, "both"));
  const int64_t genreOnly = AddFile(Row(10, "genre"));
  const int64_t artistOnly = AddFile(Row(10, "artist"));
  AddFile(Row(10, "none"));
  AddMetadata(both, 3, "Rock");
  AddMetadata(both, 4, "Band");
  AddMetadata(genreOnly, 3, "Rock");
  AddMetadata(artistOnly, 4, "Band");
  for (int relation : {1, 2}) {
    CDB::CriteriaList rules;
    rules.push_back(Rule(3, 2, 0, "ROCK", relation));  // text "is" compares in lower case
    rules.push_back(Rule(4, 2, 0, "band"));
    auto folder = LoadFolder(AddFlatFolder("Meta" + std::to_string(relation), rules));
    ASSERT_TRUE(folder);
    const IdList expected = relation == 1 ? IdList{} : Sorted({both, genreOnly, artistOnly});
    EXPECT_EQ(Sorted(Select(*folder, 0)), expected);
    EXPECT_EQ(Count(*folder, 0), static_cast<int64_t>(expected.size()));
  }
}

TEST_F(CriteriaSql, JoinedFilesWithoutJoinedRowsStayApart) {
  // Files without any metadata or stream row are each one row of the result.
  const int64_t photo1 = AddFile(Row(12, "p1"));
  const int64_t photo2 = AddFile(Row(12, "p2"));
  const int64_t song = AddFile(Row(10, "s"));
  AddMetadata(song, 3, "Jazz");
  CDB::CriteriaList rules;
  rules.push_back(Rule(1, 1, 12, "", 2));
  rules.push_back(Rule(3, 8, 0, "jaz"));
  auto folder = LoadFolder(AddFlatFolder("Either", rules));
  ASSERT_TRUE(folder);
  EXPECT_EQ(Sorted(Select(*folder, 0)), Sorted({photo1, photo2, song}));
  EXPECT_EQ(Count(*folder, 0), 3);
}

TEST_F(CriteriaSql, LimitCapsTheCountOnlyWhenSet) {
  for (int i = 0; i < 130; ++i) AddFile(Row(11, "v" + std::to_string(i)));
  struct {
    int limitType, limitValue;
    int64_t count;
  } cases[] = {{1, 100, 100}, {1, 0, 130}, {0, 50, 130}, {2, 7, 7}, {1, -5, 130}};
  int n = 0;
  for (const auto& c : cases) {
    CDB::CriteriaList rules;
    rules.push_back(Rule(1, 1, 11));
    auto folder = LoadFolder(AddFlatFolder("L" + std::to_string(++n), rules, 19, true, c.limitType, c.limitValue));
    ASSERT_TRUE(folder);
    for (int level = 0; level < 8; ++level) {
      EXPECT_EQ(Count(*folder, level), c.count) << c.limitType << "/" << c.limitValue;
      EXPECT_EQ(static_cast<int64_t>(Select(*folder, level).size()), c.count);
    }
  }
}

TEST_F(CriteriaSql, DateRuleWithoutOperandTakesSetDates) {
  const int64_t played = AddFile(Row(10, "p").Played(45000.5));
  AddFile(Row(10, "never"));
  AddFile(Row(10, "null"));
  Exec("UPDATE Files SET DateLastPlayed=NULL WHERE Title='null'");
  CDB::CriteriaList rules;
  rules.push_back(Rule(22, 0, 0));
  auto folder = LoadFolder(AddFlatFolder("Played", rules));
  ASSERT_TRUE(folder);
  EXPECT_EQ(Select(*folder, 0), IdList{played});
}

TEST_F(CriteriaSql, ChildGroupsAndPrecedence) {
  // Type=10 AND (Rating=5 OR Year=2000), and Type=10 AND Rating=5 OR Year=2000.
  const int64_t m5 = AddFile(Row(10, "m5").Rated(5));
  const int64_t m2000 = AddFile(Row(10, "m2000").Year(2000));
  AddFile(Row(10, "m"));
  const int64_t v2000 = AddFile(Row(11, "v2000").Year(2000));
  AddFile(Row(11, "v5").Rated(5));

  CDB::CriteriaList grouped;
  grouped.push_back(Rule(1, 1, 10));
  grouped[0]->RelationChild = 1;
  grouped[0]->FirstChild = Rule(7, 1, 5, "", 2);
  grouped[0]->FirstChild->NextSibling = Rule(9, 1, 2000);
  auto folder = LoadFolder(AddFlatFolder("Grouped", grouped));
  ASSERT_TRUE(folder);
  EXPECT_EQ(Sorted(Select(*folder, 0)), Sorted({m5, m2000}));

  CDB::CriteriaList chain;
  chain.push_back(Rule(1, 1, 10, "", 1));
  chain.push_back(Rule(7, 1, 5, "", 2));
  chain.push_back(Rule(9, 1, 2000));
  folder = LoadFolder(AddFlatFolder("Chain", chain));
  ASSERT_TRUE(folder);
  EXPECT_EQ(Sorted(Select(*folder, 0)), Sorted({m5, m2000, v2000}));

  // A child group with no relation writes no joiner: the text does not prepare.
  grouped[0]->RelationChild = 0;
  folder = LoadFolder(AddFlatFolder("Broken", grouped));
  ASSERT_TRUE(folder);
  CDBStatement st;
  EXPECT_FALSE(st.Prepare(m_db, folder->SelectSQL[0].c_str()));
}

TEST_F(CriteriaSql, OperandThatDoesNotFitLeavesTheBareTerm) {
  AddFile(Row(10, "abc"));
  const int64_t rated = AddFile(Row(10, "0").Rated(3));
  CDB::CriteriaList text;  // a numeric operand on the title: the title's truth
  text.push_back(Rule(19, 1, 5));
  auto folder = LoadFolder(AddFlatFolder("T", text));
  ASSERT_TRUE(folder);
  bool ok = false;
  Select(*folder, 0, &ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(folder->SelectSQL[0].find("( lower(Files.Title) )"), std::string::npos);

  CDB::CriteriaList number;  // a text operand on the rating: the rating's truth
  number.push_back(Rule(7, 8, 0, "3"));
  folder = LoadFolder(AddFlatFolder("N", number));
  ASSERT_TRUE(folder);
  EXPECT_EQ(Select(*folder, 0), IdList{rated});
}

TEST_F(CriteriaSql, WidthRuleAndWidthSortJoinTheStreams) {
  const int64_t wide = AddFile(Row(11, "wide"));
  const int64_t narrow = AddFile(Row(11, "narrow"));
  const int64_t audioOnly = AddFile(Row(11, "audio"));
  const int64_t noStreams = AddFile(Row(11, "none"));
  AddStream(wide, 10, 0, 0);
  AddStream(wide, 11, 1920, 1080);
  AddStream(narrow, 11, 640, 480);
  AddStream(audioOnly, 10, 0, 0);

  CDB::CriteriaList byWidth;
  byWidth.push_back(Rule(12, 6, 1000));
  auto folder = LoadFolder(AddFlatFolder("HD", byWidth));
  ASSERT_TRUE(folder);
  EXPECT_EQ(Select(*folder, 0), IdList{wide});
  EXPECT_EQ(Count(*folder, 5), 1);

  // Sorted by height: every video is listed once, files without a video stream too.
  CDB::CriteriaList videos;
  videos.push_back(Rule(1, 1, 11));
  folder = LoadFolder(AddFlatFolder("ByHeight", videos, 13, true));
  ASSERT_TRUE(folder);
  const IdList listed = Select(*folder, 0);
  EXPECT_EQ(Sorted(listed), Sorted({wide, narrow, audioOnly, noStreams}));
  EXPECT_EQ(Count(*folder, 0), 4);
}

TEST_F(CriteriaSql, RandomOrderIsAStablePermutation) {
  IdList inserted;
  for (int i = 0; i < 40; ++i) inserted.push_back(AddFile(Row(12, "p" + std::to_string(i))));
  CDB::CriteriaList rules;
  rules.push_back(Rule(1, 1, 12));
  const int64_t id = AddFlatFolder("Shuffle", rules, 201, true);

  // No multiplier yet: row ID modulo the prime, which is insertion order here.
  auto folder = LoadFolder(id);
  ASSERT_TRUE(folder);
  EXPECT_EQ(Select(*folder, 0), inserted);

  CRandomOrderTable::SetMultiplier(id, 7919);
  folder = LoadFolder(id);
  ASSERT_TRUE(folder);
  const IdList shuffled = Select(*folder, 0);
  EXPECT_NE(shuffled, inserted);
  EXPECT_EQ(Sorted(shuffled), inserted);
  IdList expected = inserted;
  std::stable_sort(expected.begin(), expected.end(),
                   [](int64_t a, int64_t b) { return (a * 7919) % 100343 < (b * 7919) % 100343; });
  EXPECT_EQ(shuffled, expected);
  // Pages of the listing neither repeat nor skip files.
  IdList paged;
  for (int offset = 0; offset < 40; offset += 6) {
    const IdList page = Ids(folder->SelectSQL[0] + " LIMIT 6 OFFSET " + std::to_string(offset));
    paged.insert(paged.end(), page.begin(), page.end());
  }
  EXPECT_EQ(paged, shuffled);

  // A multiplier of 0 gives every file the same key.
  CRandomOrderTable::SetMultiplier(id, 0);
  folder = LoadFolder(id);
  ASSERT_TRUE(folder);
  EXPECT_EQ(Sorted(Select(*folder, 0)), inserted);
}

TEST_F(CriteriaSql, NewestFirstWithALimit) {
  std::vector<std::pair<double, int64_t>> byDate;
  for (int i = 0; i < 12; ++i) {
    const double date = 1.0e17 + ((i * 5) % 12) * 1.0e9;  // dates out of insertion order
    byDate.emplace_back(date, AddFile(Row(10, "m" + std::to_string(i)).Added(date)));
  }
  std::sort(byDate.rbegin(), byDate.rend());
  IdList newest;
  for (int i = 0; i < 5; ++i) newest.push_back(byDate[i].second);
  CDB::CriteriaList rules;
  rules.push_back(Rule(1, 1, 10));
  auto folder = LoadFolder(AddFlatFolder("Newest", rules, 17, false, 1, 5));
  ASSERT_TRUE(folder);
  EXPECT_EQ(Select(*folder, 0), newest);
  EXPECT_EQ(Count(*folder, 0), 5);
}

TEST_F(CriteriaSql, OrderByTextsOfEverySortKind) {
  CDBItemFolder folder;
  struct SCase {
    bool folderMode;
    int type, sort;
    bool ascending;
    const char* text;
    bool streams, links;
    const char* condition;
  } cases[] = {
      {true, 31, 8, true, " ORDER BY Parental ASC", false, false, " "},
      {true, 30, 18, false, " ORDER BY lower(Path) COLLATE DBNaturalSort DESC", false, false, " "},
      {true, 30, 19, true, " ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC", false, false, " "},
      {true, 30, 17, false, "ORDER BY FolderOrder, lower(SortTitle) COLLATE DBNaturalSort ASC", false, false, " "},
      {false, 32, 1, false, " ORDER BY Type DESC", false, false, " "},
      {false, 32, 12, true, " ORDER BY FileStreams.Width ASC", true, false, "AND FileStreams.Width>0"},
      {false, 31, 13, false, " ORDER BY FileStreams.Height DESC", true, false, "AND FileStreams.Height>0"},
      {false, 32, 22, false, " ORDER BY DateLastPlayed DESC", false, false, " "},
      {false, 33, 22, false, " ORDER BY DateLastPlayed DESC, FilesToFolders.ROWID", false, true, " "},
      {false, 33, 27, true, " ORDER BY TrackOrder ASC, FilesToFolders.ROWID", false, true, " "},
      {false, 33, 7, true, " ORDER BY Rating ASC", false, true, " "},
      {false, 32, 201, true, " ORDER BY FilesToFolders.ROWID ASC", false, true, " "},
      {false, 31, 200, true, " ORDER BY ((Files.ROWID * 1) % 100343)", false, false, " "},
      {false, 32, 99, true, "ORDER BY TrackOrder, lower(SortTitle) COLLATE DBNaturalSort ASC", false, false, " "},
  };
  for (const SCase& c : cases) {
    folder.Type = c.type;
    folder.SortAttribute = c.sort;
    folder.SortAscending = c.ascending;
    CDBCriteriaQuery query;
    CDBFuncs::GetOrderBy(c.folderMode, query, folder);
    EXPECT_EQ(query.Text, c.text) << c.sort;
    EXPECT_EQ(query.JoinFileStreams, c.streams) << c.sort;
    EXPECT_EQ(query.JoinFilesToFolders, c.links) << c.sort;
    EXPECT_EQ(query.Condition, c.condition) << c.sort;
    EXPECT_FALSE(query.JoinMetadata);
  }
}

TEST_F(CriteriaSql, PlaylistByDatePlayedKeepsPlaylistOrderForTies) {
  const int64_t a = AddFile(Row(10, "a").Played(45000.0));
  const int64_t b = AddFile(Row(10, "b").Played(45010.0));
  const int64_t c = AddFile(Row(10, "c").Played(45000.0));
  const int64_t d = AddFile(Row(10, "d").Played(45000.0));
  const int64_t list = Db().InsertFolder(33, 1, 0, 22, false, "List", "", 0, 0, 0, "/l.m3u");
  for (int64_t file : {d, a, b, c})
    Exec("INSERT INTO FilesToFolders VALUES(" + std::to_string(file) + ", " + std::to_string(list) + ")");
  CDBItemFolder folder;
  folder.Type = 33;
  folder.SortAttribute = 22;
  folder.SortAscending = false;
  CDBCriteriaQuery order;
  CDBFuncs::GetOrderBy(false, order, folder);
  ASSERT_TRUE(order.JoinFilesToFolders);
  const IdList listed = Ids(
      "SELECT Files.ID FROM Files JOIN FilesToFolders ON FilesToFolders.FileID=Files.ID WHERE FolderID=" +
      std::to_string(list) + order.Text);
  EXPECT_EQ(listed, (IdList{b, d, a, c}));
}

}  // namespace
