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
  int32_t subtype = 0;   // files: 0 an ordinary file
  int64_t subtitle = 0;  // files: the burned-in subtitle value (below 0: none burned in)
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

// The file, playback and processing commands.
// Play Locally: one file row, not an online URL or video stream.
CCommandState PlayLocallyRule(const CItemSelection& selection);
// Play To Device (a renderer entry): exactly one row, a file row.
CCommandState PlayToDeviceRule(const CItemSelection& selection);
// Add To Device Queue: `renderers` selected in the renderer list, and a
// selection of file rows only.
CCommandState AddToDeviceQueueRule(int renderers, const CItemSelection& selection);
// File Information: one file row of Subtype 0.
CCommandState FileInformationRule(const CItemSelection& selection);
// Transcode: as Reset Play Count, with at least one row selected.
CCommandState TranscodeRule(const CItemSelection& selection);
// Burned-in subtitles on (`enable`) or off: disabled by a folder row; the
// check mark when every file has a value of 0 or more (on) or below 0 (off;
// also with an empty selection); enabled with at least one row selected.
CCommandState BurnedInSubtitlesRule(bool enable, const CItemSelection& selection);
// Reload thumbnail, metadata and subtitles (with nothing selected they refill
// the list): disabled by a folder row.
CCommandState FileRowsRule(const CItemSelection& selection);
// Open containing folder, move and copy: file rows only, at least one.
CCommandState SelectedFileRowsRule(const CItemSelection& selection);
// Online thumbnail: music and video files only; online metadata: video files only.
CCommandState OnlineThumbnailRule(const CItemSelection& selection);
CCommandState OnlineMetadataRule(const CItemSelection& selection);
// Rename On Disk: exactly one file row selected.
CCommandState RenameRule(const CItemSelection& selection);
