/*
 * Keeps a folder tree widget in step with the database. InitialPopulate fills the model, selecting
 * a folder adds it to the history and has the item view show it, and small update methods patch
 * single entries. Changes queued in a table are announced by an UpdateFolders event, after which
 * ApplyFolderRows works them off in repeated passes. That work and DeleteFolders share m_busy: an
 * event that arrives during either sets m_updatePending, and FlushPendingUpdates takes it up once
 * the view is free.
 */
#include "manager/views/VexmiraMediaTreeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QProxyStyle>

#include <algorithm>
#include <map>

#include "core/db/DB.h"
#include "core/db/DBFolderToProcess.h"
#include "core/db/DBHelper.h"
#include "core/scan/WatchNotifier.h"
#include "core/scan/ThreadWatchFolders.h"
#include "kit/LogManager.h"
#include "manager/dialogs/FolderDialogs.h"
#include "manager/shell/LibraryWorkers.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/RegisteredMessages.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/FolderScanning.h"
#include "manager/views/ProgressWork.h"

namespace {

using namespace vxm::prompt;

constexpr int kLoadingData = 553;
constexpr int kWorkingText = 45021;
constexpr int kAutoExpandMs = 900;  // 12 ticks of the design's 75 ms drag timer

// Selects the work in ApplyFolderRow: add an entry, delete one, recount one, or ask for a single
// sweep of empty generated folders at the end.
enum ERowType { kRowCreated = 1, kRowRemoved = 2, kRowChanged = 3, kRowGenerated = 4 };

// The drop highlight shows the target; Qt's own drop frame would linger on
// the last valid target while the cursor is over a refused one.
class CNoDropFrameStyle : public QProxyStyle {
public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_IndicatorItemViewItemDrop) return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
};

void ShowError(QWidget* parent, const char* text) {
  ThePrompt().Ask(CPromptRequest::MessageBox(parent, QString::fromUtf8(text), kIconError, kButtonOk));
}

}  // namespace

CVexmiraMediaTreeView::CVexmiraMediaTreeView(QWidget* parent, const CFolderTreeServices& services)
    : QTreeView(parent),
      m_dialogs(services.dialogs),
      m_scanning(services.scanning),
      m_model(new CFolderTreeModel(this)) {
  LOG_VXMM(LOG_FINE, "Start");
  if (!m_dialogs) {
    m_ownDialogs = std::make_unique<CFolderDialogs>();
    m_dialogs = m_ownDialogs.get();
  }
  // m_ownScanning stays null if the caller supplied its own scanning, and SetWorkers tests exactly
  // that.
  if (!m_scanning) {
    m_ownScanning = std::make_unique<CFolderScanning>();
    m_scanning = m_ownScanning.get();
  }
  setObjectName(QStringLiteral("folderTree"));
  setHeaderHidden(true);
  // Lets Qt measure one row for all of them, which holds only while the rows really are equally
  // high.
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(16, 16));
  setModel(m_model);
  // Long titles scroll sideways instead of being cut.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  // Qt's drag and drop: drops land on items, with auto-scroll and auto-expansion.
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDragDropOverwriteMode(true);
  setDefaultDropAction(Qt::MoveAction);
  setAutoScroll(true);
  setAutoExpandDelay(kAutoExpandMs);
  auto* style = new CNoDropFrameStyle;
  // setStyle does not take ownership, so the view is made the parent that deletes the style.
  style->setParent(this);
  setStyle(style);
  // Has to follow setModel, which creates the selection model connected here.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { OnSelectionChanged(); });
  connect(this, &QTreeView::expanded, this, &CVexmiraMediaTreeView::OnExpanded);
  m_model->SetDropHandler([this](const CItemDragData& data, CFolderTreeItem& target, Qt::DropAction action) {
    return PerformDrop(data, target, action);
  });
  if (CVexmiraMediaApp* app = CVexmiraMediaApp::Instance()) app->TreeView = this;
  LOG_VXMM(LOG_FINE, "End");
}

CVexmiraMediaTreeView::~CVexmiraMediaTreeView() = default;

