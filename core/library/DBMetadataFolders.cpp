// The generated folders of hierarchical metadata trees after a metadata value
// was renamed or merged: the folder named after the old value is renamed, or
// removed with its subfolders, at the level of the tree named after the
// value's kind, in every branch of that level.
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStatement.h"
#include "core/db/DBWriteTransaction.h"
#include "core/library/DBCriteria.h"
#include "core/library/DBItemFolder.h"
#include "core/library/ItemTypes.h"
#include "core/scan/ThreadWatchMutex.h"

namespace {

constexpr int32_t kTreeSubtype = 7;
constexpr int kServerUpdateIndex = 7;

// A rule that makes one generated level per value of `kind`.
bool MakesLevel(const CDBCriteria& rule, int kind) {
  return rule.Type == kind && (rule.Operand == 1 || (rule.Operand == 3 && rule.NumericValue == 0));
}

// The level (0: the tree folder's own children) named after `kind`: the steps
// from a top-level rule down its chain of first children to the matching rule.
// Each top-level rule starts its own count, so a media limit before the levels
// does not shift them. -1 when no rule matches.
int LevelOf(const CDB::CriteriaList& rules, int kind) {
  for (const auto& top : rules) {
    int depth = 0;
    for (const CDBCriteria* rule = top.get(); rule; rule = rule->FirstChild.get(), ++depth)
      if (MakesLevel(*rule, kind)) return depth;
  }
  return -1;
}

// Every folder `depth` levels below `root`, in all branches.
std::vector<int64_t> FoldersAtDepth(CDB& db, int64_t root, int depth) {
  std::vector<int64_t> level{root};
  for (int i = 0; i < depth; ++i) {
    std::vector<int64_t> next;
    for (const int64_t id : level) db.GetChildFolderIDs(id, next);
    level.swap(next);
  }
  return level;
}

// Removes a folder row and every folder below it, children first.
void DeleteSubtree(CDB& db, int64_t folderId) {
  std::vector<int64_t> children;
  db.GetChildFolderIDs(folderId, children);
  for (const int64_t child : children) DeleteSubtree(db, child);
  db.DeleteFolder(folderId, false, false);
}

}  // namespace

size_t CDB::UpdateMetadataFolders(const std::string& oldText, const std::string& newText, int kind, bool merge,
                                  std::vector<SMetadataFolderChange>& changes) {
  const size_t before = changes.size();
  FolderList trees;
  {
    CDBStatement st(Handle(), "SELECT * FROM Folders WHERE Type=?1 AND Subtype=?2");
    st.BindInt(1, vxm::kTypeDynamicFolder);
    st.BindInt(2, kTreeSubtype);
    while (st.Step() == SQLITE_ROW) {
      auto folder = std::make_unique<CDBItemFolder>();
      if (CDBFuncs::ReadRowFolder(st, *folder)) trees.push_back(std::move(folder));
    }
  }
  CDBHelper* helper = CDBHelper::GetDB(IsServer());
  for (auto& tree : trees) {
    GetFolderCriteria(tree->Criteria, *tree);
    const int depth = LevelOf(tree->Criteria, kind);
    if (depth < 0) continue;
    for (const int64_t parent : FoldersAtDepth(*this, tree->ID, depth)) {
      const int64_t named = GetFolderID(oldText, parent);
      if (named <= 0) continue;
      if (merge) {
        CDBWriteTransaction transaction(Handle(), "MergeMetadataFolder");  // the whole subtree or nothing
        if (!transaction.IsOpen()) continue;
        DeleteSubtree(*this, named);
        if (!transaction.Commit()) continue;
      } else if (!SetFolderTitle(named, newText)) {
        continue;
      }
      changes.push_back({named, parent, merge});
      if (helper && helper->IsOpen()) helper->AddUpdateID(parent);
    }
  }
  if (changes.size() > before) CThreadWatchMutex::TriggerMutex(kServerUpdateIndex);
  return changes.size() - before;
}
