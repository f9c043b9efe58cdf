#pragma once
// The SortCriteria argument of Browse and Search: comma-separated property
// names, each with a leading '+' or '-', or "*". Any well-formed list is
// accepted; properties outside a fixed table are ignored.
#include <string>
#include <string_view>
#include <vector>

class CSortCriteria {
public:
  struct SKey {
    std::string property;  // as the table spells it
    bool ascending = true;
  };
  // True for an empty text, "*" or a well-formed list; `keys` gets the known
  // properties in order. False for text that is not a sort list.
  static bool Parse(std::string_view text, std::vector<SKey>& keys);
};