void CVexmiraMediaTreeView::SetWorkers(const CLibraryWorkers& workers) {
  if (!m_ownScanning) return;  // the caller's scanning stays
  CThreadWatchFolders* watchFolders = workers.watchFolders;
  // The callback keeps a copy of the watchFolders pointer, so that object must outlive this
  // scanning object. A null pointer makes the callback do nothing.
  m_ownScanning = std::make_unique<CFolderScanning>(
      SScanTargets{workers.files, workers.folders, workers.criteria, workers.watcher}, [watchFolders] {
        if (watchFolders) watchFolders->Wake();
      });
  // The assignment above destroyed the previous object, so the borrowed pointer must be renewed at
  // once.
  m_scanning = m_ownScanning.get();
}

bool CVexmiraMediaTreeView::InitialPopulate() {
  LOG_VXMM(LOG_FINE, "Start");
  QElapsedTimer clock;
  clock.start();
  const QString loading = CMsg(kLoadingData);
  if (SplashStatus) SplashStatus(loading);
  CDB* db = CDB::GetDB(false);
  std::unique_ptr<CDBItemFolder> root;
  // Tested in this order so that db is checked before it is used; a null root counts as a failure
  // even if the read reported success.
  if (!db || !db->IsOpen() || !db->GetRootFolder(root) || !root) {
    LOG_VXMM(LOG_SEVERE, "Failed to read the database!");
    ShowError(this, "Failed to read the database!");
    return false;
  }
  CDB::FolderTree tree;
  int total = 0;
  db->GetFolderTree(tree, total);
  // Set before Fill because the progress callback divides by it: 1,000 of 4,000 folders shows
  // 25.0%.
  m_total = total;
  m_inserted = 0;
  // Spares repainting for each inserted row. Every way out from here on must switch updates on
  // again, as the missing-root branch does.
  setUpdatesEnabled(false);
  m_model->Fill(std::move(root), tree, [this, &loading](int inserted) {
    m_inserted = inserted;
    // Every 1,000 folders is enough for a status line.
    if (SplashStatus && inserted % 1000 == 0)
      SplashStatus(QStringLiteral("%1: %2%").arg(loading).arg(100.0F * inserted / m_total, 0, 'f', 1));
  });
  CFolderTreeItem* top = m_model->Root();
  if (!top) {
    setUpdatesEnabled(true);
    LOG_VXMM(LOG_SEVERE, "Missing tree root item!");
    ShowError(this, "Missing tree root item!");
    return false;
  }
  m_model->Sort(top, CFolderTreeModel::ESort::kByTitle);
  const QModelIndex rootIndex = m_model->IndexOf(top);
  expand(rootIndex);
  setUpdatesEnabled(true);
  // Triggers OnSelectionChanged, which fills the item list and puts the root into the history.
  setCurrentIndex(rootIndex);
  const long elapsed = static_cast<long>(clock.elapsed());
  // A total below 1 prints 0 instead of dividing by it; 200 ms for 4,000 items prints 0.050.
  LOG_VXMM(LOG_FINE, "End: %ld ms, %d items (%0.03f ms per item)", elapsed, m_total,
           m_total < 1 ? 0.0 : static_cast<double>(elapsed) / m_total);
  return true;
}

CFolderTreeItem* CVexmiraMediaTreeView::AddFolderItem(std::unique_ptr<CDBItemFolder> folder, CFolderTreeItem* parent,
                                                      bool progress) {
  if (!folder) return nullptr;
  // Copied now because folder is empty after the move, and the failure message still needs the ID.
  const int64_t id = folder->ID;
  CFolderTreeItem* entry = m_model->Insert(std::move(folder), parent, parent && IsExpanded(parent));
  if (!entry) {
    LOG_VXMM(LOG_SEVERE, "Failed to add tree item %lld", static_cast<long long>(id));
    return nullptr;
  }
  // With progress set only the counter moves; otherwise the parent's counts are read again from
  // the database for the new child.
  if (progress) ++m_inserted;
  else RecountChildren(parent);
  return entry;
}

void CVexmiraMediaTreeView::RecountChildren(CFolderTreeItem* entry) {
  // The status bar and the item list's row read the shown record's counts.
  CDB* db = CDB::GetDB(false);
  // Accepts null, so callers can pass the result of FindItem straight in.
  if (!entry || !db || !db->IsOpen()) return;
  db->GetItemChildrenCount(*entry->Folder, nullptr);
  m_model->Changed(entry);
}

