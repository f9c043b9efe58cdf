/*
 * Holds the manager's menus as constant arrays and answers questions about them: which entries a
 * menu has, what a command is called and which key triggers it. The small helpers fill in only the
 * fields their kind of entry uses, so a table reads like the menu it describes, with nesting
 * expressed by paired Begin and End. Callers receive spans over these arrays; no menu widget is
 * made here. Texts stay in English in the tables and are translated each time they are asked for.
 */
#include "manager/shell/MenuTable.h"

#include <QCoreApplication>

#include "manager/shell/CommandIds.h"

namespace {

using namespace vxm::cmd;
using E = EMenuEntry;

// Its id is 0, so code that matches on ids has to look at the kind as well. Each Begin needs its
// own End, or the entries after it would fall into the wrong popup.
constexpr CMenuEntry Begin(const char* text) { return {E::kBegin, 0, text}; }
// Closes whichever popup was opened last, so it needs neither id nor text. In the File menu the
// End after kUp closes "Go", while the one after kFileExit closes "File" itself.
constexpr CMenuEntry End() { return {E::kEnd, 0, nullptr}; }
// The text doubles as the lookup key of the translation, so rewording a label here detaches it
// from its translations until those are updated too.
constexpr CMenuEntry Item(int id, const char* text) { return {E::kCommand, id, text}; }
constexpr CMenuEntry Separator() { return {E::kSeparator, 0, nullptr}; }
// Carries the same fields as a command; the kind alone keeps MenuText from returning a
// placeholder's text.
constexpr CMenuEntry Placeholder(int id, const char* text) { return {E::kPlaceholder, id, text}; }
// Has no text in the table, and MenuText passes over it: kPlayerPlay and kPlayerPause give an
// empty string there, although the playlist's context menu has texts for both.
constexpr CMenuEntry Control(int id) { return {E::kControl, id, nullptr}; }

// A macro, because one constexpr array cannot be spliced into the initializer of another. The menu
// bar, the item list's context menu and the Add drop-down share it, so an entry added here appears
// in all three. It ends without a comma; whoever uses it in a longer list writes that.
#define VXM_ADD_ITEMS                                                                                   \
  Item(kAddDiskFolder, "&Disk Folder"), Item(kAddPlaylist, "&Playlist"),                                \
      Item(kAddDynamicPlaylist, "D&ynamic Playlist"), Item(kAddExternalPlaylist, "&External Playlist"), \
      Item(kAddFile, "&File"), Item(kAddOnlineUrl, "&Online URL"),                                      \
      Item(kAddPredefinedPlaylist, "P&redefined Playlist")

// Order matters beyond appearance, since MenuText returns the first match: kAddToDeviceQueue
// stands under Actions as "Add To Device &Queue" and under Remote Player as "Add To &Playlist", so
// the former is its menu text. Ranking ids are computed, kFirstRanking meaning no ranking and
// kFirstRanking + 7 meaning "7 / 10", so that run of ids must stay free of other commands.
constexpr CMenuEntry kMenuBar[] = {
    Begin("&File"),
    Begin("&Add"), VXM_ADD_ITEMS, End(),
    Begin("&Go"), Item(kBack, "&Back"), Item(kUp, "&Up"), End(),
    Separator(),
    Item(kRefresh, "&Refresh"),
    Separator(),
    Item(kFileExit, "E&xit"),
    End(),

    Begin("&View"),
    Item(kPaneMyFolders, "&My Folders"),
    Item(kPaneStatus, "&Status"),
    Item(kPaneDevices, "&Devices"),
    Item(kPaneRemotePlayer, "&Remote Player"),
    Separator(),
    Item(kShowDescriptions, "Show D&escriptions"),
    Separator(),
    Begin("&Language"), Placeholder(kLanguagePlaceholder, "Language"), End(),
    End(),

    Begin("&Actions"),
    Item(kProperties, "&Properties..."),
    Item(kDelete, "&Delete..."),
    Separator(),
    Item(kUpdateFolder, "&Update Folder..."),
    Item(kShuffleFolder, "S&huffle Folder"),
    Separator(),
    Begin("Ran&king"),
    Item(kFirstRanking, "&No Ranking"), Item(kFirstRanking + 1, "&1 / 10"), Item(kFirstRanking + 2, "&2 / 10"),
    Item(kFirstRanking + 3, "&3 / 10"), Item(kFirstRanking + 4, "&4 / 10"), Item(kFirstRanking + 5, "&5 / 10"),
    Item(kFirstRanking + 6, "&6 / 10"), Item(kFirstRanking + 7, "&7 / 10"), Item(kFirstRanking + 8, "&8 / 10"),
    Item(kFirstRanking + 9, "&9 / 10"), Item(kLastRanking, "1&0 / 10"),
    End(),
    Begin("&MPAA Rating"), Item(kNoParentalRating, "&No Rating"), Placeholder(kParentalPlaceholder, "MPAA Rating"),
    End(),
    Item(kResetPlayCount, "Reset Play &Count"),
    Separator(),
    Item(kPlayLocally, "Play &Locally"),
    Begin("Play &To Device"), Placeholder(kPlayToDevicePlaceholder, "Play To Device"), End(),
    Item(kAddToDeviceQueue, "Add To Device &Queue"),
    Separator(),
    Item(kFileInformation, "File &Information..."),
    Item(kTranscode, "&Transcode..."),
    Item(kClearTranscodingQueue, "Clear Transcoding Q&ueue"),
    Begin("&Subtitles"),
    Item(kEnableBurnedInSubtitles, "&Enable Burned-in Subtitles"),
    Item(kDisableBurnedInSubtitles, "&Disable Burned-in Subtitles"),
    End(),
    Begin("&Reload"),
    Item(kReloadThumbnail, "&Thumbnail"), Item(kReloadMetadata, "&Metadata"), Item(kReloadSubtitles, "&Subtitles"),
    Item(kReloadOnlineThumbnail, "Online T&humbnail"), Item(kReloadOnlineMetadata, "&Online Metadata"),
    End(),
    Separator(),
    Item(kOpenContainingFolder, "&Open Containing Folder"),
    Item(kMoveToDiskFolder, "Mo&ve To Disk Folder..."),
    Item(kCopyToDiskFolder, "C&opy To Disk Folder..."),
    Item(kRenameOnDisk, "Re&name On Disk..."),
    End(),

    Begin("&Devices"),
    Item(kDeviceEdit, "&Edit..."),
    Item(kDeviceDelete, "&Delete"),
    Item(kDeviceDeleteAll, "Delete &All"),
    Separator(),
    Item(kDeviceRefresh, "&Refresh"),
    Separator(),
    Item(kDeviceDeleteTranscoded, "Delete &Transcoded Files"),
    End(),

    Begin("&Remote Player"),
    Control(kPlayerPlay),
    Control(kPlayerPause),
    Item(kPlayerPrevious, "Pre&vious File"),
    Item(kPlayerNext, "&Next File"),
    Item(kPlayerStopAll, "Stop &All Playback"),
    Control(kPlayerMute),
    Separator(),
    Item(kLoopPlayback, "&Loop Playback"),
    Separator(),
    Item(kAddToDeviceQueue, "Add To &Playlist"),
    Item(kPlaylistRemove, "&Remove From Playlist"),
    Item(kPlaylistClear, "&Clear Playlist"),
    Item(kPlaylistMoveUp, "Move &Up"),
    Item(kPlaylistMoveDown, "Move &Down"),
    Item(kPlaylistShuffle, "&Shuffle"),
    Separator(),
    Item(kPlayerRefresh, "Re&fresh"),
    End(),

    Begin("&Tools"),
    Item(kStartServer, "&Start Server"),
    Item(kStopServer, "S&top Server"),
    Separator(),
    Item(kToggleLogging, "Enable &Logging"),
    Separator(),
    Item(kPrepareFiles, "&Prepare Files for Device..."),
    Item(kEditMetadata, "Edit &Metadata..."),
    Separator(),
    Item(kUpdateAllDiskFolders, "&Update All Disk Folders"),
    Item(kRemoveOrphans, "Remove &Orphan Files and Folders"),
    Item(kResetAllPlayCounts, "&Reset All Play Counts"),
    Item(kMaintenance, "M&aintenance"),
    Separator(),
    Item(kOptions, "&Options..."),
    End(),

    Begin("&Help"),
    Item(kHelp, "&Help"),
    Item(kVideoTutorials, "&Video Tutorials"),
    Separator(),
    Item(kOnlineForum, "Online &Forum"),
    Item(kOnlineSupport, "Online &Support"),
    Item(kWebSite, "&WWW Site"),
    Item(kSocialPage, "F&acebook"),
    Separator(),
    Item(kCheckForUpdates, "&Check for updates"),
    Separator(),
    Item(kAbout, "&About Vexmira Media..."),
    End(),
};

// MenuText searches this table after the menu bar, which makes it the source of the texts of
// kRestore and kAppExit, absent from the bar. Exit is kAppExit here, a separate command from the
// File menu's kFileExit.
constexpr CMenuEntry kTrayMenu[] = {
    Item(kStartServer, "&Start Server"), Item(kStopServer, "S&top Server"), Separator(),
    Item(kRestore, "&Restore Vexmira Media"), Separator(), Item(kAppExit, "E&xit"),
};

// Bare items without Begin and End, as the drop-down is itself the popup.
constexpr CMenuEntry kAddMenu[] = {VXM_ADD_ITEMS};

// The devices view's context menu.
constexpr CMenuEntry kDevicesContextMenu[] = {
    Item(kDeviceEdit, "&Edit..."),
    Item(kDeviceDelete, "&Delete"),
    Item(kDeviceDeleteAll, "Delete &All"),
    Separator(),
    Item(kDeviceRefresh, "&Refresh"),
    Separator(),
    Item(kDeviceDeleteTranscoded, "Delete &Transcoded Files"),
};

// The renderer playlist's context menu.
constexpr CMenuEntry kPlaylistContextMenu[] = {
    Item(kPlaylistRemove, "&Remove From Playlist"),
    Separator(),
    Item(kPlaylistClear, "&Clear Playlist"),
    Separator(),
    Item(kPlayerPlay, "&Start Playback"),
    Item(kPlayerPause, "&Pause Playback"),
    Separator(),
    Item(kPlayerStopAll, "Stop &All Playback"),
    Separator(),
    Item(kPlayerPrevious, "Pre&vious File"),
    Item(kPlayerNext, "&Next File"),
    Separator(),
    Item(kPlaylistMoveUp, "Move &Up"),
    Item(kPlaylistMoveDown, "Move &Down"),
    Item(kPlaylistShuffle, "&Shuffle"),
};

// The item list's context menu.
constexpr CMenuEntry kItemContextMenu[] = {
    Begin("&Add"), VXM_ADD_ITEMS, End(),
    Separator(),
    Item(kProperties, "&Properties..."),
    Begin("Ran&king"),
    Item(kFirstRanking, "&No Ranking"), Item(kFirstRanking + 1, "&1 / 10"), Item(kFirstRanking + 2, "&2 / 10"),
    Item(kFirstRanking + 3, "&3 / 10"), Item(kFirstRanking + 4, "&4 / 10"), Item(kFirstRanking + 5, "&5 / 10"),
    Item(kFirstRanking + 6, "&6 / 10"), Item(kFirstRanking + 7, "&7 / 10"), Item(kFirstRanking + 8, "&8 / 10"),
    Item(kFirstRanking + 9, "&9 / 10"), Item(kLastRanking, "1&0 / 10"),
    End(),
    Begin("&MPAA Rating"), Item(kNoParentalRating, "&No Rating"), Placeholder(kParentalPlaceholder, "MPAA Rating"),
    End(),
    Item(kResetPlayCount, "Reset Play &Count"),
    Item(kDelete, "&Delete..."),
    Separator(),
    Item(kPlayLocally, "Play &Locally"),
    Begin("Play &To Device"), Placeholder(kPlayToDevicePlaceholder, "Play To Device"), End(),
    Item(kAddToDeviceQueue, "Add To Device &Queue"),
    Separator(),
    Item(kFileInformation, "File &Information..."),
    Item(kTranscode, "&Transcode..."),
    Begin("&Subtitles"),
    Item(kEnableBurnedInSubtitles, "&Enable Burned-in Subtitles"),
    Item(kDisableBurnedInSubtitles, "&Disable Burned-in Subtitles"),
    End(),
    Begin("&Reload"),
    Item(kReloadThumbnail, "&Thumbnail"), Item(kReloadMetadata, "&Metadata"), Item(kReloadSubtitles, "&Subtitles"),
    Item(kReloadOnlineThumbnail, "Online T&humbnail"), Item(kReloadOnlineMetadata, "&Online Metadata"),
    End(),
    Separator(),
    Item(kOpenContainingFolder, "&Open Containing Folder"),
    Item(kMoveToDiskFolder, "Mo&ve To Disk Folder..."),
    Item(kCopyToDiskFolder, "C&opy To Disk Folder..."),
    Item(kRenameOnDisk, "Re&name On Disk..."),
    Separator(),
    Item(kRefresh, "&Refresh"),
};

// Uses the same placeholder id as the "Play To Device" popups of the menu bar and the item list,
// so one replacement can serve all three places.
constexpr CMenuEntry kPlayToDeviceMenu[] = {Placeholder(kPlayToDevicePlaceholder, "Play To Device")};

#undef VXM_ADD_ITEMS

// A single key without modifiers, as a Qt::Key value alone names none.
struct CShortcut {
  int id;
  Qt::Key key;
};
// A command that stands in several menus, such as kDelete, is listed once; a second row with the
// same id would never be reached by the search in Shortcut.
constexpr CShortcut kShortcuts[] = {
    {kDelete, Qt::Key_Delete}, {kProperties, Qt::Key_F3}, {kHelp, Qt::Key_F1},
    {kAddDiskFolder, Qt::Key_F2}, {kRefresh, Qt::Key_F5},
};

}  // namespace

