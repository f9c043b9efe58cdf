#include "manager/views/ItemCommandRules.h"

#include <algorithm>

int CItemSelection::Folders() const {
  return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const CSelectedItem& row) { return row.folder; }));
}

int CItemSelection::Files() const { return static_cast<int>(rows.size()) - Folders(); }

CCommandState PropertiesRule(const CItemSelection& selection) {
  CCommandState state;
  state.enabled = selection.rows.size() == 1;
  return state;
}

CCommandState DeleteRule(const CItemSelection& selection) {
  CCommandState state;
  state.enabled = !selection.rows.empty();
  return state;
}

CCommandState RankingRule(int value, const CItemSelection& selection) {
  CCommandState state;
  state.enabled = selection.Folders() == 0;
  state.checked = state.enabled && !selection.rows.empty() &&
                  std::all_of(selection.rows.begin(), selection.rows.end(),
                              [value](const CSelectedItem& row) { return row.rating == value; });
  return state;
}

CCommandState MpaaRule(int level, const CItemSelection& selection) {
  CCommandState state;
  state.enabled = true;
  state.checked = !selection.rows.empty() &&
                  std::all_of(selection.rows.begin(), selection.rows.end(),
                              [level](const CSelectedItem& row) { return row.parental == level; });
  return state;
}

CCommandState ResetPlayCountRule(const CItemSelection& selection) {
  CCommandState state;
  state.enabled = std::none_of(selection.rows.begin(), selection.rows.end(), [](const CSelectedItem& row) {
    return row.folder || row.type == 50 || row.type == 60;
  });
  return state;
}
