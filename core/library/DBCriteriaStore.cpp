// Dynamic-folder rules in the main database: loading rule trees, storing them
// depth first, inserting folder rows, and the folder look-ups of the criteria
// thread. Statements run on this connection; none opens a transaction.
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/CriteriaCodes.h"
#include "core/library/CriteriaSnapshot.h"
#include "core/library/DBCriteria.h"
#include "core/library/DBItemFolder.h"
#include "core/library/ItemTypes.h"

namespace {

constexpr int32_t kFlatSubtype = 6;

// Rules nested deeper than this are not loaded: nesting read from the file
// must not become recursion depth (loading, SQL building, freeing). SQLite's
// parser takes about 30 nested groups, so no working rule tree is cut.
constexpr int kMaxRuleDepth = 16;

// Levels above `rule` in its loaded tree, counted up to kMaxRuleDepth.
int Depth(const CDBCriteria& rule) {
  int depth = 0;
  for (const CDBCriteria* parent = rule.Parent; parent && depth < kMaxRuleDepth; parent = parent->Parent) ++depth;
  return depth;
}

// The rule of the row `statement` stands on.
std::unique_ptr<CDBCriteria> ReadRule(const CDBStatement& statement) {
  auto rule = std::make_unique<CDBCriteria>();
  CDBFuncs::ReadRowCriteria(statement, *rule);
  return rule;
}

}  // namespace

int CDB::GetFolderCriteria(CriteriaList& rules, CDBItemFolder& folder) {
  // Every folder's rules from one read of the table while the data generation stands.
  if (const auto snapshot = CCriteriaSnapshot::Get(*this)) {
    snapshot->AppendRules(folder.ID, rules, kMaxRuleDepth);
    if (folder.Subtype == kFlatSubtype) CDBFuncs::BuildCriteriaQuery(folder, rules);
    return static_cast<int>(rules.size());
  }
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), "SELECT * FROM Criteria WHERE FolderID=?1 AND ParentID=0")) return 0;
  st.BindInt64(1, folder.ID);
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    rules.push_back(ReadRule(st));
    GetCriteriaChildren(*rules.back());
  }
  st.Finalize();
  if (rc != SQLITE_DONE) return 0;
  if (folder.Subtype == kFlatSubtype) CDBFuncs::BuildCriteriaQuery(folder, rules);
  return static_cast<int>(rules.size());
}

void CDB::GetCriteriaChildren(CDBCriteria& rule) {
  // A rule stored with ID 0 would find the top-level rules as its children.
  if (rule.ID == 0 || Depth(rule) + 1 >= kMaxRuleDepth) return;
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), "SELECT * FROM Criteria WHERE ParentID=?1")) return;
  st.BindInt64(1, rule.ID);
  std::unique_ptr<CDBCriteria>* tail = &rule.FirstChild;
  while (*tail) tail = &(*tail)->NextSibling;
  while (st.Step() == SQLITE_ROW) {
    *tail = ReadRule(st);
    CDBCriteria& child = **tail;
    child.Parent = &rule;
    GetCriteriaChildren(child);
    tail = &child.NextSibling;
  }
}

int64_t CDB::AddCriteria(const CDBCriteria& rule, int64_t folderId, int64_t parentId, bool withSiblings) {
  int64_t id = 0;
  {
    CDBStatement st;
    if (!st.Prepare(Handle(), "INSERT INTO Criteria VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")) return 0;
    st.BindInt64(1, folderId);
    st.BindInt64(2, parentId);
    st.BindInt(3, rule.Type);
    st.BindInt(4, rule.Operand);
    if (vxm::IsNumericOperand(rule.Operand))
      st.BindInt64(5, rule.NumericValue);
    else if (vxm::IsTextOperand(rule.Operand))
      st.BindText(5, rule.Value);
    st.BindInt(6, rule.RelationSibling);
    st.BindInt(7, rule.RelationChild);
    st.BindBool(8, rule.Folders);
    if (st.Step() != SQLITE_DONE) return 0;
    id = sqlite3_last_insert_rowid(Handle());
  }
  if (rule.FirstChild) AddCriteria(*rule.FirstChild, folderId, id, true);
  if (withSiblings)
    for (const CDBCriteria* sibling = rule.NextSibling.get(); sibling; sibling = sibling->NextSibling.get())
      AddCriteria(*sibling, folderId, parentId, false);
  return id;
}

