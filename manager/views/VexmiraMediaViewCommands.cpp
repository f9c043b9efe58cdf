// The item list's commands on its selected rows: properties, delete,
// ranking, parental rating (also over whole folder trees), play counts and
// the double click. Bulk writes run on a worker with its own connection.
#include <QApplication>
#include <QMetaObject>

#include <algorithm>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Profile.h"
#include "manager/shell/Prompt.h"
#include "manager/views/FileRecord.h"
#include "manager/views/FolderRecord.h"
#include "manager/views/ItemCommandRules.h"
#include "manager/views/ItemDialogs.h"
#include "manager/views/ItemParentalWalk.h"
#include "manager/views/ItemReport.h"
#include "manager/views/ItemTreeLink.h"
#include "manager/views/ReportSortProxy.h"
#include "manager/views/VexmiraMediaView.h"

namespace {

using namespace vxm::cmd;
namespace P = vxm::prompt;

// Answer ids are meaningful only inside one prompt. In the delete question they map to the flag
// sets in DeleteSwitches, while AskApplyParentalRecursively reuses the first two for a plain yes
// or no.
constexpr int kLinkA = 101;
constexpr int kLinkB = 102;
constexpr int kLinkC = 103;
constexpr int kLinkD = 104;
constexpr int kDiskFolderType = 32;
constexpr int kExternalPlaylistType = 33;
constexpr int kDynamicFolderType = 31;
// Tested only together with type 31, so a folder of another type with subtype 8 is not treated as
// generated.
constexpr int kGeneratedSubtype = 8;

QString Count(int value) { return QString::fromStdString(CDBFuncs::GetInt64Text(value)); }

// What a delete answer allows. The folders and files flags can be set together; fromPlaylist comes
// alone and takes files out of the selected list without deleting them from the database.
struct CDeleteChoice {
  bool folders = false;
  bool files = false;
  bool fromPlaylist = false;
};

// Picks one of three questions from the counts. With 2 folders and 3 files the middle branch
// offers folders only (2), folders and files (2 and 3) or files only (3). Removal from the
// playlist is offered only when no folder is selected. Link ids must keep the meaning
// DeleteSwitches gives them, whichever branch shows them.
CPromptRequest DeleteQuestion(QWidget* parent, int folders, int files) {
  CPromptRequest request;
  request.parent = parent;
  request.mainIcon = P::kIconShield;
  request.allowCancel = true;
  request.commonButtons = P::kButtonCancel;
  request.content = CMsg(727);
  if (files == 0) {
    request.mainInstruction = CMsg(587);
    request.links = {{kLinkA, CMsg(558)}, {kLinkB, CMsg(559)}, {kLinkC, CMsg(586)}};
    request.defaultId = kLinkA;
  } else if (folders > 0) {
    request.mainInstruction = CMsg(583);
    request.links = {{kLinkA, FormatMsg(580, {Count(folders)})},
                     {kLinkB, FormatMsg(581, {Count(folders), Count(files)})},
                     {kLinkC, FormatMsg(582, {Count(files)})}};
    request.defaultId = kLinkA;
  } else {
    request.mainInstruction = CMsg(590);
    request.links = {{kLinkC, FormatMsg(588, {Count(files)})}, {kLinkD, FormatMsg(589, {Count(files)})}};
    // With files alone the default is the mildest answer, which only removes them from the
    // playlist.
    request.defaultId = kLinkD;
  }
  return request;
}

// Turns the answer into flags. Cancel and unknown ids return false and leave choice untouched, so
// the caller must stop on false.
bool DeleteSwitches(int answer, CDeleteChoice& choice) {
  switch (answer) {
    case kLinkA: choice = {true, false, false}; return true;
    case kLinkB: choice = {true, true, false}; return true;
    case kLinkC: choice = {false, true, false}; return true;
    case kLinkD: choice = {false, false, true}; return true;
    default: return false;
  }
}

// The worker's connection, opened on first use and closed when the work ends.
template <class Work>
void WithWorkerDb(Work work) {
  // If the connection cannot be opened, work is skipped without a message, and the completion step
  // of RunBulk still runs. The reference handed to work must not outlive the call, since the
  // connection is closed right after it.
  CDB* db = CDB::GetDB(false);
  if (db && db->IsOpen()) work(*db);
  CDB::CloseDB(false);
}

}  // namespace

