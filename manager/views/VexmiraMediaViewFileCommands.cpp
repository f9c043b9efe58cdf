// The item list's commands on the files behind its rows that need no dialog
// of their own: playing a file here, showing its folder, burned-in
// subtitles, the conversion queue, online reloads and renaming on disk.
#include <QApplication>
#include <QFileInfo>

#include "core/db/DB.h"
#include "core/db/DBHelper.h"
#include "core/db/DBOnlineQueueItem.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFile.h"
#include "core/scan/ThreadWatchMutex.h"
#include "core/scan/WorkerThreads.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/FileRecord.h"
#include "manager/views/ItemCommandRules.h"
#include "manager/views/ItemDesktop.h"
#include "manager/views/ItemDialogs.h"
#include "manager/views/ItemReport.h"
#include "manager/views/VexmiraMediaView.h"

namespace {

using namespace vxm::cmd;
namespace P = vxm::prompt;

// The burned-in check marks read one value per selected file; larger
// selections show no check mark rather than read thousands on every update.
constexpr int kMaxSubtitleReads = 200;
// Written to the Status column when the last answer of the clear question is chosen.
constexpr int kCancelStatus = 6;
constexpr int kServerUpdateIndex = 7;  // the change event the server takes from us

}  // namespace

// The selected files from top to bottom, without folder rows, so the result can be empty although
// rows are selected. The pointers refer to the list's own records; whoever starts a worker copies
// what it needs first.
std::vector<CFileRecord*> CVexmiraMediaView::SelectedFiles() const {
  QModelIndexList rows = m_report->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<CFileRecord*> files;
  for (const QModelIndex& index : rows)
    if (CFileRecord* file = FileRow(index.row())) files.push_back(file);
  return files;
}

bool CVexmiraMediaView::OnUpdateFileCommand(int id, const CItemSelection& selection, CCommandState& state) const {
  switch (id) {
    case kPlayLocally: state = PlayLocallyRule(selection); return true;
    case kOpenContainingFolder: state = SelectedFileRowsRule(selection); return true;
    case kReloadOnlineThumbnail: state = OnlineThumbnailRule(selection); return true;
    case kReloadOnlineMetadata: state = OnlineMetadataRule(selection); return true;
    case kRenameOnDisk: state = RenameRule(selection); return true;
    case kClearTranscodingQueue: state.enabled = true; return true;
    case kEnableBurnedInSubtitles:
    case kDisableBurnedInSubtitles: {
      // A copy, because the subtitle values are filled in only for this rule and the caller's
      // selection is const.
      CItemSelection read = selection;
      CDB* db = CDB::GetDB(false);
      // The limit counts all selected rows, folders included: 200 rows are still read, 201 are
      // not.
      const bool readable = db && db->IsOpen() && static_cast<int>(read.rows.size()) <= kMaxSubtitleReads;
      const std::vector<CFileRecord*> files = SelectedFiles();
      size_t file = 0;
      for (CSelectedItem& row : read.rows) {
        // Pairs rows with files by position, which works because both lists are sorted by row. For
        // a folder, file A and file B, the folder is skipped, A takes files[0] and B takes
        // files[1].
        if (row.folder || file >= files.size()) continue;
        row.subtitle = readable ? db->GetFileSubtitleID(files[file++]->File().ID, 0) : 0;
      }
      state = BurnedInSubtitlesRule(id == kEnableBurnedInSubtitles, read);
      // Unread rows carry 0, which elsewhere counts as burned in, so the check mark the rule may
      // derive from it is removed.
      if (!readable) state.checked = false;
      return true;
    }
    default: return false;
  }
}

bool CVexmiraMediaView::OnFileCommand(int id) {
  const std::vector<CFileRecord*> files = SelectedFiles();
  switch (id) {
    case kPlayLocally: {
      // The rule is checked again because a double click reaches this through OnCommand without
      // the state from OnUpdateCommand.
      CCommandState state = PlayLocallyRule(Selection());
      if (state.enabled) m_desktop->OpenFile(QString::fromStdString(files.front()->File().Path));
      return true;
    }
    case kOpenContainingFolder:
      for (const CFileRecord* file : files) m_desktop->ShowContainingFolder(QString::fromStdString(file->File().Path));
      return true;
    case kEnableBurnedInSubtitles: OnSubtitlesBurnedIn(true); return true;
    case kDisableBurnedInSubtitles: OnSubtitlesBurnedIn(false); return true;
    case kClearTranscodingQueue: OnActionsClearTranscodingQueue(); return true;
    case kReloadOnlineThumbnail: OnReloadOnline(true); return true;
    case kReloadOnlineMetadata: OnReloadOnline(false); return true;
    case kRenameOnDisk: OnActionsRenameOnDisk(); return true;
    default: return false;
  }
}

