#pragma once
// The rows of the dynamic file list editor as plain values, and their
// translation to and from the rule tree of a dynamic folder: a "(" ... ")"
// group holds the sub-rules of the rule on the row before the "(". What Build
// makes is what the library stores and reads back, and Rows of it gives the
// same rows again. Qt-free; any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDBCriteria;

struct SCriteriaRow {
  static constexpr int32_t kNone = 0;
  static constexpr int32_t kOpen = 100;
  static constexpr int32_t kClose = 101;

  int32_t field = kNone;     // criteria type, or kNone, kOpen, kClose
  int32_t operand = 0;       // operand code
  int64_t number = 0;        // value of a numeric operand (list data, microseconds)
  std::string text;          // value of a text operand (UTF-8)
  int32_t relation = 1;      // 1 And, 2 Or, to the next row
  bool filled = true;        // the value's edit is not empty
};

class CCriteriaRows {
public:
  using Rows = std::vector<SCriteriaRow>;
  using Rules = std::vector<std::unique_ptr<CDBCriteria>>;

  static constexpr int kMaxRows = 25;
  // Groups inside groups, at most: deeper ones are refused before storing.
  static constexpr int kMaxGroupDepth = 4;

  enum class EProblem {
    kNone,
    kIncomplete,  // a row without a field or without its value
    kUnbalanced,  // "(" first, ")" without its "(", or unequal counts
    kTooDeep,     // a group nested more than kMaxGroupDepth deep
    kNoOwner,     // a "(" that does not follow a rule, which it would belong to
  };

  // Whether the field's value comes from a list or the duration edit (always given).
  static bool HasListValue(int32_t field);
  static EProblem Validate(const Rows& rows);
  // The rule tree of valid `rows` for folder `folderId` (top-level rules appended to `rules`).
  static void Build(const Rows& rows, int64_t folderId, Rules& rules);
  // One row per stored rule, groups as "(" and ")" rows, at most kMaxRows
  // (a longer list is cut, logged).
  static Rows FromRules(const Rules& rules);
};
