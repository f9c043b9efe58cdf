#pragma once
// A parsed search expression as an SQL condition on the Files row in scope.
// Property names and operators map only through fixed tables; every value of
// the expression is a bound parameter (?5 upward). A property the library does
// not know has no value: its tests are false and "exists false" is true.
#include <cstdint>
#include <string>
#include <vector>

class CSearchCriteria;

class CSearchFilter {
public:
  static constexpr int kFirstParameter = 5;

  // A value to bind: Values()[i] is parameter kFirstParameter + i.
  struct SValue {
    bool number;
    int64_t integer;
    std::string text;
  };

  explicit CSearchFilter(const CSearchCriteria& tree);

  // The condition on "Files" columns, in parentheses.
  const std::string& Condition() const { return m_sql; }
  const std::vector<SValue>& Values() const { return m_values; }

private:
  std::string Node(const CSearchCriteria& node);
  std::string Test(const CSearchCriteria& test);
  std::string TextTest(const std::string& column, const CSearchCriteria& test);
  std::string NumberTest(const char* column, const CSearchCriteria& test);
  std::string DateTest(const char* column, const CSearchCriteria& test);
  std::string MetadataTest(const char* kinds, const CSearchCriteria& test);
  std::string AddText(std::string text);

  std::string m_sql;
  std::vector<SValue> m_values;
};
