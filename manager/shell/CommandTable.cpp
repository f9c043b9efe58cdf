// The command table of the main window: every command id, its owner and its
// enable rule, in id order.
#include <algorithm>

#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"

namespace {

using namespace vxm::cmd;
using O = ECommandOwner;
using R = EEnableRule;

// Makes the row of a single command by using the id as both ends, so that lookups treat it as a
// range of length one.
constexpr CCommandSpec One(int id, O owner, R rule) { return {id, id, owner, rule}; }

// A new command needs a row at the place its number gives it. In a row for a range, firstId is
// also the key under which the frame's handler and rule are found, so changing where a frame range
// starts means changing its registration too. Of the kDevicesView rows, kDeviceDeleteTranscoded
// alone uses the plain view rule, so it does not depend on which tab is in front.
// kAddCapturedStream is known but stays disabled, because its rule is kNever.
constexpr CCommandSpec kTable[] = {
    {kFirstRenderer, kRendererRangeEnd, O::kItemView, R::kViewRule},
    One(kPlayToDeviceDropDown, O::kFrame, R::kAlways),
    {kFirstLanguage, kLastLanguage, O::kFrame, R::kFrameRule},
    One(kAddDiskFolder, O::kTreeView, R::kViewRule),
    One(kAddFile, O::kTreeView, R::kViewRule),
    One(kRefresh, O::kFrame, R::kAlways),
    One(kShowDescriptions, O::kItemView, R::kViewRule),
    One(kToggleLogging, O::kFrame, R::kFrameRule),
    One(kDelete, O::kFocusedView, R::kViewRule),
    One(kAddPlaylist, O::kTreeView, R::kViewRule),
    One(kFileInformation, O::kItemView, R::kViewRule),
    One(kStartServer, O::kFrame, R::kFrameRule),
    One(kStopServer, O::kFrame, R::kFrameRule),
    One(kUpdateFolder, O::kTreeView, R::kViewRule),
    One(kOptions, O::kFrame, R::kAlways),
    One(kMaintenance, O::kFrame, R::kAlways),
    One(kFileExit, O::kFrame, R::kAlways),
    One(kRestore, O::kFrame, R::kAlways),
    One(kCheckForUpdates, O::kFrame, R::kFrameRule),
    One(kAddDynamicPlaylist, O::kTreeView, R::kViewRule),
    One(kHelp, O::kFrame, R::kAlways),
    One(kOnlineForum, O::kFrame, R::kFrameRule),
    One(kOnlineSupport, O::kFrame, R::kFrameRule),
    One(kWebSite, O::kFrame, R::kFrameRule),
    One(kSocialPage, O::kFrame, R::kFrameRule),
    One(kProperties, O::kFocusedView, R::kViewRule),
    One(kPlayLocally, O::kItemView, R::kViewRule),
    One(kAddDropDown, O::kFrame, R::kAlways),
    One(kPaneMyFolders, O::kFrame, R::kFrameRule),
    One(kPaneStatus, O::kFrame, R::kFrameRule),
    One(kPaneDevices, O::kFrame, R::kFrameRule),
    One(kServerPending, O::kFrame, R::kFrameRule),
    One(kEditMetadata, O::kFrame, R::kAlways),
    One(kTranscode, O::kFocusedView, R::kViewRule),
    One(kDeviceEdit, O::kDevicesView, R::kViewRuleInFront),
    One(kDeviceDelete, O::kDevicesView, R::kViewRuleInFront),
    One(kDeviceRefresh, O::kDevicesView, R::kViewRuleInFront),
    One(kDeviceDeleteAll, O::kDevicesView, R::kViewRuleInFront),
    {kFirstRanking, kLastRanking, O::kItemView, R::kViewRule},
    One(kResetPlayCount, O::kItemView, R::kViewRule),
    One(kClearTranscodingQueue, O::kItemView, R::kViewRule),
    One(kAddExternalPlaylist, O::kTreeView, R::kViewRule),
    One(kAppExit, O::kFrame, R::kAlways),
    One(kAddOnlineUrl, O::kTreeView, R::kViewRule),
    One(kAddCapturedStream, O::kTreeView, R::kNever),
    One(kPlayerStop, O::kRendererView, R::kViewRule),
    One(kPlayerPause, O::kRendererView, R::kViewRule),
    One(kPlayerResume, O::kRendererView, R::kViewRule),
    One(kAddToDeviceQueue, O::kFocusedView, R::kViewRule),
    One(kShuffleFolder, O::kTreeView, R::kViewRule),
    One(kReloadMetadata, O::kItemView, R::kViewRule),
    One(kReloadSubtitles, O::kItemView, R::kViewRule),
    One(kResetAllPlayCounts, O::kFrame, R::kAlways),
    One(kEnableBurnedInSubtitles, O::kItemView, R::kViewRule),
    One(kDisableBurnedInSubtitles, O::kItemView, R::kViewRule),
    One(kDeviceDeleteTranscoded, O::kDevicesView, R::kViewRule),
    One(kReloadOnlineThumbnail, O::kItemView, R::kViewRule),
    One(kPlayerMute, O::kRendererView, R::kViewRule),
    One(kPlayerUnmute, O::kRendererView, R::kViewRule),
    One(kPaneRemotePlayer, O::kFrame, R::kFrameRule),
    One(kPlaylistRemove, O::kPlaylistView, R::kViewRule),
    One(kPlaylistClear, O::kPlaylistView, R::kViewRule),
    One(kPlaylistMoveUp, O::kPlaylistView, R::kViewRule),
    One(kPlaylistMoveDown, O::kPlaylistView, R::kViewRule),
    One(kPlaylistShuffle, O::kPlaylistView, R::kViewRule),
    One(kPlayerPlay, O::kRendererView, R::kViewRule),
    One(kPlayerNext, O::kRendererView, R::kViewRule),
    One(kPlayerPrevious, O::kRendererView, R::kViewRule),
    One(kPlayerStopAll, O::kRendererView, R::kViewRule),
    One(kOpenContainingFolder, O::kItemView, R::kViewRule),
    One(kVideoTutorials, O::kFrame, R::kFrameRule),
    One(kPlayerRefresh, O::kRendererView, R::kAlways),
    One(kRemoveOrphans, O::kFrame, R::kAlways),
    One(kLoopPlayback, O::kFrame, R::kFrameRule),
    One(kReloadOnlineMetadata, O::kItemView, R::kViewRule),
    One(kBack, O::kTreeView, R::kViewRule),
    One(kUp, O::kTreeView, R::kViewRule),
    One(kMoveToDiskFolder, O::kItemView, R::kViewRule),
    One(kReloadThumbnail, O::kItemView, R::kViewRule),
    One(kCopyToDiskFolder, O::kItemView, R::kViewRule),
    One(kUpdateAllDiskFolders, O::kFrame, R::kAlways),
    One(kPrepareFiles, O::kFrame, R::kAlways),
    One(kAddPredefinedPlaylist, O::kTreeView, R::kViewRule),
    {kNoParentalRating, kLastParentalRating, O::kItemView, R::kViewRule},
    One(kRenameOnDisk, O::kItemView, R::kViewRule),
    One(kAbout, O::kFrame, R::kAlways),
};

// Compares each row with the one before it. The row 210 to 240 followed by 241 passes; if the
// range ended at 241, the test 241 <= 241 would fail. Equal ids fail in the same way, so no id can
// belong to two rows. Gaps between rows are allowed.
constexpr bool InIdOrder() {
  for (size_t i = 1; i < std::size(kTable); ++i)
    if (kTable[i].firstId <= kTable[i - 1].lastId || kTable[i].lastId < kTable[i].firstId) return false;
  return true;
}
// Checked while compiling, because the binary search in Spec would silently miss commands in an
// unsorted table.
static_assert(InIdOrder(), "the command table is kept in id order without overlaps");

}  // namespace

// The span refers to the static table itself, so it stays valid for the whole run and copies
// nothing.
std::span<const CCommandSpec> CCommandRegistry::Table() { return kTable; }

// Finds the first row that starts after `id` and steps back one, which gives the only row that can
// contain it. For 215 the search stops at the row of 241 and the step back reaches 210 to 240, a
// match. For 32774 it steps back to the single row of 32773, which ends too early, so the result
// is null.
const CCommandSpec* CCommandRegistry::Spec(int id) {
  // The search compares first ids only, which is enough because rows do not overlap.
  // std::upper_bound passes the searched value first and the row second.
  const auto found = std::upper_bound(std::begin(kTable), std::end(kTable), id,
                                      [](int value, const CCommandSpec& spec) { return value < spec.firstId; });
  // An id below the first row has no row before it, so stepping back would leave the array.
  if (found == std::begin(kTable)) return nullptr;
  // Also right when the search runs to the end: the last row is then the candidate.
  const CCommandSpec& spec = *std::prev(found);
  // The upper end is tested here because the search ignores it; this is what rejects ids in a gap
  // or above the last row. The pointer leads into the static table, so callers may keep it and
  // must not delete it.
  return id <= spec.lastId ? &spec : nullptr;
}