void CVexmiraMediaTreeView::ShowStoredFolder(int64_t folderId) {
  // A folder already in the tree is left alone, so repeated calls add no duplicate.
  if (folderId <= 0 || FindItem(folderId)) return;
  CDB* db = CDB::GetDB(false);
  std::unique_ptr<CDBItemFolder> folder;
  if (!db || !db->GetItemFolder(folderId, folder, false, nullptr) || !folder) return;
  // If the parent is not in the tree, the folder is dropped without a message.
  if (CFolderTreeItem* parent = FindItem(folder->ParentID)) AddFolderItem(std::move(folder), parent, false);
}

void CVexmiraMediaTreeView::UpdateFolderTitle(int64_t folderId, const QString& title) {
  CFolderTreeItem* entry = FindItem(folderId);
  if (!entry) return;
  // Changes only the record in memory, with both titles kept equal; nothing is written to the
  // database here.
  entry->Folder->Title = entry->Folder->SortTitle = title.toStdString();
  UpdateItemText(entry);
}

CFolderTreeItem* CVexmiraMediaTreeView::FindItem(int64_t folderId) const { return m_model->Find(folderId); }

// Unlike the lookup by ID, this one logs a miss, so it suits folders that are expected to be in
// the tree.
CFolderTreeItem* CVexmiraMediaTreeView::FindItem(const CDBItemFolder& folder) const {
  CFolderTreeItem* entry = m_model->Find(folder.ID);
  if (!entry) LOG_VXMM(LOG_SEVERE, "Tree item not found for ID: %lld", static_cast<long long>(folder.ID));
  return entry;
}

// An invalid index is an ordinary miss and is not logged; a valid index without an entry is.
CFolderTreeItem* CVexmiraMediaTreeView::FindItem(const QModelIndex& index) const {
  CFolderTreeItem* entry = m_model->EntryOf(index);
  if (!entry && index.isValid()) LOG_VXMM(LOG_SEVERE, "Tree item not found for row: %d", index.row());
  return entry;
}

CFolderTreeItem* CVexmiraMediaTreeView::GetSelectedEntry() const { return m_model->EntryOf(currentIndex()); }

// On false both outputs keep the values they had.
bool CVexmiraMediaTreeView::GetSelectedFolderCounts(int64_t& folders, int64_t& files) const {
  const CFolderTreeItem* entry = GetSelectedEntry();
  if (!entry) return false;
  folders = entry->Folder->ChildFolderCount;
  files = entry->Folder->ChildFileCount;
  return true;
}

bool CVexmiraMediaTreeView::IsExpanded(const CFolderTreeItem* entry) const {
  return entry && isExpanded(m_model->IndexOf(entry));
}

void CVexmiraMediaTreeView::OnExpanded(const QModelIndex& index) { SortOnExpansion(m_model->EntryOf(index)); }

// Sorts children lazily, on the first expansion only. The flag keeps later expansions from undoing
// an order made since, such as the one by label in UpdateItemText.
void CVexmiraMediaTreeView::SortOnExpansion(CFolderTreeItem* entry) {
  if (!entry || entry->ChildrenSorted) return;
  entry->ChildrenSorted = true;
  const bool byTitle = entry->Folder->SortAttribute == 19 || entry->Folder->Type == 32;
  m_model->Sort(entry, byTitle ? CFolderTreeModel::ESort::kByTitle : CFolderTreeModel::ESort::kByFolderOrder);
}

// With no entry selected the model gets ID 0 and the history stays as it is. Selecting A, B and A
// again leaves three history entries, as repeats are kept.
void CVexmiraMediaTreeView::OnSelectionChanged() {
  const CFolderTreeItem* entry = GetSelectedEntry();
  m_model->SetSelectedFolderID(entry ? entry->Folder->ID : 0);
  OnRefreshView();
  if (entry) m_history.push_back(entry->Folder->ID);
}

void CVexmiraMediaTreeView::OnRefreshView() {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  // A missing application, a missing item view and one that does not implement IItemView all end
  // up as null, which drops the refresh.
  auto* items = app ? dynamic_cast<IItemView*>(app->ItemView.data()) : nullptr;
  if (!items || !currentIndex().isValid()) return;
  if (!GetSelectedEntry()) {
    LOG_VXMM(LOG_SEVERE, "Tree item not found!");
    return;
  }
  // Passes the tree's own record, which the entry goes on owning.
  items->PopulateView(GetSelectedEntry()->Folder.get());
}