// A negative value means off, zero or more means on. Only files in the opposite state are written,
// so enabling a file that has 3 keeps the 3. Disabling stores -1 and forgets it: enabling again
// gives 0. The refill is turned off, so the list is repopulated only if that was requested while
// the worker ran.
void CVexmiraMediaView::OnSubtitlesBurnedIn(bool enable) {
  std::vector<int64_t> ids;
  for (const CFileRecord* file : SelectedFiles()) ids.push_back(file->File().ID);
  RunBulk(
      [ids, enable] {
        CDB* db = CDB::GetDB(false);
        if (db && db->IsOpen()) {
          for (int64_t id : ids) {
            const int64_t value = db->GetFileSubtitleID(id, 0);
            if (enable && value < 0) db->SetFileSubtitle(id, 0);
            if (!enable && value >= 0) db->SetFileSubtitle(id, -1);
          }
        }
        // Closes the worker's connection even if it did not open, as WithWorkerDb does for the
        // other bulk writes.
        CDB::CloseDB(false);
      },
      nullptr, false);
}

void CVexmiraMediaView::OnActionsClearTranscodingQueue() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CPromptRequest request;
  request.parent = window();
  request.mainIcon = P::kIconWarning;
  request.allowCancel = true;
  request.commonButtons = P::kButtonCancel;
  request.mainInstruction = CMsg(591);
  request.content = CMsg(797);
  request.links = {{101, CMsg(795)}, {102, CMsg(815)}, {103, CMsg(814)}, {104, CMsg(796)}};
  request.defaultId = 101;
  // Cancel matches none of the ids below, so the queue stays as it is.
  const int answer = ThePrompt().Ask(request);
  CDBHelper* helper = CDBHelper::GetDB(false);
  if (helper && helper->IsOpen()) {
    if (answer == 101) helper->CancelTranscodings(2, false);
    if (answer == 102) helper->CancelTranscodings(2, true);
    if (answer == 103) helper->CancelTranscodings(1, false);
    if (answer == 104) {
      // There is no WHERE clause: the status of every row in the table is overwritten, whatever it
      // was before.
      CDBStatement st(helper->Handle(), "UPDATE Transcoding SET Status=?1");
      st.BindInt(1, kCancelStatus);
      st.Step();
    }
  }
  QApplication::restoreOverrideCursor();
}

void CVexmiraMediaView::OnReloadOnline(bool thumbnail) {
  // Complete copies of the needed fields, so the worker never reads the list's records.
  std::vector<CDBOnlineQueueItem> items;
  for (const CFileRecord* record : SelectedFiles()) {
    const CDBItemFile& file = record->File();
    CDBOnlineQueueItem item;
    item.FileID = file.ID;
    item.FileType = file.Type;
    // Type 11 is looked up in the movie source; every other type goes to the product artwork
    // source.
    item.OnlineSource = file.Type == 11 ? ONLINE_SOURCE_MOVIE_DB : ONLINE_SOURCE_PRODUCT_ARTWORK;
    item.FileTitle = file.Title;
    if (thumbnail) {
      // Only the first artist is used. The list may be empty, and front() on an empty vector is
      // undefined, hence the test.
      item.FileArtist = file.Artists.empty() ? std::string() : file.Artists.front()->Data;
      item.FileAlbum = file.AlbumName;
    }
    item.ProcessingType = thumbnail ? ONLINE_RELOAD_THUMBNAIL : ONLINE_RELOAD_METADATA;
    items.push_back(std::move(item));
  }
  if (m_report->selectionModel()->selectedRows().isEmpty()) {
    PopulateView();
    return;
  }
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  // Fetched here and copied into the worker. It stays empty without an application or its threads,
  // and calling an empty std::function would throw, so it is tested before use.
  const std::function<void()> wakeOnline =
      app && app->Threads() ? app->Threads()->Waker(CQueueWakers::kOnline) : std::function<void()>();
  RunBulk(
      [items, wakeOnline] {
        CDBHelper* helper = CDBHelper::GetDB(false);
        if (helper && helper->IsOpen())
          for (const CDBOnlineQueueItem& item : items) helper->AddItemToProcessed(item);
        // Closed before the two wake-ups, which come last so that a woken queue finds the new
        // items already added.
        CDBHelper::CloseDB(false);
        // Both programs' online queues sleep while empty: ours is woken, the server's told.
        if (wakeOnline) wakeOnline();
        CThreadWatchMutex::TriggerMutex(kServerUpdateIndex);
      },
      nullptr);
}

// Needs exactly one selected row, and it must be a file. For a path ending in a.b.mkv the dialog
// offers a.b, so the extension is not part of the edited text.
void CVexmiraMediaView::OnActionsRenameOnDisk() {
  const QModelIndexList rows = m_report->selectionModel()->selectedRows();
  if (rows.size() != 1) return;
  CFileRecord* record = FileRow(rows.front().row());
  if (!record) return;
  // The name up to its last dot, without the folder.
  QString name = QFileInfo(QString::fromStdString(record->File().Path)).completeBaseName();
  if (m_dialogs && m_dialogs->EditText(name, window())) CGUIFuncs::FileRename(record->File(), name, this);
  // Refills even if the dialog was cancelled or absent.
  PopulateView();
}
