#pragma once
// The SortCriteria argument of Browse and Search: comma-separated properties,
// each with a leading '+' or '-'. Properties come from a fixed table.
#include <string>
#include <string_view>
#include <vector>

class CSortCriteria {
public:
  struct SKey {
    std::string property;  // as the table spells it
    bool ascending = true;
  };
  // True for an empty text or a list of known properties; false otherwise.
  static bool Parse(std::string_view text, std::vector<SKey>& keys);
};
