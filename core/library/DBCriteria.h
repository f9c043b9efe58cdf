#pragma once
// One rule of a dynamic folder (a Criteria row) with its place in the rule
// tree: a rule owns its first child and its next sibling; Parent is a plain
// back pointer. Destroying a rule destroys its whole subtree and the sibling
// chain after it, without deep recursion along the chain.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CDBItemFile;
class CDBMetadata;

class CDBCriteria {
public:
  CDBCriteria() = default;
  ~CDBCriteria();
  CDBCriteria(const CDBCriteria&) = delete;
  CDBCriteria& operator=(const CDBCriteria&) = delete;

  // A deep copy of this rule with its children and the siblings after it;
  // the copy's Parent is `parent`.
  std::unique_ptr<CDBCriteria> Clone(CDBCriteria* parent = nullptr) const;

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

  // Tests this one rule (not its children or siblings) against `file` in
  // memory; `trace` is overwritten with the rule's condition text.
  bool MatchFile(const CDBItemFile& file, std::string& trace) const;
  // The value tests: each appends the operand's comparison text (as in the
  // SQL) to `trace` and returns the in-memory result.
  bool MatchNumber(int64_t number, std::string& trace) const;
  bool MatchNumber(int32_t number, std::string& trace) const;
  bool MatchText(std::string_view text, std::string& trace) const;
  bool MatchList(const std::vector<std::unique_ptr<CDBMetadata>>& list, std::string& trace) const;
  // An OLE date, compared as its date number: whole days times 10^12.
  bool MatchDate(double oleDate, std::string& trace) const;
};
