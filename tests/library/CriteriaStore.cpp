// Storing and loading rule trees, and the folder look-ups of the criteria thread.
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "LibraryFixture.h"

namespace {

// "type/operand/value/sibling/child/folders" of every rule, depth first, with
// children in brackets.
std::string Shape(const CDBCriteria* rule) {
  std::string text;
  for (; rule; rule = rule->NextSibling.get()) {
    if (!text.empty()) text += ",";
    text += std::to_string(rule->Type) + "/" + std::to_string(rule->Operand) + "/" +
            (rule->Value.empty() ? std::to_string(rule->NumericValue) : rule->Value) + "/" +
            std::to_string(rule->RelationSibling) + "/" + std::to_string(rule->RelationChild) + "/" +
            (rule->Folders ? "F" : "-");
    if (rule->FirstChild) text += "[" + Shape(rule->FirstChild.get()) + "]";
  }
  return text;
}

std::string Shape(const CDB::CriteriaList& rules) {
  std::string text;
  for (const auto& rule : rules) text += (text.empty() ? "" : " | ") + Shape(rule.get());
  return text;
}

void CheckParents(const CDBCriteria* rule, const CDBCriteria* parent) {
  for (; rule; rule = rule->NextSibling.get()) {
    EXPECT_EQ(rule->Parent, parent);
    if (parent) {
      EXPECT_EQ(rule->ParentID, parent->ID);
    }
    CheckParents(rule->FirstChild.get(), rule);
  }
}

class CriteriaStore : public CLibraryTest {
protected:
  // A: child chain C, D (C with child E); A's in-memory sibling B.
  CDB::CriteriaList Tree() {
    CDB::CriteriaList rules;
    rules.push_back(Rule(1, 1, 11, "", 1));
    CDBCriteria& a = *rules[0];
    a.RelationChild = 2;
    a.FirstChild = Rule(19, 7, 0, "th", 2);
    a.FirstChild->RelationChild = 1;
    a.FirstChild->FirstChild = Rule(9, 6, 1999, "", 0);
    a.FirstChild->NextSibling = Rule(3, 3, 0, "", 0);
    a.FirstChild->NextSibling->Folders = true;
    a.NextSibling = Rule(8, 0, 4, "ignored", 0);
    return rules;
  }
};

TEST_F(CriteriaStore, TreeRoundTripsDepthFirst) {
  const int64_t folderId = Db().InsertFolder(31, 1, 0, 19, true, "Tree", "", 7, 0, 0, "");
  ASSERT_GT(folderId, 0);
  const int64_t firstRow = Number("SELECT ifnull(max(ID), 0) FROM Criteria") + 1;
  Db().AddCriteriaList(Tree(), folderId);

  // Rows in depth-first order: A, C, E, D, then A's sibling B at the top level.
  const std::string f = std::to_string(folderId);
  const std::string r = std::to_string(firstRow);
  EXPECT_EQ(One("SELECT group_concat(Type || ':' || ParentID, ' ') FROM (SELECT * FROM Criteria WHERE FolderID=" + f +
                " ORDER BY ID)"),
            "1:0 19:" + r + " 9:" + std::to_string(firstRow + 1) + " 3:" + r + " 8:0");
  // The value column holds an integer, a text or NULL by operand.
  EXPECT_EQ(One("SELECT group_concat(typeof(Value), ' ') FROM (SELECT * FROM Criteria WHERE FolderID=" + f +
                " ORDER BY ID)"),
            "integer text integer integer null");

  auto folder = LoadFolder(folderId);
  ASSERT_TRUE(folder);
  EXPECT_EQ(Shape(folder->Criteria), "1/1/11/1/2/-[19/7/th/2/1/-[9/6/1999/0/0/-],3/3/0/0/0/F] | 8/0/0/0/0/-");
  for (const auto& rule : folder->Criteria) CheckParents(rule.get(), nullptr);
  EXPECT_EQ(folder->Criteria[0]->Value, "11");  // the integer read as text too
  // A folder with generated subfolders gets no statements.
  EXPECT_TRUE(folder->SelectSQL[0].empty());
  EXPECT_TRUE(folder->CountSQL[7].empty());
}

TEST_F(CriteriaStore, FlatFolderGetsItsStatementsWhenLoaded) {
  CDB::CriteriaList rules;
  rules.push_back(Rule(1, 1, 10));
  const int64_t id = AddFlatFolder("Flat", rules);
  CDBItemFolder folder;
  folder.ID = id;
  folder.Type = 31;
  folder.Subtype = 6;
  EXPECT_EQ(Db().GetFolderCriteria(folder.Criteria, folder), 1);
  for (int level = 0; level < 8; ++level) {
    EXPECT_EQ(folder.SelectSQL[level].rfind("SELECT * FROM Files ", 0), 0u);
    EXPECT_EQ(folder.CountSQL[level].rfind("SELECT COUNT (ID) FROM (", 0), 0u);
  }
}

TEST_F(CriteriaStore, FailedInsertWritesNoChildrenAndTheListGoesOn) {
  Exec("CREATE TEMP TRIGGER Refuse BEFORE INSERT ON Criteria WHEN NEW.Type=99 BEGIN SELECT RAISE(ABORT, 'no'); END");
  const int64_t folderId = Db().InsertFolder(31, 1, 0, 19, true, "Refused", "", 7, 0, 0, "");
  CDB::CriteriaList rules;
  rules.push_back(Rule(99, 1, 0));
  rules[0]->FirstChild = Rule(9, 1, 1);
  rules[0]->NextSibling = Rule(10, 1, 2);
  rules.push_back(nullptr);
  rules.push_back(Rule(7, 6, 0));
  EXPECT_EQ(Db().AddCriteria(*rules[0], folderId, 0, true), 0);
  Db().AddCriteriaList(rules, folderId);
  EXPECT_EQ(One("SELECT group_concat(Type) FROM Criteria WHERE FolderID=" + std::to_string(folderId)), "7");
}

TEST_F(CriteriaStore, LoadingFailsWithoutTheTable) {
  CDBItemFolder folder;
  folder.ID = 2;
  folder.Type = 31;
  folder.Subtype = 6;
  Exec("DROP TABLE Criteria");
  EXPECT_EQ(Db().GetFolderCriteria(folder.Criteria, folder), 0);
  EXPECT_TRUE(folder.Criteria.empty());
  EXPECT_TRUE(folder.SelectSQL[0].empty());
  std::map<int64_t, CDB::CriteriaList> byFolder;
  EXPECT_EQ(Db().GetCriteriaByFolder(byFolder, 0), 0);
  EXPECT_EQ(Db().AddCriteria(*Rule(1, 1, 1), 2, 0, true), 0);
}

TEST_F(CriteriaStore, LoadsFollowEditsOfAnyConnection) {
  CDB::CriteriaList rules;
  rules.push_back(Rule(1, 1, 10));
  const int64_t id = AddFlatFolder("Edited", rules);
  const std::string f = std::to_string(id);
  ASSERT_EQ(Shape(LoadFolder(id)->Criteria), "1/1/10/1/0/-");
  EXPECT_EQ(Shape(LoadFolder(id)->Criteria), "1/1/10/1/0/-");
  std::thread editor([&f] {
    CDB* db = CDB::GetDB(true);
    ASSERT_TRUE(db && db->IsOpen());
    CDBFuncs::SQLExecute(db->Handle(), ("UPDATE Criteria SET Value=12, RelationSibling=2 WHERE FolderID=" + f).c_str());
    CDBFuncs::SQLExecute(db->Handle(), ("INSERT INTO Criteria SELECT NULL, FolderID, ID, 9, 6, 2000, 0, 0, 0 FROM "
                                        "Criteria WHERE FolderID=" + f).c_str());
    CDB::CloseDB(false);
  });
  editor.join();
  auto edited = LoadFolder(id);
  EXPECT_EQ(Shape(edited->Criteria), "1/1/12/2/0/-[9/6/2000/0/0/-]");
  CheckParents(edited->Criteria[0].get(), nullptr);
  // Inside a transaction the uncommitted rules are loaded, and after it the stored ones.
  Exec("BEGIN");
  Exec("DELETE FROM Criteria WHERE FolderID=" + f + " AND ParentID<>0");
  EXPECT_EQ(Shape(LoadFolder(id)->Criteria), "1/1/12/2/0/-");
  Exec("ROLLBACK");
  EXPECT_EQ(Shape(LoadFolder(id)->Criteria), "1/1/12/2/0/-[9/6/2000/0/0/-]");
}

TEST_F(CriteriaStore, DeepNestingInTheFileIsCut) {
  // 100000 rules, each the only child of the one before.
  const int64_t id = AddFlatFolder("Deep", {});
  const std::string f = std::to_string(id);
  Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
       "INSERT INTO Criteria SELECT 1000000 + i, " + f + ", CASE i WHEN 1 THEN 0 ELSE 999999 + i END, "
       "9, 6, 0, 1, 1, 0 FROM n");
  AddFile(Row(11, "new").Year(2001));
  auto folder = LoadFolder(id);
  ASSERT_TRUE(folder);
  ASSERT_EQ(folder->Criteria.size(), 1u);
  int depth = 0;
  for (const CDBCriteria* rule = folder->Criteria[0].get(); rule; rule = rule->FirstChild.get()) ++depth;
  EXPECT_GT(depth, 3);
  EXPECT_LT(depth, 1000);
  bool ok = false;
  EXPECT_EQ(Select(*folder, 0, &ok).size(), 1u);
  EXPECT_TRUE(ok);
}