void CDB::AddCriteriaList(const CriteriaList& rules, int64_t folderId) {
  for (const auto& rule : rules)
    if (rule) AddCriteria(*rule, folderId, 0, true);
}

int CDB::GetCriteriaByFolder(std::map<int64_t, CriteriaList>& folders, int type) {
  const char* sql =
      type != 0 ? "SELECT * FROM Criteria WHERE ParentID=0 AND Type=?3 AND FolderID NOT IN "
                  "(SELECT ID FROM Folders WHERE Type=?1 AND Subtype=?2) ORDER BY FolderID"
                : "SELECT * FROM Criteria WHERE ParentID=0 AND FolderID NOT IN "
                  "(SELECT ID FROM Folders WHERE Type=?1 AND Subtype=?2) ORDER BY FolderID";
  CDBStatement st;
  if (!st.Prepare(Handle(), sql)) return 0;
  st.BindInt(1, vxm::kTypeDynamicFolder);
  st.BindInt(2, kFlatSubtype);
  if (type != 0) st.BindInt(3, type);
  int count = 0;
  CriteriaList* current = nullptr;
  int64_t currentFolder = 0;
  while (st.Step() == SQLITE_ROW) {
    std::unique_ptr<CDBCriteria> rule = ReadRule(st);
    if (!current || rule->FolderID != currentFolder) {
      currentFolder = rule->FolderID;
      current = &folders[currentFolder];
      ++count;
    }
    current->push_back(std::move(rule));
    GetCriteriaChildren(*current->back());
  }
  return count;
}

size_t CDB::GetFileCriteriaFolders(int64_t fileId, std::vector<int64_t>& folders, int type) {
  const char* sql =
      type != 0 ? "SELECT FolderID FROM FilesToFolders WHERE FileID=?1 AND FolderID IN "
                  "(SELECT FolderID FROM Criteria WHERE Type=?2)"
                : "SELECT FolderID FROM FilesToFolders WHERE FileID=?1 AND EXISTS "
                  "(SELECT 1 FROM Folders WHERE ID=FilesToFolders.FolderID AND Type=?2)";
  // The file's few links each look their folder up, rather than every
  // dynamic folder being listed for each file.
  CDBStatement st;
  if (st.Prepare(Statements(), Handle(), sql)) {
    st.BindInt64(1, fileId);
    st.BindInt(2, type != 0 ? type : vxm::kTypeDynamicFolder);
    while (st.Step() == SQLITE_ROW) folders.push_back(st.ColumnInt64(0));
  }
  return folders.size();
}

int64_t CDB::InsertFolder(int type, int64_t parentId, int folderOrder, int sortAttribute, bool sortAscending,
                          const std::string& title, const std::string& description, int subtype, int limitType,
                          int limitValue, const std::string& path) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "INSERT INTO Folders VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                            "?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)"))
    return 0;
  st.BindInt(1, type);
  st.BindInt(2, subtype);
  st.BindInt64(3, parentId);
  st.BindInt(4, folderOrder);
  st.BindInt(5, sortAttribute);
  st.BindBool(6, sortAscending);
  st.BindInt(7, limitType);
  st.BindInt(8, limitValue);
  st.BindText(9, path);
  st.BindText(10, title);
  st.BindText(11, title);
  st.BindText(12, description);
  st.BindInt64(13, 0);    // ThumbnailID
  st.BindText(14, "");    // FileExtensions
  st.BindInt(15, 0);      // UpdateType
  st.BindInt(16, 0);      // UpdateFrequency
  st.BindDouble(17, 0.0); // UpdateLast
  st.BindInt(18, 0);      // Parental
  st.BindInt(19, 0);      // ExtraData
  st.BindInt(20, 1);      // ProcessSubfolders
  if (st.Step() != SQLITE_DONE) return 0;
  return sqlite3_last_insert_rowid(Handle());
}
