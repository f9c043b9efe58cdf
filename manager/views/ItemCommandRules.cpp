/*
 * Turns a selection into the enabled and checked state of each command, reading only the rows
 * passed in. Most rules ask for a row count, for a condition on every row, or both. A condition on
 * every row also holds for an empty selection, so each rule decides separately whether nothing
 * selected should enable its command.
 */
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
  // With nothing selected there are no folders, so the command is enabled but unchecked. Ratings 8
  // and 8 check entry 8, while 8 and 7 check none.
  state.enabled = selection.Folders() == 0;
  state.checked = state.enabled && !selection.rows.empty() &&
                  std::all_of(selection.rows.begin(), selection.rows.end(),
                              [value](const CSelectedItem& row) { return row.rating == value; });
  return state;
}

CCommandState MpaaRule(int level, const CItemSelection& selection) {
  CCommandState state;
  state.enabled = true;
  // Folder rows count here as well. The test for empty is needed because all_of is true without
  // rows, which would check every level at once.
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

namespace {

// True for an empty selection; rules that need a row test for that themselves.
template <class Predicate>
bool All(const CItemSelection& selection, Predicate predicate) {
  return std::all_of(selection.rows.begin(), selection.rows.end(), predicate);
}

CCommandState Enabled(bool enabled) {
  CCommandState state;
  state.enabled = enabled;
  return state;
}

bool IsFile(const CSelectedItem& row) { return !row.folder; }

}  // namespace

CCommandState PlayLocallyRule(const CItemSelection& selection) {
  // The size test comes first, so rows[0] is read only when it exists.
  return Enabled(selection.rows.size() == 1 && IsFile(selection.rows[0]) && selection.rows[0].type != 50 &&
                 selection.rows[0].type != 60);
}

CCommandState PlayToDeviceRule(const CItemSelection& selection) {
  return Enabled(selection.rows.size() == 1 && IsFile(selection.rows[0]));
}

CCommandState AddToDeviceQueueRule(int renderers, const CItemSelection& selection) {
  return Enabled(renderers > 0 && !selection.rows.empty() && All(selection, IsFile));
}

CCommandState FileInformationRule(const CItemSelection& selection) {
  return Enabled(selection.rows.size() == 1 && IsFile(selection.rows[0]) && selection.rows[0].subtype == 0);
}

// Nothing selected: nothing to convert (the command would do nothing).
CCommandState TranscodeRule(const CItemSelection& selection) {
  // Reuses the Reset Play Count rule, so a change to the types refused there also changes this
  // command.
  return Enabled(!selection.rows.empty() && ResetPlayCountRule(selection).enabled);
}

CCommandState BurnedInSubtitlesRule(bool enable, const CItemSelection& selection) {
  CCommandState state = Enabled(All(selection, IsFile));
  // A folder row leaves the command disabled and unchecked, whichever way `enable` points.
  if (!state.enabled) return state;
  // An empty selection passes the folder test above and is disabled only here, yet the off entry
  // still gets its check mark below. With values 0 and -1 neither entry is checked.
  state.enabled = !selection.rows.empty();
  if (enable)
    state.checked = !selection.rows.empty() && All(selection, [](const CSelectedItem& row) { return row.subtitle >= 0; });
  else
    state.checked = All(selection, [](const CSelectedItem& row) { return row.subtitle < 0; });
  return state;
}

// Stays enabled without a selection, unlike SelectedFileRowsRule.
CCommandState FileRowsRule(const CItemSelection& selection) { return Enabled(All(selection, IsFile)); }

CCommandState SelectedFileRowsRule(const CItemSelection& selection) {
  return Enabled(!selection.rows.empty() && All(selection, IsFile));
}

CCommandState OnlineThumbnailRule(const CItemSelection& selection) {
  // One row of another type disables the command for the whole selection; an empty selection
  // leaves it enabled.
  return Enabled(All(selection, [](const CSelectedItem& row) { return IsFile(row) && (row.type == 10 || row.type == 11); }));
}

CCommandState OnlineMetadataRule(const CItemSelection& selection) {
  return Enabled(All(selection, [](const CSelectedItem& row) { return IsFile(row) && row.type == 11; }));
}

// A rename needs exactly one file.
CCommandState RenameRule(const CItemSelection& selection) {
  return Enabled(selection.rows.size() == 1 && IsFile(selection.rows[0]));
}