TEST_F(CriteriaStore, RuleTreesOfTheGroupingFolders) {
  std::map<int64_t, CDB::CriteriaList> byFolder;
  // The default tree: 16 folders with generated subfolders; the flat ones are left out.
  EXPECT_EQ(Db().GetCriteriaByFolder(byFolder, 0), 16);
  ASSERT_EQ(byFolder.size(), 16u);
  for (const auto& [id, rules] : byFolder) {
    EXPECT_EQ(One("SELECT Subtype FROM Folders WHERE ID=" + std::to_string(id)), "7");
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0]->Type, 1);
    EXPECT_TRUE(rules[1]->Folders);
  }
  const int64_t musicGenres = Number("SELECT ID FROM Folders WHERE Title='Genre / Artist / Album'");
  EXPECT_EQ(Shape(byFolder[musicGenres]), "1/1/10/1/0/- | 3/3/0/1/0/F[4/3/0/1/0/F[6/3/0/1/0/F]]");

  // Top-level rules of one type: year in kinds 5, 17, 18 and 26; genre in 6 and 24.
  std::map<int64_t, CDB::CriteriaList> years, genres;
  EXPECT_EQ(Db().GetCriteriaByFolder(years, 9), 4);
  EXPECT_EQ(Db().GetCriteriaByFolder(genres, 3), 2);
  for (const auto& [id, rules] : years) {
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0]->Type, 9);
  }
  const int64_t yearGenre = Number("SELECT ID FROM Folders WHERE Title='Year / Genre'");
  EXPECT_EQ(Shape(years[yearGenre]), "9/3/0/1/0/F[3/3/0/1/0/F]");
}