int64_t CVexmiraMediaTreeView::SelectedFolderId() const {
  const CFolderTreeItem* entry = GetSelectedEntry();
  return entry ? entry->Folder->ID : 0;
}

// Takes the caller's numbers as they are, where RecountChildren would query the database.
void CVexmiraMediaTreeView::SetFolderCounts(int64_t folderId, int32_t folders, int32_t files) {
  CFolderTreeItem* entry = FindItem(folderId);
  if (!entry) return;
  entry->Folder->ChildFolderCount = folders;
  entry->Folder->ChildFileCount = files;
  m_model->Changed(entry);
}

void CVexmiraMediaTreeView::SetFolderParental(int64_t folderId, int level) {
  CFolderTreeItem* entry = FindItem(folderId);
  if (!entry) return;
  entry->Folder->Parental = level;
  m_model->Changed(entry);
}

bool CVexmiraMediaTreeView::DeleteFolder(int64_t folderId, bool remove, bool ownDiskFiles, bool linkedFiles) {
  // The result tells only whether the folder was in the tree, not how the deletion went.
  if (!FindItem(folderId)) return false;
  DeleteFolders({folderId}, remove, ownDiskFiles, linkedFiles);
  return true;
}

void CVexmiraMediaTreeView::SelectFolder(int64_t folderId) {
  const CFolderTreeItem* entry = FindItem(folderId);
  if (!entry) return;
  // Expanding sorts a folder's children on its first expansion: the entry's
  // row is read after that.
  std::vector<const CFolderTreeItem*> above;
  for (const CFolderTreeItem* up = entry->Parent; up; up = up->Parent) above.push_back(up);
  // The list runs from the nearest ancestor upwards, so it is walked backwards to expand from the
  // top. For a folder B in A in the root it holds A, root, and expands root, then A.
  for (auto up = above.rbegin(); up != above.rend(); ++up) expand(m_model->IndexOf(*up));
  const QModelIndex index = m_model->IndexOf(entry);
  setCurrentIndex(index);
  expand(index);
  scrollTo(index);
}

// A new label can change the place among the siblings, so the parent's children are sorted again.
// The top entry has no parent and is only announced as changed.
void CVexmiraMediaTreeView::UpdateItemText(CFolderTreeItem* entry) {
  if (!entry) return;
  m_model->Changed(entry);
  if (entry->Parent) m_model->Sort(entry->Parent, CFolderTreeModel::ESort::kByLabel);
}

void CVexmiraMediaTreeView::UpdateFolderItem(const CDBItemFolder& folder) {
  CFolderTreeItem* entry = FindItem(folder);
  if (!entry) return;
  // Copied field by field, so that ID, ParentID, Type and Subtype stay as the tree holds them.
  CDBItemFolder& shown = *entry->Folder;
  shown.Title = folder.Title;
  shown.ChildFolderCount = folder.ChildFolderCount;
  shown.ChildFileCount = folder.ChildFileCount;
  // What a folder's store writes, so that the tree's later commands (Update
  // Folder, Properties) work on what is stored.
  shown.SortTitle = folder.SortTitle;
  shown.Description = folder.Description;
  shown.Parental = folder.Parental;
  shown.ThumbnailID = folder.ThumbnailID;
  shown.Path = folder.Path;
  shown.FileExtensions = folder.FileExtensions;
  shown.UpdateType = folder.UpdateType;
  shown.UpdateFrequency = folder.UpdateFrequency;
  shown.ExtraData = folder.ExtraData;
  UpdateItemText(entry);
}

void CVexmiraMediaTreeView::DeleteFolder(CFolderTreeItem* entry, bool remove, bool ownDiskFiles, bool linkedFiles) {
  if (entry) DeleteFolders({entry->Folder->ID}, remove, ownDiskFiles, linkedFiles);
}