// Snapshot of the selected rows that the command rules judge. Rows are sorted because the
// selection model gives no guaranteed order. OnUpdateFileCommand relies on this order matching
// that of SelectedFiles. A row that is neither a file nor a folder is left out.
CItemSelection CVexmiraMediaView::Selection() const {
  CItemSelection selection;
  QModelIndexList rows = m_report->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& index : rows) {
    if (const CFileRecord* file = FileRow(index.row()))
      selection.rows.push_back({false, file->File().Type, file->File().Rating, file->File().Parental,
                                file->File().Subtype, 0});
    else if (const CFolderRecord* folder = FolderRow(index.row()))
      selection.rows.push_back({true, folder->Folder().Type, 0, folder->Folder().Parental});
  }
  return selection;
}

// Returns true when the id belongs to this view, whether or not the command is enabled. The file,
// play and disk groups are asked first, then the ids handled here. While a bulk write runs, each
// of them is disabled whatever its rule says.
bool CVexmiraMediaView::OnUpdateCommand(int id, CCommandState& state) {
  const bool busy = m_busy;
  // Answered before the selection is read and without regard to m_busy, since it only switches a
  // display option.
  if (id == kShowDescriptions) {
    state.enabled = true;
    state.checked = m_showDescriptions;
    return true;
  }
  const CItemSelection selection = Selection();
  if (OnUpdateFileCommand(id, selection, state) || OnUpdatePlayCommand(id, selection, state) ||
      OnUpdateDiskCommand(id, selection, state)) {
    if (busy) state.enabled = false;
    return true;
  }
  if (id == kProperties) state = PropertiesRule(selection);
  else if (id == kDelete) state = DeleteRule(selection);
  else if (id >= kFirstRanking && id <= kLastRanking) state = RankingRule(id - kFirstRanking, selection);
  else if (id >= kNoParentalRating && id <= kLastParentalRating) state = MpaaRule(id - kNoParentalRating, selection);
  else if (id == kResetPlayCount) state = ResetPlayCountRule(selection);
  else return false;
  if (busy) state.enabled = false;
  return true;
}

bool CVexmiraMediaView::OnCommand(int id) {
  if (id == kShowDescriptions) {
    SetShowDescriptions(!m_showDescriptions);
    return true;
  }
  // A command arriving during a bulk write is swallowed: OnUpdateCommand is used only to learn
  // whether the id is ours, and its state is thrown away. Returning false for our own ids would
  // tell the caller that they were not handled.
  if (m_busy) {
    CCommandState ignored;
    return OnUpdateCommand(id, ignored);
  }
  if (id == kProperties) OnActionsProperties();
  else if (id == kDelete) OnActionsDelete();
  else if (id >= kFirstRanking && id <= kLastRanking) OnActionsRanking(id - kFirstRanking);
  else if (id >= kNoParentalRating && id <= kLastParentalRating) OnActionsMpaaRating(id - kNoParentalRating);
  else if (id == kResetPlayCount) OnActionsResetPlayCount();
  else return OnFileCommand(id) || OnPlayCommand(id) || OnDiskCommand(id);
  return true;
}

// Runs work on m_bulk and then, back on this object's thread, done and the refill. The work
// function must not touch widgets or row records; callers give it copied ids and results held by
// shared_ptr. The done function may use the tree and the criteria queue, and may be empty.
void CVexmiraMediaView::RunBulk(std::function<void()> work, std::function<void()> done, bool refill) {
  // Assigning to a std::thread that is still joinable terminates the program, so an earlier worker
  // is joined first.
  if (m_bulk.joinable()) m_bulk.join();
  m_busy = true;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // The lambda is mutable so that done can be moved on into the queued call; captures of a const
  // lambda could only be copied.
  m_bulk = std::thread([this, work = std::move(work), done = std::move(done), refill]() mutable {
    work();
    // Queued, so the completion runs from the event loop of this object's thread and not on the
    // worker.
    QMetaObject::invokeMethod(
        this,
        [this, done = std::move(done), refill] {
          // The worker has finished its work by now and is only returning, so this join is short.
          if (m_bulk.joinable()) m_bulk.join();
          m_busy = false;
          QApplication::restoreOverrideCursor();
          // The flag is read and cleared before done and PopulateView run, so a request made
          // during either of them is not wiped out here.
          const bool queued = m_refillQueued;
          m_refillQueued = false;
          if (done) done();
          if (refill || queued) PopulateView();
          Q_EMIT BulkFinished();
        },
        Qt::QueuedConnection);
  });
}

