// The SQL of dynamic folders: a flat folder's rule tree becomes one SELECT and
// one COUNT text per parental level; every folder's sort code becomes an
// ORDER BY. Words of SQL come from the code tables; values enter as numbers or
// through SqlQuote.
#include <string>

#include "core/db/DBFuncs.h"
#include "core/library/CriteriaCodes.h"
#include "core/library/DBCriteria.h"
#include "core/library/DBCriteriaQuery.h"
#include "core/library/DBItemFolder.h"
#include "core/library/ItemTypes.h"
#include "core/library/RandomOrderTable.h"

namespace {

// How a rule is joined to the rule after it.
const char* SiblingJoiner(int32_t relation) {
  if (relation == vxm::kRelationAnd) return " AND ";
  if (relation == vxm::kRelationOr) return " OR ";
  return "";
}

// How a rule is joined to its child group, which this opens.
const char* ChildJoiner(int32_t relation) {
  if (relation == vxm::kRelationAnd) return " AND (";
  if (relation == vxm::kRelationOr) return " OR (";
  return "";
}

// The term and comparison of one rule; "" for a type without a term.
std::string RuleCondition(const CDBCriteria& rule, CDBCriteriaQuery& query) {
  const vxm::SCriteriaTerm* term = vxm::FindCriteriaTerm(rule.Type);
  if (!term) return {};
  switch (term->form) {
    case vxm::ECriteriaForm::Numeric:
      if (term->joinStreams) query.JoinFileStreams = true;
      return term->column + vxm::NumericComparison(rule.Operand, rule.NumericValue);
    case vxm::ECriteriaForm::Text:
      return term->column + vxm::TextComparison(rule.Operand, rule.Value);
    case vxm::ECriteriaForm::Metadata:
      query.JoinMetadata = true;
      return vxm::MetadataTerm(rule.Type) + vxm::TextComparison(rule.Operand, rule.Value);
    case vxm::ECriteriaForm::None:
      break;
  }
  return {};
}

}  // namespace

void CDBFuncs::GetCriteriaColumn(const CDBCriteria& first, const CDBItemFolder& folder, CDBCriteriaQuery& query) {
  for (const CDBCriteria* rule = &first; rule; rule = rule->NextSibling.get()) {
    query.Text += " ( ";
    query.Text += RuleCondition(*rule, query);
    query.Text += " ) ";
    if (rule->FirstChild) {
      query.Text += ChildJoiner(rule->RelationChild);
      GetCriteriaColumn(*rule->FirstChild, folder, query);
      query.Text += " ) ";
    }
    if (rule->NextSibling) query.Text += SiblingJoiner(rule->RelationSibling);
  }
}

void CDBFuncs::GetOrderBy(bool folderMode, CDBCriteriaQuery& query, const CDBItemFolder& folder) {
  if (folderMode) {
    query.Text = vxm::FolderOrderBy(folder.SortAttribute, folder.SortAscending);
    return;
  }
  const int64_t multiplier = folder.Type == vxm::kTypeDynamicFolder ? CRandomOrderTable::GetMultiplier(folder.ID) : 1;
  vxm::SOrderBy order = vxm::FileOrderBy(folder.SortAttribute, folder.SortAscending, folder.Type, multiplier);
  query.Text = std::move(order.text);
  if (order.joinFileStreams) {
    query.JoinFileStreams = true;
    query.Condition = std::move(order.condition);
  }
  if (order.joinFilesToFolders) query.JoinFilesToFolders = true;
}

void CDBFuncs::BuildCriteriaQuery(CDBItemFolder& folder, const std::vector<std::unique_ptr<CDBCriteria>>& rules) {
  CDBCriteriaQuery where;
  const CDBCriteria* previous = nullptr;
  for (const auto& rule : rules) {
    if (!rule) continue;
    if (previous) where.Text += SiblingJoiner(previous->RelationSibling);
    GetCriteriaColumn(*rule, folder, where);
    previous = rule.get();
  }
  const bool limited = folder.LimitType != 0 && folder.LimitValue > 0;
  const std::string limit = limited ? " LIMIT " + std::to_string(folder.LimitValue) : "";
  if (folder.SortAttribute == vxm::kCriteriaWidth || folder.SortAttribute == vxm::kCriteriaHeight)
    where.JoinFileStreams = true;

  // The joins bring one row per stream or metadata value; grouping by the
  // file folds them back to one row per file (files without any joined row
  // included).
  std::string join, group;
  if (where.JoinFileStreams) {
    join = vxm::kJoinFileStreams;
    group = vxm::kGroupByFile;
  }
  if (where.JoinMetadata) {
    join += vxm::kJoinMetadata;
    group = vxm::kGroupByFile;
  }
  CDBCriteriaQuery order;
  GetOrderBy(false, order, folder);

  for (int level = 0; level < CDBItemFolder::kParentalLevels; ++level) {
    std::string select = "SELECT * FROM Files " + join + " WHERE ";
    if (level == 0)
      select += where.Text;
    else
      select += "(" + where.Text + ") AND (Files.Parental<=" + std::to_string(level) + " OR Files.Parental IS NULL)";
    select += " " + group;
    folder.CountSQL[level] = "SELECT COUNT (ID) FROM (" + select + " " + limit + ")";
    folder.SelectSQL[level] = select + order.Text;
  }
}