void CVexmiraMediaTreeView::DeleteFolders(const std::vector<int64_t>& folderIds, bool remove, bool ownDiskFiles,
                                          bool linkedFiles) {
  // Children first; the library rows go one by one, the tree's rows with their top.
  std::vector<int64_t> rows;
  // A std::function because the lambda calls itself. If folder 1 holds 2 and 3, and 2 holds 4,
  // rows becomes 4, 2, 3, 1.
  const std::function<void(const CFolderTreeItem&)> collect = [&](const CFolderTreeItem& folder) {
    for (const auto& child : folder.Children) collect(*child);
    rows.push_back(folder.Folder->ID);
  };
  for (const int64_t id : folderIds)
    if (const CFolderTreeItem* entry = FindItem(id)) collect(*entry);
  if (rows.empty()) return;
  // A subtree of many files takes long: on a worker with its own connection.
  const bool busy = m_busy;
  // The former value is put back afterwards instead of false: when ApplyFolderRow calls this, the
  // flag is already set and must stay set for the rest of its passes.
  m_busy = true;
  // The work captures locals by reference, so it relies on Run returning only after the work has
  // ended. The removal of entries below relies on that too.
  CProgressWork::Run(this, CMsg(kWorkingText), static_cast<int>(rows.size()), [&](CProgressWork::CControl& control) {
    if (CDB* db = CDB::GetDB(false); db && db->IsOpen()) {
      // If no transaction could be begun, the deletions still run, and EndTransaction is not
      // called.
      const bool began = db->BeginTransaction();
      for (const int64_t id : rows) {
        db->DeleteFolder(id, remove, ownDiskFiles, linkedFiles);
        ++control.done;
      }
      if (began) db->EndTransaction();
    }
    CDB::CloseDB(false);
  });
  m_busy = busy;
  if (remove) {
    // Looks each ID up again, because an earlier removal may have taken a nested folder with it.
    // Without remove the entries stay in the tree.
    for (const int64_t id : folderIds) {
      CFolderTreeItem* entry = FindItem(id);
      if (!entry) continue;
      // Read before RemoveEntry, after which the entry must not be touched. The parent is then
      // found again by its ID.
      const int64_t parent = entry->Parent ? entry->Parent->Folder->ID : 0;
      RemoveEntry(entry);
      RecountChildren(FindItem(parent));
    }
  }
  // Does nothing while an outer caller still holds m_busy; that caller flushes when it is done.
  FlushPendingUpdates();
}

// The entry must not be null. Moving the selection runs OnSelectionChanged while the entry is
// still whole.
void CVexmiraMediaTreeView::RemoveEntry(CFolderTreeItem* entry) {
  // The selection leaves first, so that the item list never shows a folder being taken out.
  if (entry->Contains(GetSelectedEntry())) setCurrentIndex(m_model->IndexOf(entry->Parent));
  m_model->Remove(entry);
}

void CVexmiraMediaTreeView::DeleteFolderByID(int64_t folderId, bool remove, bool ownDiskFiles, bool linkedFiles) {
  // An unknown ID becomes a null entry, which DeleteFolder ignores.
  DeleteFolder(FindItem(folderId), remove, ownDiskFiles, linkedFiles);
}

void CVexmiraMediaTreeView::RemoveEmptyGeneratedFolders() {
  // Qt stacks override cursors, so any early return added here would have to restore this one.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CDB* db = CDB::GetDB(false);
  std::vector<int64_t> empty;
  for (CFolderTreeItem* entry : m_model->GeneratedFolders()) {
    if (!db || entry->Folder->Subtype != 8) continue;
    // Counts afresh from the database, since the numbers held in the tree may be older than the
    // latest changes.
    db->GetItemChildrenCount(*entry->Folder, nullptr);
    if (entry->Folder->ChildFolderCount == 0 && entry->Folder->ChildFileCount == 0) empty.push_back(entry->Folder->ID);
  }
  // By ID: deleting one may already have taken another with it.
  DeleteFolders(empty, true, false, false);
  QApplication::restoreOverrideCursor();
}

void CVexmiraMediaTreeView::SetParentalFolderTitles(int level, const QString& title) {
  for (CFolderTreeItem* entry : m_model->GeneratedFolders()) {
    if (entry->Folder->Parental != level || entry->Folder->Subtype != 8) continue;
    // Leaves SortTitle and the order of the siblings alone, unlike UpdateFolderTitle.
    entry->Folder->Title = title.toStdString();
    m_model->Changed(entry);
  }
}

void CVexmiraMediaTreeView::UpdateMetadataFolders(const QString& oldValue, const QString& newValue, int kind,
                                                  bool merge) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<CDB::SMetadataFolderChange> changes;
  if (CDB* db = CDB::GetDB(false))
    db->UpdateMetadataFolders(oldValue.toStdString(), newValue.toStdString(), kind, merge, changes);
  // The database decides what changes and the tree only follows the list; without a database the
  // list is empty.
  for (const CDB::SMetadataFolderChange& change : changes) {
    CFolderTreeItem* entry = FindItem(change.folderId);
    // Also covers a folder that went with a removed ancestor earlier in the list.
    if (!entry) continue;
    if (change.removed) {
      RemoveEntry(entry);
      continue;
    }
    entry->Folder->Title = entry->Folder->SortTitle = newValue.toStdString();
    UpdateItemText(entry);
  }
  QApplication::restoreOverrideCursor();
}

