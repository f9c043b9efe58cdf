#include "core/library/DBCriteria.h"

CDBCriteria::~CDBCriteria() {
  // Unhook the sibling chain first, so each sibling dies with an empty
  // NextSibling and the chain's length never becomes recursion depth.
  std::unique_ptr<CDBCriteria> next = std::move(NextSibling);
  while (next) next = std::move(next->NextSibling);
}

std::unique_ptr<CDBCriteria> CDBCriteria::Clone(CDBCriteria* parent) const {
  std::unique_ptr<CDBCriteria> first;
  std::unique_ptr<CDBCriteria>* slot = &first;
  // Siblings in a loop, children by recursion (groups nest only a few levels).
  for (const CDBCriteria* rule = this; rule; rule = rule->NextSibling.get()) {
    auto copy = std::make_unique<CDBCriteria>();
    copy->ID = rule->ID;
    copy->FolderID = rule->FolderID;
    copy->ParentID = rule->ParentID;
    copy->Type = rule->Type;
    copy->Operand = rule->Operand;
    copy->NumericValue = rule->NumericValue;
    copy->Value = rule->Value;
    copy->RelationSibling = rule->RelationSibling;
    copy->RelationChild = rule->RelationChild;
    copy->Folders = rule->Folders;
    copy->Parent = parent;
    if (rule->FirstChild) copy->FirstChild = rule->FirstChild->Clone(copy.get());
    *slot = std::move(copy);
    slot = &(*slot)->NextSibling;
  }
  return first;
}