// The arrays have static storage and the texts are string literals, so a caller may keep a span,
// or an entry's text pointer, for the whole run.
std::span<const CMenuEntry> CMenuTable::MenuBar() { return kMenuBar; }
std::span<const CMenuEntry> CMenuTable::TrayMenu() { return kTrayMenu; }
std::span<const CMenuEntry> CMenuTable::AddDropDown() { return kAddMenu; }
std::span<const CMenuEntry> CMenuTable::PlayToDeviceDropDown() { return kPlayToDeviceMenu; }
std::span<const CMenuEntry> CMenuTable::ItemContextMenu() { return kItemContextMenu; }
std::span<const CMenuEntry> CMenuTable::DevicesContextMenu() { return kDevicesContextMenu; }
std::span<const CMenuEntry> CMenuTable::PlaylistContextMenu() { return kPlaylistContextMenu; }

// Separators, ends and controls have a null text and give an empty string. The lookup happens on
// every call, so a newly installed language takes effect the next time a text is fetched; without
// a translation Qt returns the English source. The '&' stays in the result.
QString CMenuTable::Text(const CMenuEntry& entry) {
  return entry.text ? QCoreApplication::translate(kContext, entry.text) : QString();
}

// Goes through the menu bar, then the tray menu; the drop-downs and context menus are not
// searched.
QString CMenuTable::MenuText(int id) {
  for (const auto table : {MenuBar(), TrayMenu()})
    for (const CMenuEntry& entry : table)
      if (entry.kind == EMenuEntry::kCommand && entry.id == id) return Text(entry);
  // Reached for an unknown id, and for one these two menus hold only as a control or a
  // placeholder.
  return QString();
}

// kRefresh gives F5, for example, while kBack has no row and gets an empty sequence, which means
// no shortcut to Qt.
QKeySequence CMenuTable::Shortcut(int id) {
  for (const CShortcut& shortcut : kShortcuts)
    if (shortcut.id == id) return QKeySequence(shortcut.key);
  return QKeySequence();
}
