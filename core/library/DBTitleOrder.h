#pragma once
// One page of a listing in the order "lower(SortTitle) COLLATE DBNaturalSort
// ASC" (ties in ID order, as SQLite's sorter leaves them when it reads the
// rows in ID order), chosen in memory from the (ID, SortTitle) rows of every
// match. Deep pages of large listings cost one pass over the keys instead of
// SQLite sorting offset + count whole rows.
#include <cstdint>
#include <vector>

class CDBStatement;

class CDBTitleOrder {
public:
  // Steps `keys` (columns: ID, SortTitle) to the end and returns the IDs of
  // matches [start, start + count) in order; count -1 means all from start.
  // False when stepping failed.
  static bool SelectPage(CDBStatement& keys, int64_t start, int64_t count, std::vector<int64_t>& ids);
};
