/*
 * Gives each command a fixed number that the picture list and the command table both refer to.
 * Where commands form a run, a first and a last constant mark its ends and the table covers it
 * with a single row. The table is sorted by these values, so changing one may mean moving its row.
 * An id without a row there is unknown to CCommandRegistry, which makes no action for it and
 * reports it as disabled.
 */
#pragma once
// The numeric ids of the manager's commands: the keys of the action registry,
// of the menus and toolbars, and of the command texts in the string table
// ("status-bar prompt\ntooltip").
namespace vxm::cmd {

// Renderer entries of "Play To Device": kFirstRenderer + position in the
// media controller's list; at most kRendererSlots of them.
inline constexpr int kNoRenderer = 209;
inline constexpr int kFirstRenderer = 210;
// The last renderer entry, at position 29, since 210 + 29 = 239.
inline constexpr int kLastRenderer = 239;
// Both ends count, so this is 239 - 210 + 1 = 30.
inline constexpr int kRendererSlots = kLastRenderer - kFirstRenderer + 1;
// The table's row ends here and not at kLastRenderer, so 240 counts as a known command although it
// is no renderer slot. The next id, 241, is already taken, so the range cannot grow upwards
// without renumbering.
inline constexpr int kRendererRangeEnd = 240;  // the item view accepts 210..240
inline constexpr int kPlayToDeviceDropDown = 241;

// These 256 ids share one table row. The frame's handler and rule are registered under this first
// id and are told the actual one.
inline constexpr int kFirstLanguage = 28416;
inline constexpr int kLastLanguage = 28671;

// Status-bar panes (pseudo-commands).
inline constexpr int kPaneFolderInfo = 105;
// Neither pane id has a row in the command table, so asking the registry for an action of one
// yields null.
inline constexpr int kPaneProduct = 106;

// Has no table row either, so it cannot be run through the registry.
inline constexpr int kQuickFilter = 740;

inline constexpr int kAddDiskFolder = 32771;
inline constexpr int kAddFile = 32772;
inline constexpr int kRefresh = 32773;
inline constexpr int kShowDescriptions = 32777;
inline constexpr int kToggleLogging = 32778;
inline constexpr int kDelete = 32779;
inline constexpr int kAddPlaylist = 32780;
inline constexpr int kFileInformation = 32781;
inline constexpr int kStartServer = 32784;
inline constexpr int kStopServer = 32785;
inline constexpr int kUpdateFolder = 32786;
inline constexpr int kOptions = 32787;
inline constexpr int kMaintenance = 32788;
inline constexpr int kFileExit = 32789;
inline constexpr int kRestore = 32791;
inline constexpr int kCheckForUpdates = 32792;
inline constexpr int kAddDynamicPlaylist = 32794;
inline constexpr int kHelp = 32796;
inline constexpr int kOnlineForum = 32797;
inline constexpr int kOnlineSupport = 32798;
inline constexpr int kWebSite = 32799;
inline constexpr int kSocialPage = 32800;
inline constexpr int kProperties = 32802;
inline constexpr int kPlayLocally = 32805;
inline constexpr int kPlayToDevicePlaceholder = 32806;
inline constexpr int kAddDropDown = 32807;
// Has a picture, the same as kStartServer's, but no table row, so the registry makes no action for
// it.
inline constexpr int kServerControl = 32808;
inline constexpr int kPaneMyFolders = 32809;
inline constexpr int kPaneStatus = 32810;
inline constexpr int kPaneDevices = 32811;
inline constexpr int kServerPending = 32812;
inline constexpr int kEditMetadata = 32817;
inline constexpr int kTranscode = 32818;
inline constexpr int kDeviceEdit = 32823;
inline constexpr int kDeviceDelete = 32824;
inline constexpr int kDeviceRefresh = 32825;
inline constexpr int kDeviceDeleteAll = 32827;
// Eleven ids up to kLastRanking, in one row that goes to the item view. The view receives the id
// unchanged, so the offset from this constant, 0 to 10, tells the entries apart.
inline constexpr int kFirstRanking = 32829;
inline constexpr int kLastRanking = 32839;
inline constexpr int kResetPlayCount = 32848;
inline constexpr int kClearTranscodingQueue = 32851;
inline constexpr int kAddExternalPlaylist = 32852;
inline constexpr int kAppExit = 32853;
inline constexpr int kAddOnlineUrl = 32860;
inline constexpr int kLanguagePlaceholder = 32861;
inline constexpr int kAddCapturedStream = 32862;
inline constexpr int kPlayerStop = 32863;
inline constexpr int kPlayerPause = 32864;
inline constexpr int kPlayerResume = 32865;
inline constexpr int kAddToDeviceQueue = 32867;
inline constexpr int kShuffleFolder = 32870;
inline constexpr int kReloadMetadata = 32873;
inline constexpr int kReloadSubtitles = 32874;
inline constexpr int kResetAllPlayCounts = 32876;
inline constexpr int kEnableBurnedInSubtitles = 32878;
inline constexpr int kDisableBurnedInSubtitles = 32879;
inline constexpr int kDeviceDeleteTranscoded = 32880;
inline constexpr int kReloadOnlineThumbnail = 32881;
inline constexpr int kPlayerMute = 32882;
inline constexpr int kPlayerUnmute = 32883;
inline constexpr int kPaneRemotePlayer = 32884;
inline constexpr int kPlaylistRemove = 32885;
inline constexpr int kPlaylistClear = 32886;
inline constexpr int kPlaylistMoveUp = 32888;
inline constexpr int kPlaylistMoveDown = 32889;
inline constexpr int kPlaylistShuffle = 32890;
inline constexpr int kPlayerPlay = 32891;
inline constexpr int kPlayerNext = 32892;
inline constexpr int kPlayerPrevious = 32893;
inline constexpr int kPlayerStopAll = 32894;
inline constexpr int kOpenContainingFolder = 32895;
inline constexpr int kVideoTutorials = 32897;
inline constexpr int kPlayerRefresh = 32898;
inline constexpr int kRemoveOrphans = 32900;
inline constexpr int kLoopPlayback = 32901;
inline constexpr int kReloadOnlineMetadata = 32902;
inline constexpr int kBack = 32905;
inline constexpr int kUp = 32907;
inline constexpr int kMoveToDiskFolder = 32908;
inline constexpr int kReloadThumbnail = 32909;
inline constexpr int kCopyToDiskFolder = 32910;
inline constexpr int kUpdateAllDiskFolders = 32911;
inline constexpr int kPrepareFiles = 32912;
inline constexpr int kAddPredefinedPlaylist = 32913;
inline constexpr int kParentalPlaceholder = 32919;
// The table joins this id and the ratings after it into one row of eight, 32920 to 32927. It must
// therefore stay directly below kFirstParentalRating, while kParentalPlaceholder stays outside the
// row.
inline constexpr int kNoParentalRating = 32920;
inline constexpr int kFirstParentalRating = 32921;
inline constexpr int kLastParentalRating = 32927;
inline constexpr int kRenameOnDisk = 32934;
inline constexpr int kAbout = 57664;

}  // namespace vxm::cmd