// Folder rows are skipped; only file ids are gathered. They are copied before the worker starts
// because the records belong to the list.
void CVexmiraMediaView::OnActionsRanking(int value) {
  std::vector<int64_t> ids;
  for (const QModelIndex& index : m_report->selectionModel()->selectedRows())
    if (const CFileRecord* file = FileRow(index.row())) ids.push_back(file->File().ID);
  RunBulk(
      [ids, value] {
        WithWorkerDb([&](CDB& db) {
          CItemParentalWalk batch(db);
          batch.Begin();
          for (size_t i = 0; i < ids.size(); ++i) {
            db.SetFileRating(ids[i], value);
            db.RemoveFileFromFolders(ids[i], 0);
            // Splits a long selection into batches. The test first holds at i = kBatch - 1, after
            // exactly kBatch files. If the count is a multiple of kBatch, the last Begin and End
            // enclose nothing.
            if ((i + 1) % CItemParentalWalk::kBatch == 0) {
              batch.End();
              batch.Begin();
            }
          }
          batch.End();
        });
      },
      [this, ids] {
        // The files go to the criteria queue only after the worker has written the new ratings, so
        // they are not examined with the old ones.
        if (m_criteria)
          for (int64_t id : ids) m_criteria->AddItem(id, 0);
      });
}

// Works like OnActionsRanking, with the same batching, but hands nothing to the criteria queue
// afterwards.
void CVexmiraMediaView::OnActionsResetPlayCount() {
  std::vector<int64_t> ids;
  for (const QModelIndex& index : m_report->selectionModel()->selectedRows())
    if (const CFileRecord* file = FileRow(index.row())) ids.push_back(file->File().ID);
  RunBulk(
      [ids] {
        WithWorkerDb([&](CDB& db) {
          CItemParentalWalk batch(db);
          batch.Begin();
          for (size_t i = 0; i < ids.size(); ++i) {
            db.ResetPlayCount(ids[i]);
            if ((i + 1) % CItemParentalWalk::kBatch == 0) {
              batch.End();
              batch.Begin();
            }
          }
          batch.End();
        });
      },
      nullptr);
}

// True only for the first link. The second link and cancel both give false, which callers take as
// a wish to leave the folder's contents alone.
bool CVexmiraMediaView::AskApplyParentalRecursively() {
  CPromptRequest request;
  request.parent = window();
  request.mainIcon = P::kIconShield;
  request.allowCancel = true;
  request.mainInstruction = CMsg(603);
  request.links = {{kLinkA, CMsg(601)}, {kLinkB, CMsg(602)}};
  request.defaultId = kLinkA;
  return ThePrompt().Ask(request) == kLinkA;
}

void CVexmiraMediaView::OnActionsMpaaRating(int level) {
  // Plain ids instead of record pointers, so the rows stay valid through the question and on the
  // worker.
  struct CRow {
    bool folder;
    int64_t id;
  };
  std::vector<CRow> rows;
  QModelIndexList selected = m_report->selectionModel()->selectedRows();
  std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& index : selected) {
    if (const CFileRecord* file = FileRow(index.row())) rows.push_back({false, file->File().ID});
    else if (const CFolderRecord* folder = FolderRow(index.row())) rows.push_back({true, folder->Folder().ID});
  }
  // Asked once the rows are read: the list may refill while the question is open.
  const bool anyFolder = std::any_of(rows.begin(), rows.end(), [](const CRow& row) { return row.folder; });
  // Without a folder row no question is asked and the value has no effect, because only folder
  // rows read it. Declining does not cancel the command: the selected folders and files still get
  // the rating, but the folders' contents do not.
  const bool recursive = !anyFolder || AskApplyParentalRecursively();
  // Filled on the worker and read by the completion step, so both lambdas share ownership. A set
  // keeps a file that is selected and also lies in a selected folder from being handed on twice.
  auto files = std::make_shared<std::set<int64_t>>();
  auto folders = std::make_shared<std::vector<int64_t>>();
  RunBulk(
      [rows, level, recursive, files, folders] {
        WithWorkerDb([&](CDB& db) {
          CItemParentalWalk walk(db);
          walk.Begin();
          for (const CRow& row : rows) {
            if (!row.folder) {
              walk.SetFileParental(row.id, level);
              files->insert(row.id);
              continue;
            }
            if (recursive) walk.SetParentalRecursive(row.id, level, *files, *folders);
            db.SetFolderParental(row.id, level);
          }
          // Runs after all rows, so it also covers the files that the recursive walks gathered.
          for (int64_t id : *files) walk.SetFileParental(id, level);
          walk.End();
        });
      },
      [this, level, files, folders] {
        // The tree is touched only here, in the completion step, because its items belong to the
        // interface thread.
        for (int64_t id : *folders) m_tree->SetFolderParental(id, level);
        m_tree->RemoveEmptyGeneratedFolders();
        if (m_criteria)
          for (int64_t id : *files) m_criteria->AddItem(id, 0);
      });
}

