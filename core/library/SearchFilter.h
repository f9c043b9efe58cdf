#pragma once
// A parsed search expression as an SQL condition on the Files row in scope.
// Property names and operators map only through fixed tables; every value of
// the expression is a bound parameter (?5 upward). A property the library does
// not know has no value: its tests are false and "exists false" is true.
#include <cstdint>
#include <string>
#include <vector>

class CDBStatement;
class CSearchCriteria;

class CSearchFilter {
public:
  static constexpr int kFirstParameter = 5;

  explicit CSearchFilter(const CSearchCriteria& tree);

  // The condition on "Files" columns, in parentheses.
  const std::string& Condition() const { return m_sql; }
  // Binds the values to the statement (which must hold the condition).
  void Bind(CDBStatement& statement) const;

private:
  struct SValue {
    bool number;
    int64_t integer;
    std::string text;
  };

  std::string Node(const CSearchCriteria& node);
  std::string Test(const CSearchCriteria& test);
  std::string TextTest(const std::string& column, const CSearchCriteria& test);
  std::string NumberTest(const char* column, const CSearchCriteria& test);
  std::string MetadataTest(const char* kinds, const CSearchCriteria& test);
  std::string AddText(std::string text);

  std::string m_sql;
  std::vector<SValue> m_values;
};
