// The default folder tree of a new main database, and one default kind made
// on demand.
#include <map>
#include <string>
#include <vector>

#include "LibraryFixture.h"
#include "kit/LogManager.h"
#include "platform/Folders.h"

namespace {

// Type, Subtype, ParentID's title, Path, SortAttribute, SortAscending, LimitType, LimitValue.
struct SExpectedFolder {
  const char* title;
  const char* parent;
  const char* columns;  // Type,Subtype,Path,SortAttribute,SortAscending,LimitType,LimitValue
  const char* rules;    // the rule trees, as RuleShapes writes them
};

const SExpectedFolder kTree[] = {
    {"Re Dedo Zuved", nullptr, "30,0,1,19,1,0,0", ""},
    {"My Videos", "Re Dedo Zuved", "30,1,2,19,1,0,0", ""},
    {"My Photos", "Re Dedo Zuved", "30,2,11,19,1,0,0", ""},
    {"My Music", "Re Dedo Zuved", "30,3,14,19,1,0,0", ""},
    {"All Video Files", "My Videos", "31,6,3,19,1,0,0", "1/1/11/2"},
    {"Newly Added (100 Files)", "My Videos", "31,6,4,17,0,1,100", "1/1/11/1"},
    {"Top Rated (100 Files)", "My Videos", "31,6,5,7,0,1,100", "1/1/11/1 | 7/6/0/1"},
    {"File Types", "My Videos", "31,7,6,19,1,0,0", "1/1/11/1 | 2/3/0/1/F"},
    {"Year / Month", "My Videos", "31,7,7,19,1,0,0", "1/1/11/1 | 9/3/0/1/F[10/3/0/1/F]"},
    {"Genre / Actor", "My Videos", "31,7,8,19,1,0,0", "1/1/11/1 | 3/3/0/1/F[4/3/0/1/F]"},
    {"Studio / Year", "My Videos", "31,7,9,19,1,0,0", "1/1/11/1 | 16/3/0/1/F[9/3/0/1/F]"},
    {"Parental Rating", "My Videos", "31,7,10,19,1,0,0", "1/1/11/1 | 8/3/0/1/F"},
    {"Director", "My Videos", "31,7,20,19,1,0,0", "1/1/11/1 | 15/3/0/1/F"},
    {"Actor", "My Videos", "31,7,21,19,1,0,0", "1/1/11/1 | 4/3/0/1/F"},
    {"Series", "My Videos", "31,7,22,19,1,0,0", "1/1/11/1 | 6/3/0/1/F"},
    {"Title", "My Videos", "30,0,23,19,1,0,0", ""},
    {"All Photo Files", "My Photos", "31,6,12,19,1,0,0", "1/1/12/2"},
    {"Newly Added (100 Files)", "My Photos", "31,6,4,17,0,1,100", "1/1/12/1"},
    {"Top Rated (100 Files)", "My Photos", "31,6,5,7,0,1,100", "1/1/12/1 | 7/6/0/1"},
    {"Year / Taken By", "My Photos", "31,7,13,19,1,0,0", "1/1/12/1 | 9/3/0/1/F[15/3/0/1/F]"},
    {"Year / Month", "My Photos", "31,7,7,19,1,0,0", "1/1/12/1 | 9/3/0/1/F[10/3/0/1/F]"},
    {"File Types", "My Photos", "31,7,6,19,1,0,0", "1/1/12/1 | 2/3/0/1/F"},
    {"All Music Files", "My Music", "31,6,15,19,1,0,0", "1/1/10/2"},
    {"Newly Added (100 Files)", "My Music", "31,6,4,17,0,1,100", "1/1/10/1"},
    {"Top Rated (100 Files)", "My Music", "31,6,5,7,0,1,100", "1/1/10/1 | 7/6/0/1"},
    {"Genre / Artist / Album", "My Music", "31,7,16,19,1,0,0", "1/1/10/1 | 3/3/0/1/F[4/3/0/1/F[6/3/0/1/F]]"},
    {"Album Artist / Album", "My Music", "31,7,17,19,1,0,0", "1/1/10/1 | 5/3/0/1/F[6/3/0/1/F]"},
    {"Year / Genre", "My Music", "31,7,18,19,1,0,0", "1/1/10/1 | 9/3/0/1/F[3/3/0/1/F]"},
    {"File Types", "My Music", "31,7,6,19,1,0,0", "1/1/10/1 | 2/3/0/1/F"},
    {"Artist / Album", "My Music", "31,7,19,19,1,0,0", "1/1/10/1 | 4/3/0/1/F[6/3/0/1/F]"},
    {"Title", "My Music", "30,0,23,19,1,0,0", ""},
};

// "type/operand/value/sibling[/F]" per rule, children in brackets, top-level rules joined by " | ".
std::string RuleShape(const CDBCriteria* rule) {
  std::string text;
  for (; rule; rule = rule->NextSibling.get()) {
    if (!text.empty()) text += ",";
    text += std::to_string(rule->Type) + "/" + std::to_string(rule->Operand) + "/" + rule->Value + "/" +
            std::to_string(rule->RelationSibling) + (rule->Folders ? "/F" : "");
    EXPECT_EQ(rule->RelationChild, 0);
    if (rule->FirstChild) text += "[" + RuleShape(rule->FirstChild.get()) + "]";
  }
  return text;
}

class DefaultFolderTree : public CLibraryTest {
protected:
  int64_t FolderId(const std::string& title, int64_t parent) {
    CDBStatement st(m_db, "SELECT ID FROM Folders WHERE Title=?1 AND ParentID=?2");
    st.BindText(1, title);
    st.BindInt64(2, parent);
    return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : 0;
  }
  std::string Rules(int64_t folderId) {
    CDBItemFolder folder;
    folder.ID = folderId;
    Db().GetFolderCriteria(folder.Criteria, folder);
    std::string text;
    for (const auto& rule : folder.Criteria) text += (text.empty() ? "" : " | ") + RuleShape(rule.get());
    return text;
  }
};

TEST_F(DefaultFolderTree, NewDatabaseHoldsTheWholeTree) {
  EXPECT_EQ(Number("SELECT count(*) FROM Folders"), 85);
  EXPECT_EQ(One("SELECT TotalFolders||','||TotalVideos||','||TotalMusic||','||TotalPhotos||','||TotalDuration||','||"
                "TotalSize FROM Totals"),
            "85,0,0,0,0,0");
  EXPECT_EQ(One("SELECT ID||','||ParentID||','||FolderOrder FROM Folders WHERE Title='Re Dedo Zuved'"), "1,-1,0");
  std::map<std::string, int64_t> containers;
  for (const SExpectedFolder& e : kTree) {
    const int64_t parent = e.parent ? containers.at(e.parent) : -1;
    const int64_t id = FolderId(e.title, parent);
    ASSERT_GT(id, 0) << e.title << " under " << (e.parent ? e.parent : "-");
    if (std::string(e.columns).rfind("30,", 0) == 0) containers[e.title] = id;
    EXPECT_EQ(One("SELECT Type||','||Subtype||','||Path||','||SortAttribute||','||SortAscending||','||LimitType||','||"
                  "LimitValue FROM Folders WHERE ID=" + std::to_string(id)),
              e.columns)
        << e.title;
    EXPECT_EQ(Rules(id), e.rules) << e.title << " under " << (e.parent ? e.parent : "-");
  }
  EXPECT_EQ(One("SELECT group_concat(FolderOrder) FROM (SELECT FolderOrder FROM Folders WHERE ParentID=1 ORDER BY ID)"),
            "1,2,3");
  EXPECT_EQ(Number("SELECT count(*) FROM Folders WHERE FolderOrder<>0 AND ParentID<>1"), 0);
  EXPECT_EQ(One("SELECT Description FROM Folders WHERE Title='My Photos'"),
            "This is a placeholder for your photo folders and files. Some devices will only see this folder when you "
            "are browsing in image mode.");
  EXPECT_EQ(One("SELECT Description FROM Folders WHERE Title='Year / Taken By'"),
            "This is a dynamic folder of your photo files that automatically creates subfolders based on years and "
            "further divides those by creators of those photos.");
  // Common columns of every row.
  EXPECT_EQ(Number("SELECT count(*) FROM Folders WHERE SortTitle=Title AND ThumbnailID=0 AND FileExtensions='' AND "
                   "UpdateType=0 AND UpdateFrequency=0 AND UpdateLast=0.0 AND Parental=0 AND ExtraData=0 AND "
                   "ProcessSubfolders=1"),
            85);
}

TEST_F(DefaultFolderTree, TitleContainersHoldLetterFolders) {
  for (const char* media : {"My Videos", "My Music"}) {
    const int64_t title = FolderId("Title", FolderId(media, 1));
    ASSERT_GT(title, 0);
    EXPECT_EQ(Rules(title), "");
    const std::string type = media == std::string("My Videos") ? "11" : "10";
    EXPECT_EQ(One("SELECT group_concat(Title, '') FROM (SELECT Title FROM Folders WHERE ParentID=" +
                  std::to_string(title) + " ORDER BY ID)"),
              "ABCDEFGHIJKLMNOPQRSTUVWXYZ*");
    EXPECT_EQ(Number("SELECT count(*) FROM Folders WHERE ParentID=" + std::to_string(title) +
                     " AND Type=31 AND Subtype=6 AND Path='' AND Description='' AND SortAttribute=19 AND "
                     "SortAscending=1 AND LimitType=0 AND LimitValue=0"),
              27);
    EXPECT_EQ(Rules(FolderId("A", title)), "1/1/" + type + "/1 | 19/7/a/1");
    EXPECT_EQ(Rules(FolderId("Z", title)), "1/1/" + type + "/1 | 19/7/z/1");
    std::string rest = "1/1/" + type + "/1";
    for (char c = 'a'; c <= 'z'; ++c) rest += std::string(" | 19/9/") + c + "/1";
    EXPECT_EQ(Rules(FolderId("*", title)), rest);
    EXPECT_EQ(Number("SELECT count(*) FROM Criteria WHERE ParentID=0 AND FolderID=" +
                     std::to_string(FolderId("*", title))),
              27);
  }
}

TEST_F(DefaultFolderTree, DefaultFolderTableLookups) {
  EXPECT_EQ(CDBFuncs::GetDefaultFolder(9), 9);
  EXPECT_EQ(CDBFuncs::GetDefaultTitle(22), "Newly Added (100 Files)");
  EXPECT_EQ(CDBFuncs::GetDefaultDescription(14),
            "This is a dynamic folder that contains all your photo files. It will be populated automatically as you "
            "add files to your collection.");
  int real = 0, metadata = 0;
  for (int index = 0; index < 31; ++index) {
    const auto& entry = CDBFuncs::DefaultFolderTable()[index];
    ASSERT_TRUE(entry) << index;
    const bool placeholder = index == 0 || index == 13 || index == 20 || index == 30;
    EXPECT_EQ(entry->Kind, placeholder ? 0 : index);
    EXPECT_EQ(entry->Title.empty(), placeholder);
    real += placeholder ? 0 : 1;
    metadata += entry->Metadata ? 1 : 0;
  }
  EXPECT_EQ(real, 27);
  EXPECT_EQ(metadata, 16);
  auto capture = std::make_shared<CLogCaptureHandler>();
  CLogManager::Instance().AddHandler(capture);
  EXPECT_TRUE(CDBFuncs::GetDefaultFolderMetadata(4));
  EXPECT_FALSE(CDBFuncs::GetDefaultFolderMetadata(12));
  EXPECT_FALSE(capture->Contains("Out of bounds"));
  for (int index : {31, -1}) {
    EXPECT_FALSE(CDBFuncs::GetDefaultFolderMetadata(index));
    EXPECT_TRUE(capture->Contains("Out of bounds: " + std::to_string(index), LOG_SEVERE));
  }
  CLogManager::Instance().RemoveHandler(capture);
  // A second fill changes nothing.
  const CDBDefaultFolder* first = CDBFuncs::DefaultFolderTable()[1].get();
  CDBFuncs::InitDefaultFolders();
  EXPECT_EQ(CDBFuncs::DefaultFolderTable()[1].get(), first);
}

// The table outlives the connections: after every connection closed, a new
// library elsewhere still gets its whole tree.
TEST_F(DefaultFolderTree, NewLibraryAfterEveryConnectionClosed) {
  auto capture = std::make_shared<CLogCaptureHandler>();
  CLogManager::Instance().AddHandler(capture);
  CDB::CloseDB(true);
  const std::string folder = Root() + "other/";
  ASSERT_TRUE(vxm::MakeFolders(folder));
  CDB other(true);
  ASSERT_TRUE(other.OpenDatabase(folder)) << other.OpenError();
  CDBStatement st(other.Handle(), "SELECT count(*) FROM Folders");
  ASSERT_EQ(st.Step(), SQLITE_ROW);
  EXPECT_EQ(st.ColumnInt64(0), 85);
  EXPECT_EQ(CDBFuncs::GetDefaultFolder(9), 9);
  EXPECT_FALSE(capture->Contains("Out of bounds"));
  EXPECT_FALSE(capture->Contains("Unknown default folder"));
  CLogManager::Instance().RemoveHandler(capture);
}

TEST_F(DefaultFolderTree, KindUnderAUserFolderTakesTheGivenTexts) {
  const int64_t mine = Db().InsertFolder(32, 2, 0, 19, true, "Holiday", "", 4, 0, 0, "/h/");
  const int64_t id = Db().CreateDefaultFolder(17, mine, "Years & people", "Mine");
  ASSERT_GT(id, 0);
  EXPECT_EQ(One("SELECT Title||'|'||Description||'|'||Path||'|'||ParentID FROM Folders WHERE ID=" + std::to_string(id)),
            "Years & people|Mine|13|" + std::to_string(mine));
  EXPECT_EQ(Rules(id), "1/1/12/1 | 9/3/0/1/F[15/3/0/1/F]");
  const int64_t titles = Db().CreateDefaultFolder(29, mine, "Songs", "");
  ASSERT_GT(titles, 0);
  EXPECT_EQ(Number("SELECT count(*) FROM Folders WHERE ParentID=" + std::to_string(titles)), 27);
}

TEST_F(DefaultFolderTree, UnknownKindsWriteNothing) {
  auto capture = std::make_shared<CLogCaptureHandler>();
  CLogManager::Instance().AddHandler(capture);
  const std::string folders = One("SELECT count(*) FROM Folders");
  const std::string rules = One("SELECT count(*) FROM Criteria");
  for (int kind : {0, 13, 20, 30, 31, -1, 100}) {
    EXPECT_EQ(Db().CreateDefaultFolder(kind, 1, "X", "Y"), 0) << kind;
    EXPECT_TRUE(capture->Contains("Unknown default folder: " + std::to_string(kind), LOG_SEVERE)) << kind;
  }
  EXPECT_EQ(One("SELECT count(*) FROM Folders"), folders);
  EXPECT_EQ(One("SELECT count(*) FROM Criteria"), rules);
  CLogManager::Instance().RemoveHandler(capture);
}

TEST_F(DefaultFolderTree, SameTitleUnderOneParentFails) {
  auto capture = std::make_shared<CLogCaptureHandler>();
  CLogManager::Instance().AddHandler(capture);
  const int64_t videos = FolderId("My Videos", 1);
  const std::string folders = One("SELECT count(*) FROM Folders");
  const std::string rules = One("SELECT count(*) FROM Criteria");
  EXPECT_EQ(Db().CreateDefaultFolder(5, videos, "Year / Month", ""), 0);
  EXPECT_TRUE(capture->Contains("Failed to create folder 5 with parent " + std::to_string(videos), LOG_SEVERE));
  EXPECT_EQ(Db().CreateDefaultFolder(12, videos, "Title", ""), 0);
  EXPECT_EQ(One("SELECT count(*) FROM Folders"), folders);
  EXPECT_EQ(One("SELECT count(*) FROM Criteria"), rules);
  CLogManager::Instance().RemoveHandler(capture);
}

TEST_F(DefaultFolderTree, TreeStopsAtTheFirstFailedFolder) {
  Exec("DELETE FROM Folders");
  Exec("DELETE FROM Criteria");
  Exec("CREATE TEMP TRIGGER Refuse BEFORE INSERT ON Folders WHEN NEW.Title='Series' BEGIN SELECT RAISE(ABORT, 'no'); "
       "END");
  EXPECT_FALSE(Db().CreateDefaultFolders());
  // Root, video root and the ten video kinds before "Series" stay.
  EXPECT_EQ(Number("SELECT count(*) FROM Folders"), 12);
  EXPECT_EQ(Number("SELECT count(*) FROM Folders WHERE Title='My Photos'"), 0);
}

TEST_F(DefaultFolderTree, LetterFolderThatFailsIsSkipped) {
  Exec("CREATE TEMP TRIGGER Refuse BEFORE INSERT ON Folders WHEN NEW.Title='Q' BEGIN SELECT RAISE(ABORT, 'no'); END");
  const int64_t id = Db().CreateDefaultFolder(12, 1, "Letters", "");
  ASSERT_GT(id, 0);
  EXPECT_EQ(One("SELECT group_concat(Title, '') FROM (SELECT Title FROM Folders WHERE ParentID=" + std::to_string(id) +
                " ORDER BY ID)"),
            "ABCDEFGHIJKLMNOPRSTUVWXYZ*");
  EXPECT_EQ(Number("SELECT count(DISTINCT FolderID) FROM Criteria WHERE FolderID IN (SELECT ID FROM Folders WHERE "
                   "ParentID=" + std::to_string(id) + ")"),
            26);
}

}  // namespace