// Rates the contents of one folder. Used after a folder dialog, where StoreFolderAfterDialog has
// already stored the folder itself. Takes the id and level by value, since the worker may outlive
// the folder object they came from.
void CVexmiraMediaView::ApplyParentalRecursively(int64_t folderId, int level) {
  auto files = std::make_shared<std::set<int64_t>>();
  auto folders = std::make_shared<std::vector<int64_t>>();
  RunBulk(
      [folderId, level, files, folders] {
        WithWorkerDb([&](CDB& db) {
          CItemParentalWalk walk(db);
          walk.SetParentalRecursive(folderId, level, *files, *folders);
          walk.Begin();
          for (int64_t id : *files)
            if (id > 0) walk.SetFileParental(id, level);
          walk.End();
        });
      },
      [this, level, files, folders] {
        for (int64_t id : *folders) m_tree->SetFolderParental(id, level);
        m_tree->RemoveEmptyGeneratedFolders();
        if (m_criteria)
          for (int64_t id : *files) m_criteria->AddItem(id, 0);
      });
}

void CVexmiraMediaView::OnActionsDelete() {
  QModelIndexList selected = m_report->selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  // Ids are copied before the question is shown, so the later steps do not depend on the rows
  // still being there.
  std::vector<int64_t> folderIds;
  std::vector<int64_t> fileIds;
  for (const QModelIndex& index : selected) {
    if (const CFolderRecord* folder = FolderRow(index.row())) folderIds.push_back(folder->Folder().ID);
    if (const CFileRecord* file = FileRow(index.row())) fileIds.push_back(file->File().ID);
  }
  CDeleteChoice choice;
  const int answer = ThePrompt().Ask(
      DeleteQuestion(window(), static_cast<int>(folderIds.size()), static_cast<int>(fileIds.size())));
  if (!DeleteSwitches(answer, choice)) return;
  // Folder entries are the tree's; it deletes them on this thread.
  for (int64_t id : folderIds) m_tree->DeleteFolder(id, choice.folders, choice.files, choice.files);
  // Zero means no playlist removal. The playlist answer is offered only without folder rows, so
  // the loop above has deleted nothing when this id is read.
  const int64_t playlist = choice.fromPlaylist ? m_tree->SelectedFolderId() : 0;
  RunBulk(
      [fileIds, choice, playlist] {
        // Happens when only folders are to be deleted, or when no real playlist is selected. No
        // connection is opened, but the completion step still tidies the tree.
        if (!choice.files && playlist <= 0) return;
        WithWorkerDb([&](CDB& db) {
          CItemParentalWalk batch(db);
          batch.Begin();
          for (size_t i = 0; i < fileIds.size(); ++i) {
            if (choice.files) db.DeleteFileFromDB(fileIds[i]);
            if (choice.fromPlaylist && playlist > 0) db.RemoveFileFromFolder(fileIds[i], playlist);
            if ((i + 1) % CItemParentalWalk::kBatch == 0) {
              batch.End();
              batch.Begin();
            }
          }
          batch.End();
        });
      },
      [this, folders = !folderIds.empty()] {
        m_tree->RemoveEmptyGeneratedFolders();
        if (folders) WakeFolderWatcher();
      });
}

