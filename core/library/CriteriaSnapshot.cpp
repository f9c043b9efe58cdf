#include "core/library/CriteriaSnapshot.h"

#include <mutex>

#include "core/db/DBConnection.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/db/DataVersion.h"

namespace {

struct SKept {
  std::mutex lock;
  uint64_t generation = 0;
  std::shared_ptr<const CCriteriaSnapshot> snapshot;
};

SKept& Kept() {
  static auto* kept = new SKept;  // lives as long as the process
  return *kept;
}

}  // namespace

std::shared_ptr<const CCriteriaSnapshot> CCriteriaSnapshot::Get(CDBConnection& connection) {
  const uint64_t generation = CDataVersion::Generation(connection);
  if (generation == 0) return nullptr;
  SKept& kept = Kept();
  {
    std::lock_guard<std::mutex> lock(kept.lock);
    if (kept.generation == generation && kept.snapshot) return kept.snapshot;
  }
  CDBStatement st;
  if (!st.Prepare(connection.Statements(), connection.Handle(), "SELECT * FROM Criteria ORDER BY ROWID"))
    return nullptr;
  auto snapshot = std::make_shared<CCriteriaSnapshot>();
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    if (snapshot->m_rows.size() == kMaxRows) return nullptr;
    auto row = std::make_unique<CDBCriteria>();
    CDBFuncs::ReadRowCriteria(st, *row);
    // Only whole numbers equal the bound IDs and 0 the statements compare with.
    const bool linked = sqlite3_column_type(st.Get(), 2) == SQLITE_INTEGER;
    if (linked && row->ParentID != 0) snapshot->m_children[row->ParentID].push_back(row.get());
    if (linked && row->ParentID == 0 && sqlite3_column_type(st.Get(), 1) == SQLITE_INTEGER)
      snapshot->m_topLevel[row->FolderID].push_back(row.get());
    snapshot->m_rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) return nullptr;
  st.Finalize();
  // Kept only when nothing was committed during the read.
  if (CDataVersion::Generation(connection) != generation) return snapshot;
  std::lock_guard<std::mutex> lock(kept.lock);
  kept.generation = generation;
  kept.snapshot = snapshot;
  return snapshot;
}

void CCriteriaSnapshot::Clear() {
  SKept& kept = Kept();
  std::lock_guard<std::mutex> lock(kept.lock);
  kept.generation = 0;
  kept.snapshot.reset();
}

std::unique_ptr<CDBCriteria> CCriteriaSnapshot::Copy(const CDBCriteria& row) {
  auto rule = std::make_unique<CDBCriteria>();
  rule->ID = row.ID;
  rule->FolderID = row.FolderID;
  rule->ParentID = row.ParentID;
  rule->Type = row.Type;
  rule->Operand = row.Operand;
  rule->NumericValue = row.NumericValue;
  rule->Value = row.Value;
  rule->RelationSibling = row.RelationSibling;
  rule->RelationChild = row.RelationChild;
  rule->Folders = row.Folders;
  return rule;
}

void CCriteriaSnapshot::AppendRules(int64_t folderId, std::vector<std::unique_ptr<CDBCriteria>>& rules,
                                    int maxDepth) const {
  const auto found = m_topLevel.find(folderId);
  if (found == m_topLevel.end()) return;
  for (const CDBCriteria* row : found->second) {
    rules.push_back(Copy(*row));
    AppendChildren(*rules.back(), 0, maxDepth);
  }
}

void CCriteriaSnapshot::AppendChildren(CDBCriteria& rule, int depth, int maxDepth) const {
  if (rule.ID == 0 || depth + 1 >= maxDepth) return;
  const auto found = m_children.find(rule.ID);
  if (found == m_children.end()) return;
  std::unique_ptr<CDBCriteria>* tail = &rule.FirstChild;
  while (*tail) tail = &(*tail)->NextSibling;
  for (const CDBCriteria* row : found->second) {
    *tail = Copy(*row);
    CDBCriteria& child = **tail;
    child.Parent = &rule;
    AppendChildren(child, depth + 1, maxDepth);
    tail = &child.NextSibling;
  }
}