CDBItemFolder* CVexmiraMediaTreeView::FindMetadataTreeRoot(const CDBItemFolder& folder) const {
  const CFolderTreeItem* entry = m_model->Find(folder.ID);
  // Starts at the parent, so the folder itself is never the answer, and stops at the nearest
  // ancestor with Subtype 7. The tree keeps ownership of the returned record.
  for (const CFolderTreeItem* up = entry ? entry->Parent : nullptr; up; up = up->Parent)
    if (up->Folder->Subtype == 7) return up->Folder.get();
  return nullptr;
}

int64_t CVexmiraMediaTreeView::MetadataTreeRootId(const CDBItemFolder& folder) const {
  const CDBItemFolder* root = FindMetadataTreeRoot(folder);
  return root ? root->ID : 0;
}

bool CVexmiraMediaTreeView::TitleExists(const QString& title, int64_t parentId) const {
  // Parent ID 0 stands for the root. Only direct children are compared, without regard to case, so
  // "Rock" and "rock" clash.
  const CFolderTreeItem* parent = parentId == 0 ? m_model->Root() : m_model->Find(parentId);
  if (!parent) return false;
  return std::any_of(parent->Children.begin(), parent->Children.end(), [&](const auto& child) {
    return QString::compare(child->Title, title, Qt::CaseInsensitive) == 0;
  });
}

QString CVexmiraMediaTreeView::GetUniqueTitle(const QString& title, int64_t parentId) const {
  const CFolderTreeItem* parent = parentId == 0 ? m_model->Root() : m_model->Find(parentId);
  // The numbers from 2 to this limit give one more candidate than there are children, so one must
  // be free. With "Rock (2)" and "Rock (3)" present the limit is 4 and "Rock (4)" is returned. The
  // bare title is never tried.
  const size_t limit = (parent ? parent->Children.size() : 0) + 2;
  for (size_t n = 2;; ++n) {
    const QString candidate = QStringLiteral("%1 (%2)").arg(title).arg(n);
    if (n > limit || !TitleExists(candidate, parentId)) return candidate;
  }
}

bool CVexmiraMediaTreeView::event(QEvent* event) {
  if (event->type() == CRegisteredMessages::UpdateFolders()) {
    OnMsgUpdateFolders();
    return true;
  }
  return QTreeView::event(event);
}

// Indexes 3 to 6, both included, post the message; others do nothing. The tree itself is changed
// later, when event receives it.
void CVexmiraMediaTreeView::OnWatchEvent(int index, IWatchNotifier& tree) {
  if (index >= 3 && index <= 6) tree.Post(CRegisteredMessages::kUpdateFolders);
}

void CVexmiraMediaTreeView::OnMsgUpdateFolders() {
  // One flag is enough for many messages, since ApplyFolderRows reads all the waiting rows anyway.
  if (m_busy) {
    m_updatePending = true;
    return;
  }
  // A removal's worker lets events in: a message meanwhile waits for this one.
  m_busy = true;
  ApplyFolderRows();
  m_busy = false;
  // Must come after m_busy is cleared, or it would return at once and leave the update pending.
  FlushPendingUpdates();
}

void CVexmiraMediaTreeView::FlushPendingUpdates() {
  if (m_busy || !m_updatePending) return;
  // Cleared before the call, so that a message arriving during it is noted and handled in turn.
  m_updatePending = false;
  OnMsgUpdateFolders();
}