// Needs exactly one selected row. The dialog edits the record in place, and its result says what
// has to be stored or refreshed.
void CVexmiraMediaView::OnActionsProperties() {
  const QModelIndexList selected = m_report->selectionModel()->selectedRows();
  if (selected.size() != 1 || !m_dialogs) return;
  const int row = selected.front().row();
  if (CFileRecord* record = FileRow(row)) {
    CDBItemFile& file = record->File();
    // Copied before the dialog changes file.Path, so that the new path can be compared with the
    // old one below.
    const std::string address = file.Path;
    const CItemDialogResult result = m_dialogs->EditFile(file, window());
    // Items of these two types are written here after the dialog. For other files nothing is
    // stored at this point; the result only asks for a tree cleanup or a reload.
    if (file.Type == 50 || file.Type == 60) {
      if (result.accepted && result.changed) {
        if (CDB* db = CDB::GetDB(false); db && db->IsOpen()) {
          db->UpdateFile(file);
          // An online item's address is edited in its dialog; the update keeps paths.
          if (file.Type == 50 && file.Path != address) db->SetFilePath(file.ID, file.Path);
        }
        PopulateView();
      }
      return;
    }
    if (result.checkGeneratedFolders) m_tree->RemoveEmptyGeneratedFolders();
    if (result.reloadList) PopulateView();
    return;
  }
  if (CFolderRecord* record = FolderRow(row)) {
    CDBItemFolder& folder = record->Folder();
    if (folder.Type == kDynamicFolderType && folder.Subtype == kGeneratedSubtype) return EditTreePlaylistOf(folder);
    const CItemDialogResult result = m_dialogs->EditFolder(folder, window());
    if (result.accepted) StoreFolderAfterDialog(folder, result);
  }
}

// A generated folder is edited through the tree playlist it belongs to.
void CVexmiraMediaView::EditTreePlaylistOf(const CDBItemFolder& generated) {
  const int64_t rootId = m_tree->MetadataTreeRootId(generated);
  CDB* db = CDB::GetDB(false);
  std::unique_ptr<CDBItemFolder> root;
  // Any failed lookup ends the command silently and no dialog opens. The loaded root belongs to
  // this function, so StoreFolderAfterDialog may refer to it only until it returns.
  if (rootId <= 0 || !db || !db->IsOpen() || !db->GetItemFolder(rootId, root, true, nullptr) || !root) return;
  const CItemDialogResult result = m_dialogs->EditFolder(*root, window());
  if (result.accepted) StoreFolderAfterDialog(*root, result);
}

// Stores the folder first, then starts or offers the disk walk, and only then asks about the
// rating. The steps follow the flags of the dialog's result, not a comparison of old and new
// values.
void CVexmiraMediaView::StoreFolderAfterDialog(CDBItemFolder& folder, const CItemDialogResult& result) {
  const bool disk = folder.Type == kDiskFolderType;
  if (result.changed) {
    if (CDB* db = CDB::GetDB(false); db && db->IsOpen()) db->UpdateFolder(folder);
    m_tree->UpdateFolderItem(folder);
  }
  // An added folder on disk is walked at once; changed extensions are offered a walk.
  if (disk && result.pathChanged) StartDiskFolderUpdate(folder);
  else if (disk && result.extensionsChanged) OfferDiskFolderUpdate(folder);
  // A playlist file read with another code page is read again.
  if (folder.Type == kExternalPlaylistType && result.codePageChanged) StartDiskFolderUpdate(folder);
  // Copied because the question below runs while the list may refill, and folder can be a
  // reference into one of its rows.
  const int64_t id = folder.ID;
  const int level = folder.Parental;
  // The question comes up only if the rating itself changed. Declining it falls through to the
  // plain refill, and the folder keeps its new rating without its contents.
  if (result.changed && result.parentalChanged && AskApplyParentalRecursively())
    ApplyParentalRecursively(id, level);
  else if (result.changed)
    PopulateView();
  if (disk) WakeFolderWatcher();
}

void CVexmiraMediaView::OnReportDblClick(int row) {
  if (const CFolderRecord* folder = FolderRow(row)) {
    // Entries with an id of zero or below have no tree folder to select, so the double click ends
    // without effect.
    if (folder->Folder().ID > 0) m_tree->SelectFolder(folder->Folder().ID);
    return;
  }
  const CFileRecord* file = FileRow(row);
  if (!file) return;
  if (file->File().Type == 50 || file->File().Type == 60) {
    // OnActionsProperties takes its row from the selection, not from an argument, so the clicked
    // row has to be selected first.
    SelectRow(row);
    OnActionsProperties();
    return;
  }
  // The other files follow "defaultDoubleClick" on the whole selection.
  const int choice = CProfile::GetInt(QStringLiteral("Settings"), QStringLiteral("defaultDoubleClick"), 0);
  // A setting of 1, 2 or 3 picks a command; 0 and unknown values give 0, which leads to the
  // properties below.
  const int command = choice == 1 ? kPlayLocally : choice == 2 ? kAddToDeviceQueue : choice == 3 ? kTranscode : 0;
  if (command) {
    // Going through OnCommand keeps the busy check, so a double click during a bulk write starts
    // nothing.
    OnCommand(command);
    return;
  }
  SelectRow(row);
  OnActionsProperties();
}
