#pragma once
// One rule of a dynamic folder (a Criteria row) with its place in the rule
// tree: a rule owns its first child and its next sibling; Parent is a plain
// back pointer. Destroying a rule destroys its whole subtree and the sibling
// chain after it, without deep recursion along the chain.
#include <cstdint>
#include <memory>
#include <string>

class CDBCriteria {
public:
  CDBCriteria() = default;
  ~CDBCriteria();
  CDBCriteria(const CDBCriteria&) = delete;
  CDBCriteria& operator=(const CDBCriteria&) = delete;

  int64_t ID = 0;
  int64_t FolderID = 0;
  int64_t ParentID = 0;
  int32_t Type = 0;
  int32_t Operand = 0;
  int64_t NumericValue = 0;  // the Value column read as an integer
  std::string Value;         // the Value column read as text
  int32_t RelationSibling = 0;
  int32_t RelationChild = 0;
  bool Folders = false;
  CDBCriteria* Parent = nullptr;
  std::unique_ptr<CDBCriteria> FirstChild;
  std::unique_ptr<CDBCriteria> NextSibling;
};