void CVexmiraMediaTreeView::ApplyFolderRows() {
  CDBHelper* helper = CDBHelper::GetDB(false);
  if (!helper || !helper->IsOpen()) return;
  bool generated = false;
  bool refill = false;
  // A row may wait for one later in the table (a child before its parent):
  // passes repeat while they apply something. A folder whose row stays keeps
  // its later rows too, so that its changes apply in order; its removal
  // consumes them all.
  // Each pass but the last applies a row of those first read: their count bounds the passes.
  size_t passes = 0;
  for (size_t pass = 0;; ++pass) {
    std::vector<std::unique_ptr<CDBFolderToProcess>> rows;
    helper->GetFoldersToProcess(rows);
    // Bounds the loop even if new rows keep arriving, as the table is read again on each pass:
    // three rows at first allow at most four passes.
    if (pass == 0) passes = rows.size();
    if (rows.empty() || pass > passes) break;
    std::map<int64_t, std::vector<int64_t>> held;  // folder ID -> its rows that stay
    bool applied = false;
    for (const auto& row : rows) {
      const auto waiting = held.find(row->FolderID);
      // Say 7 is created below 9, 7 is changed, then 9 is created below the root. The first pass
      // holds both rows of 7 and adds 9; the second adds 7 and recounts it. A removal does not
      // wait, as it makes the held rows pointless.
      if (waiting != held.end() && row->Type != kRowRemoved) {
        waiting->second.push_back(row->RowID);
        continue;
      }
      // A folder that comes or goes below the one the list shows, or below one
      // of its rows; or one of them that a walk filled.
      const bool listed = ((row->Type == kRowCreated || row->Type == kRowRemoved) && ListsChildrenOf(row->ParentID)) ||
                          (row->Type == kRowChanged && ListsChildrenOf(row->FolderID));
      // The listed flag is worked out before this call because a removal can move the selection,
      // on which ListsChildrenOf depends.
      if (!ApplyFolderRow(*helper, *row, generated)) {
        held[row->FolderID].push_back(row->RowID);
        continue;
      }
      applied = true;
      refill = refill || listed;
      if (waiting == held.end()) continue;
      // Only a removal gets here with rows waiting. They are deleted from the table, or a later
      // pass would try to add the removed folder again.
      for (const int64_t rowId : waiting->second) helper->DeleteFolderToProcessRow(rowId);
      held.erase(waiting);
    }
    // Another pass helps only if this one changed something and rows are still held.
    if (!applied || held.empty()) break;
  }
  // The sweep comes before the refill, so that the list is read after the empty folders have gone.
  if (generated) RemoveEmptyGeneratedFolders();
  if (refill) OnRefreshView();
}

// True for the shown folder and its direct children: with 5 shown and 8 below it, both 5 and 8
// match, but a folder below 8 does not. Nothing matches without a selection.
bool CVexmiraMediaTreeView::ListsChildrenOf(int64_t folderId) const {
  const int64_t shown = SelectedFolderId();
  if (shown <= 0) return false;
  if (folderId == shown) return true;
  const CFolderTreeItem* folder = FindItem(folderId);
  return folder && folder->Parent && folder->Parent->Folder->ID == shown;
}

// True means the row is dealt with and deleted from the table; false leaves it there for a later
// pass or message.
bool CVexmiraMediaTreeView::ApplyFolderRow(CDBHelper& helper, const CDBFolderToProcess& row, bool& generated) {
  switch (row.Type) {
    case kRowCreated: {
      // An entry that is already present makes the row redundant, so it breaks out to the deletion
      // below instead of being held.
      if (FindItem(row.FolderID)) {
        LOG_VXMM(LOG_FINE, "Folder %lld already exists in tree", static_cast<long long>(row.FolderID));
        break;
      }
      CFolderTreeItem* parent = FindItem(row.ParentID);
      CDB* db = CDB::GetDB(false);
      std::unique_ptr<CDBItemFolder> folder;
      // A parent not yet in the tree, or a record that cannot be read, keeps the row for another
      // try.
      if (!parent || !db || !db->GetItemFolder(row.FolderID, folder, false, nullptr) || !folder) return false;
      AddFolderItem(std::move(folder), parent, false);
      break;
    }
    case kRowRemoved:
      // This deletes from the library as well as from the tree. If the folder is not in the tree
      // there is nothing to do, and the row is still used up.
      if (CFolderTreeItem* entry = FindItem(row.FolderID)) DeleteFolder(entry, true, true, false);
      break;
    case kRowChanged:
      // Its contents changed (a walk added to it): its counts, its place stays.
      RecountChildren(FindItem(row.FolderID));
      break;
    case kRowGenerated:
      // Only noted here, so that many such rows cost a single sweep after the passes.
      generated = true;
      break;
    default:
      return false;
  }
  helper.DeleteFolderToProcessRow(row.RowID);
  return true;
}
