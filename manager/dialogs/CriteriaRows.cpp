/*
 * Translates between the flat rows of the rule editor and the tree of criteria, in both
 * directions. Validate comes before Build, which skips rows that do not fit instead of reporting
 * them. FromRules walks a tree depth first and writes each rule, then its group between an opening
 * and a closing row.
 */
#include "manager/dialogs/CriteriaRows.h"

#include "core/library/CriteriaCodes.h"
#include "core/library/DBCriteria.h"
#include "kit/LogManager.h"

namespace {

bool IsRule(int32_t field) { return field != SCriteriaRow::kNone && field != SCriteriaRow::kOpen &&
                                    field != SCriteriaRow::kClose; }

// Appends the rows of `rule`, its group and its following siblings.
void Populate(const CDBCriteria& first, CCriteriaRows::Rows& rows, bool& cut) {
  // Siblings are walked by the loop and groups by recursion; `cut` stops the enclosing levels too,
  // so the limit is logged once.
  for (const CDBCriteria* rule = &first; rule && !cut; rule = rule->NextSibling.get()) {
    if (rows.size() >= static_cast<size_t>(CCriteriaRows::kMaxRows)) {
      LOG_VXMM(LOG_SEVERE, "Invalid dynamic list - too many items!");
      cut = true;
      return;
    }
    SCriteriaRow row;
    row.field = rule->Type;
    row.operand = rule->Operand;
    row.number = rule->NumericValue;
    row.text = rule->Value;
    // A rule with a group keeps its relation to the next row in RelationChild, one without in
    // RelationSibling. Build sets both alike, so either reads back the same.
    row.relation = rule->FirstChild ? rule->RelationChild : rule->RelationSibling;
    rows.push_back(row);
    if (!rule->FirstChild) continue;
    const CDBCriteria& child = *rule->FirstChild;
    // Both bracket rows carry the relation of the group's first rule.
    const int32_t inner = child.FirstChild ? child.RelationChild : child.RelationSibling;
    rows.push_back({SCriteriaRow::kOpen, 0, 0, {}, inner, true});
    Populate(child, rows, cut);
    if (cut) return;
    rows.push_back({SCriteriaRow::kClose, 0, 0, {}, inner, true});
  }
}

}  // namespace

bool CCriteriaRows::HasListValue(int32_t field) {
  return field == vxm::kCriteriaType || field == vxm::kCriteriaParental || field == vxm::kCriteriaMonth ||
         field == vxm::kCriteriaDuration;
}

CCriteriaRows::EProblem CCriteriaRows::Validate(const Rows& rows) {
  int open = 0, close = 0;
  EProblem problem = EProblem::kNone;
  // Keeps the first problem found; later ones do not replace it.
  auto note = [&problem](EProblem found) {
    if (problem == EProblem::kNone) problem = found;
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const SCriteriaRow& row = rows[i];
    if (row.field == SCriteriaRow::kNone) {
      note(EProblem::kIncomplete);
    } else if (row.field == SCriteriaRow::kOpen) {
      if (i == 0) note(EProblem::kUnbalanced);
      else if (!IsRule(rows[i - 1].field)) note(EProblem::kNoOwner);
      ++open;
      // Counts the groups open at this row: the fifth "(" inside four open ones gives 5 and is
      // refused.
      if (open - close > kMaxGroupDepth) note(EProblem::kTooDeep);
    } else if (row.field == SCriteriaRow::kClose) {
      // Checked at each row because the final count alone would accept ")" before "(".
      if (++close > open) note(EProblem::kUnbalanced);
    } else if (!HasListValue(row.field) && row.operand != vxm::kOperandNone && !row.filled) {
      note(EProblem::kIncomplete);
    }
  }
  if (open != close) note(EProblem::kUnbalanced);
  return problem;
}

// Example: for rows A ( B C ) D, A goes to `rules` and becomes owners[1]. "(" raises the depth to
// 1, so B becomes A's first child and C is linked behind B. ")" returns to depth 0, where D goes
// to `rules` and replaces A as owners[1].
void CCriteriaRows::Build(const Rows& rows, int64_t folderId, Rules& rules) {
  // owners[d]: the rule whose group the rules at depth d join.
  std::vector<CDBCriteria*> owners(1, nullptr);
  size_t depth = 0;
  for (const SCriteriaRow& row : rows) {
    if (row.field == SCriteriaRow::kOpen) {
      ++depth;
      if (owners.size() <= depth) owners.resize(depth + 1, nullptr);
      continue;
    }
    if (row.field == SCriteriaRow::kClose) {
      if (depth > 0) --depth;
      continue;
    }
    if (row.field == SCriteriaRow::kNone) continue;
    auto rule = std::make_unique<CDBCriteria>();
    rule->FolderID = folderId;
    rule->Type = row.field;
    rule->Operand = row.operand;
    // Only the value that the operand uses is stored; the other keeps its default.
    if (vxm::IsNumericOperand(row.operand)) rule->NumericValue = row.number;
    if (vxm::IsTextOperand(row.operand)) rule->Value = row.text;
    rule->RelationSibling = rule->RelationChild = row.relation;
    // Taken before the move; the rule itself stays in place when its ownership passes on.
    CDBCriteria* made = rule.get();
    if (depth == 0) {
      rules.push_back(std::move(rule));
    } else if (CDBCriteria* owner = owners[depth]) {
      made->Parent = owner;
      CDBCriteria* tail = owner->FirstChild.get();
      while (tail && tail->NextSibling) tail = tail->NextSibling.get();
      (tail ? tail->NextSibling : owner->FirstChild) = std::move(rule);
    } else {
      continue;  // a group without its rule (refused by Validate)
    }
    if (owners.size() <= depth + 1) owners.resize(depth + 2, nullptr);
    owners[depth + 1] = made;
  }
}

CCriteriaRows::Rows CCriteriaRows::FromRules(const Rules& rules) {
  Rows rows;
  bool cut = false;
  // Build leaves top-level rules unlinked, as separate entries, so each call covers one of them
  // with its group.
  for (const auto& rule : rules) {
    if (!rule || cut) break;
    Populate(*rule, rows, cut);
  }
  return rows;
}
