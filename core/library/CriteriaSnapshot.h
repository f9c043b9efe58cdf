#pragma once
// The Criteria table of a main file as one data generation holds it (see
// CDataVersion), from one read of the table: every folder's top-level rules
// and every rule's children in row order, as the per-folder statements find
// them. Loading a dynamic folder's rules then reads no row. The latest
// snapshot is kept process-wide; a table larger than kMaxRows is not. Any thread.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/library/DBCriteria.h"

class CDBConnection;

class CCriteriaSnapshot {
public:
  static constexpr size_t kMaxRows = 20'000;

  // The table at the data generation of `connection`, read on it when the
  // kept snapshot is older; null when nothing may be kept now (inside a
  // transaction, a statement running), the read failed or the table is too large.
  static std::shared_ptr<const CCriteriaSnapshot> Get(CDBConnection& connection);
  // Drops the kept snapshot.
  static void Clear();

  // Appends the folder's top-level rules (FolderID `folderId`, ParentID 0),
  // each with its children loaded depth first under `maxDepth` levels; a
  // rule with ID 0 gets none (it would find the top-level rules).
  void AppendRules(int64_t folderId, std::vector<std::unique_ptr<CDBCriteria>>& rules, int maxDepth) const;

private:
  void AppendChildren(CDBCriteria& rule, int depth, int maxDepth) const;
  static std::unique_ptr<CDBCriteria> Copy(const CDBCriteria& row);

  std::vector<std::unique_ptr<CDBCriteria>> m_rows;  // in row order, unlinked
  std::unordered_map<int64_t, std::vector<const CDBCriteria*>> m_topLevel;  // by FolderID
  std::unordered_map<int64_t, std::vector<const CDBCriteria*>> m_children;  // by ParentID
};
