#pragma once
// The enable rules and check marks of the item list's commands, as plain
// functions of what is selected. Any thread.
#include <cstdint>
#include <vector>

#include "manager/shell/CommandTarget.h"

struct CSelectedItem {
  bool folder = false;
  int32_t type = 0;
  int32_t rating = 0;    // files only
  int32_t parental = 0;
};

struct CItemSelection {
  std::vector<CSelectedItem> rows;  // in display order
  int Folders() const;
  int Files() const;
};

// Properties: exactly one row. Delete: at least one row.
CCommandState PropertiesRule(const CItemSelection& selection);
CCommandState DeleteRule(const CItemSelection& selection);
// Ranking entry `value` (0..10): disabled by a folder row; checked when
// every selected file has that Rating.
CCommandState RankingRule(int value, const CItemSelection& selection);
// MPAA entry `level` (0..7): always enabled; checked when every selected row
// has that Parental level.
CCommandState MpaaRule(int level, const CItemSelection& selection);
// Reset Play Count: disabled by a folder row or an online URL or video
// stream file; enabled otherwise, also without a selection.
CCommandState ResetPlayCountRule(const CItemSelection& selection);