TEST_F(CriteriaStore, FoldersOfAFile) {
  const int64_t file = AddFile(Row(11, "f"));
  const int64_t grouping = Number("SELECT ID FROM Folders WHERE Title='Genre / Actor'");
  const int64_t years = Number("SELECT ID FROM Folders WHERE Title='Year / Month' AND Path='7' LIMIT 1");
  const int64_t disk = Db().InsertFolder(32, 2, 0, 19, true, "Disk", "", 4, 0, 0, "/d/");
  for (int64_t folder : {grouping, years, disk})
    Exec("INSERT INTO FilesToFolders VALUES(" + std::to_string(file) + ", " + std::to_string(folder) + ")");

  std::vector<int64_t> folders = {100, 200};
  EXPECT_EQ(Db().GetFileCriteriaFolders(file, folders, 3), 3u);  // a genre rule
  EXPECT_EQ(folders, (std::vector<int64_t>{100, 200, grouping}));
  folders.clear();
  EXPECT_EQ(Db().GetFileCriteriaFolders(file, folders, 0), 2u);  // every dynamic folder
  EXPECT_EQ(folders.size(), 2u);
  folders.clear();
  EXPECT_EQ(Db().GetFileCriteriaFolders(file, folders, 10), 1u);  // a month rule (a child rule)
  EXPECT_EQ(folders, std::vector<int64_t>{years});
}

TEST_F(CriteriaStore, InsertFolderWritesEveryColumn) {
  const int64_t id = Db().InsertFolder(31, 2, 4, 17, false, "It's", "Desc", 6, 1, 25, "9");
  ASSERT_GT(id, 0);
  EXPECT_EQ(One("SELECT Type||','||Subtype||','||ParentID||','||FolderOrder||','||SortAttribute||','||SortAscending||"
                "','||LimitType||','||LimitValue||','||Path||','||Title||','||SortTitle||','||Description||','||"
                "ThumbnailID||','||FileExtensions||','||UpdateType||','||UpdateFrequency||','||UpdateLast||','||"
                "Parental||','||ExtraData||','||ProcessSubfolders FROM Folders WHERE ID=" +
                std::to_string(id)),
            "31,6,2,4,17,0,1,25,9,It's,It's,Desc,0,,0,0,0.0,0,0,1");
  // The same title under the same parent breaks the unique index.
  EXPECT_EQ(Db().InsertFolder(31, 2, 4, 17, false, "It's", "", 6, 1, 25, ""), 0);
}

}  // namespace
