/*
 * Fills a report with the children of one folder and turns clicks, sorting, filtering and drags on
 * its rows into calls on the tree, the database and the main frame. PopulateView wraps each child
 * in a record and gives the records to m_model; m_proxy sorts and filters them for display. Row
 * numbers in the methods are display rows, which RowRecord maps back to the model. The records all
 * point to the one m_markup, so new column widths reach them without a refill. While m_busy is
 * set, a fill is only noted in m_refillQueued.
 */
#include "manager/views/VexmiraMediaView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>

#include "core/db/DB.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/library/RandomOrderTable.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "kit/LogManager.h"
#include "manager/dialogs/FileItemDialogs.h"
#include "manager/shell/LibraryWorkers.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/MenuTable.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Profile.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/FileRecord.h"
#include "manager/views/FolderRecord.h"
#include "manager/views/ItemDesktop.h"
#include "manager/views/ItemDialogs.h"
#include "manager/views/ItemDragData.h"
#include "manager/views/ItemMarkup.h"
#include "manager/views/ItemProcessDialogs.h"
#include "manager/views/ItemReport.h"
#include "manager/views/ItemTreeLink.h"
#include "manager/views/ReportDelegate.h"
#include "manager/views/ReportModel.h"
#include "manager/views/ReportSortProxy.h"
#include "manager/views/ThumbnailCache.h"

namespace {

constexpr const char* kWidthSection = "Settings_MainView";
// This table and the captions below are indexed by column number, so a column added or moved must
// change in both at the same place.
constexpr int kDefaultWidths[CVexmiraMediaView::kColumns] = {56, 240, 180, 70, 70, 140, 90, 90,  140, 140,
                                                             60, 80,  80,  110, 70, 70, 60, 425, 110, 110};
constexpr int kCaptions[CVexmiraMediaView::kColumns] = {0,   363, 569, 354, 362, 313, 315, 316, 314, 317,
                                                        361, 359, 360, 353, 366, 357, 821, 358, 570, 571};
constexpr int kSortAscendingText = 102;
constexpr int kSortDescendingText = 103;
constexpr int kNoSortText = 104;
constexpr int kResizeSettleMs = 250;
constexpr int kFilterSettleMs = 150;
constexpr int kImmediateFilterRows = 2000;

QString WidthKey(int column) { return QStringLiteral("columnWidth_%1").arg(column); }

std::vector<CReportColumn> Columns() {
  std::vector<CReportColumn> columns;
  for (int column = 0; column < CVexmiraMediaView::kColumns; ++column) columns.push_back({kCaptions[column], column != 0});
  return columns;
}

QString JoinValues(const CDBItemFile::MetadataList& list) {
  QString text;
  // Each value ends in a newline, so neighbours do not run together: the genres Rock and Pop stay
  // two lines.
  for (const auto& entry : list) text += QString::fromStdString(entry->Data) + u'\n';
  return text;
}

// What the quick filter finds a file by.
QString FileSearchText(const CDBItemFile& file) {
  return QString::fromStdString(file.Title + "\n" + file.ContainerName + "\n" + file.AlbumName + "\n" + file.Path) +
         u'\n' + JoinValues(file.Artists) + JoinValues(file.AlbumArtists) + JoinValues(file.Creators) +
         JoinValues(file.Genres);
}

// The criteria thread's own queue.
class CCriteriaThreadQueue : public ICriteriaQueue {
public:
  explicit CCriteriaThreadQueue(CThreadProcessCriteria& thread) : m_thread(thread) {}
  void AddItem(int64_t id, int) override { m_thread.AddItem(id); }

private:
  CThreadProcessCriteria& m_thread;
};

}  // namespace

// Member order in the header matters: each owned helper is declared before the plain pointer that
// may take it, m_ownDialogs needs m_tree, and proxy, delegate and report are each built from
// members set up before them.
CVexmiraMediaView::CVexmiraMediaView(QWidget* parent, IItemTreeLink* tree, IItemDialogs* dialogs,
                                     ICriteriaQueue* criteria, IItemDesktop* desktop)
    : QWidget(parent),
      m_ownTree(tree ? nullptr : std::make_unique<CFrameTreeLink>()),
      m_tree(tree ? tree : m_ownTree.get()),
      m_ownDialogs(dialogs ? nullptr : std::make_unique<CFileItemDialogs>(m_tree)),
      m_dialogs(dialogs ? dialogs : m_ownDialogs.get()),
      m_criteria(criteria),
      m_ownProcess(std::make_unique<CItemProcessDialogs>()),
      m_process(m_ownProcess.get()),
      m_ownDesktop(desktop ? nullptr : std::make_unique<CQtDesktop>()),
      m_desktop(desktop ? desktop : m_ownDesktop.get()),
      m_model(new CReportModel(Columns(), this)),
      m_proxy(new CReportSortProxy(m_model, this)),
      m_pictures(new CThumbnailCache(this)),
      m_delegate(new CReportDelegate(m_proxy, m_pictures, this)),
      m_report(new CItemReport(m_proxy, m_delegate, this)),
      m_saveWidthsTimer(new QTimer(this)),
      m_filterTimer(new QTimer(this)) {
  setObjectName(QStringLiteral("itemView"));
  if (m_ownDialogs) m_ownDialogs->SetView(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_report);
  setFocusProxy(m_report);
  // The order counts: the defaults fill m_widths, LoadColumnWidths keeps them where nothing usable
  // is stored, and CreateColumns then sizes the header. sectionResized is connected only later, so
  // none of this is saved again.
  SetDefaultColumnWidths();
  LoadColumnWidths();
  CreateColumns();

  m_saveWidthsTimer->setSingleShot(true);
  m_saveWidthsTimer->setInterval(kResizeSettleMs);
  connect(m_saveWidthsTimer, &QTimer::timeout, this, [this] { SaveColumnWidths(); });
  m_filterTimer->setSingleShot(true);
  m_filterTimer->setInterval(kFilterSettleMs);
  connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_delegate->Forget(); });
  connect(m_pictures, &CThumbnailCache::PictureReady, this, [this] { m_report->viewport()->update(); });
  connect(m_report, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { OnReportDblClick(index.row()); });
  m_report->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_report, &QWidget::customContextMenuRequested, this, &CVexmiraMediaView::OnReportRClick);
  QHeaderView* header = m_report->header();
  connect(header, &QHeaderView::sectionResized, this, &CVexmiraMediaView::OnSectionResized);
  connect(header, &QHeaderView::sectionClicked, this, &CVexmiraMediaView::OnHeaderClicked);
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header, &QWidget::customContextMenuRequested, this, &CVexmiraMediaView::OnHeaderRightClick);
  m_model->SetRowsDraggable(true);
  // Runs when the report starts a drag; null means no drag. The IDs stay in members as well,
  // because OnEndDrag needs them after the drop.
  m_report->BeginDrag = [this](const QModelIndexList& rows) -> std::unique_ptr<QMimeData> {
    std::vector<const CReportRecord*> records;
    for (const QModelIndex& index : rows) records.push_back(RowRecord(index.row()));
    if (!OnBeginDrag(records)) return nullptr;
    CItemDragData drag;
    drag.FileIDs = m_dragFiles;
    drag.FolderIDs = m_dragFolders;
    drag.SourceFolderID = m_dragSource;
    return drag.ToMimeData();
  };
  m_report->EndDrag = [this](Qt::DropAction action) { OnEndDrag(action); };
  if (CVexmiraMediaApp* app = CVexmiraMediaApp::Instance()) app->ItemView = this;
}

CVexmiraMediaView::~CVexmiraMediaView() {
  // Destroying a thread that is still joinable ends the program, so closing the view waits for the
  // bulk work.
  if (m_bulk.joinable()) m_bulk.join();
}

void CVexmiraMediaView::CreateColumns() {
  ApplyWidths();
  m_report->header()->setSortIndicatorShown(false);
}

void CVexmiraMediaView::ApplyWidths() {
  // resizeSection emits sectionResized at once; the flag keeps OnSectionResized from taking these
  // changes for the user's and storing them.
  m_applyingWidths = true;
  for (int column = 0; column < kColumns; ++column) m_report->header()->resizeSection(column, m_widths[column]);
  m_applyingWidths = false;
}

void CVexmiraMediaView::SetDefaultColumnWidths() {
  for (int column = 0; column < kColumns; ++column) m_widths[column] = kDefaultWidths[column];
  m_markup.widths = m_widths;
  if (m_report && m_report->header()->count() == kColumns) ApplyWidths();
}

void CVexmiraMediaView::LoadColumnWidths() {
  const QString section = QString::fromLatin1(kWidthSection);
  for (int column = 0; column < kColumns; ++column) {
    // The width in force is the fallback, and a stored one outside 0 to 1024 is passed over: 2000
    // for column 1 leaves its default of 240.
    const int stored = CProfile::GetInt(section, WidthKey(column), m_widths[column]);
    if (stored >= 0 && stored <= kMaxStoredWidth) m_widths[column] = stored;
  }
}

void CVexmiraMediaView::SaveColumnWidths() const {
  const QString section = QString::fromLatin1(kWidthSection);
  for (int column = 0; column < kColumns; ++column) CProfile::WriteInt(section, WidthKey(column), m_widths[column]);
}

void CVexmiraMediaView::UpdateColumnCaptions() { m_model->RetranslateHeaders(); }

void CVexmiraMediaView::OnSectionResized(int column, int oldWidth, int newWidth) {
  if (m_applyingWidths || column < 0 || column >= kColumns || oldWidth == newWidth) return;
  if (m_widths[column] == newWidth) return;
  m_widths[column] = newWidth;
  // The captions take the new width at once (they are built when drawn); a
  // drag of the divider reports every pixel, so the widths are stored once it settles.
  m_markup.widths = m_widths;
  m_report->viewport()->update();
  m_saveWidthsTimer->start();
}

void CVexmiraMediaView::SetWorkers(const CLibraryWorkers& workers) {
  m_fileQueue = workers.files;
  m_watchFolders = workers.watchFolders;
  // A later call replaces the wrapper made by an earlier one, while a queue given to the
  // constructor is kept. Without a criteria thread in the workers m_criteria becomes null.
  if (m_criteria && !m_ownCriteria) return;  // the caller's queue stays
  m_ownCriteria = workers.criteria ? std::make_unique<CCriteriaThreadQueue>(*workers.criteria) : nullptr;
  m_criteria = m_ownCriteria.get();
}

void CVexmiraMediaView::AttachQuickFilter(QLineEdit* edit) {
  if (!edit) return;
  // Each keystroke restarts the timer, so only the last text is applied. Shown and total rows must
  // both be below 2000 for the zero delay: a filter that leaves 10 of 50,000 rows still waits 150
  // ms, as the next text is tested against all of them.
  connect(edit, &QLineEdit::textChanged, this, [this](const QString&) {
    if (RowCount() < kImmediateFilterRows && m_model->rowCount() < kImmediateFilterRows)
      m_filterTimer->start(0);
    else
      m_filterTimer->start(kFilterSettleMs);
  });
  connect(m_filterTimer, &QTimer::timeout, this, [this, edit] {
    if (edit) m_proxy->SetFilterText(edit->text());
  });
}

void CVexmiraMediaView::PopulateView() { PopulateView(nullptr); }

void CVexmiraMediaView::PopulateView(const CDBItemFolder* folder) {
  if (m_busy) {
    // A bulk command is writing: the refill follows its end.
    m_refillQueued = true;
    return;
  }
  if (!folder) {
    // RefreshView may lead back here. A nested call without a folder stops at the flag; one with a
    // folder passes and fills the list.
    if (m_refreshing) return;
    m_refreshing = true;
    m_tree->RefreshView();
    m_refreshing = false;
    return;
  }
  LOG_VXMM(LOG_FINER, "Switching to folder: %lld", static_cast<long long>(folder->ID));
  QElapsedTimer elapsed;
  elapsed.start();
  int64_t keepFolder = 0;
  int64_t keepFile = 0;
  // Remembered by ID, as row numbers do not survive the refill, and only for a single selected
  // row.
  const QModelIndexList selected = m_report->selectionModel()->selectedRows();
  if (selected.size() == 1) {
    if (CFolderRecord* row = FolderRow(selected.front().row())) keepFolder = row->Folder().ID;
    if (CFileRecord* row = FileRow(selected.front().row())) keepFile = row->File().ID;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_report->setUpdatesEnabled(false);
  // Drops the old records, so a folder passed in must not belong to a row of this list: it is read
  // again below.
  m_model->Clear();
  CDB* db = CDB::GetDB(false);
  // Drawn before the children are read, so that this fill can use the new order.
  if (folder->Type == 31) CRandomOrderTable::Draw(folder->ID);
  CDB::FolderList folders;
  CDB::FileList files;
  uint32_t count = 0;
  // With no open database both lists stay empty and the view still finishes as for an empty
  // folder, Populated(0) included.
  if (db && db->IsOpen()) db->GetItemsChildren(folder->ID, folders, files, count);
  // The status bar tells the shown folder's counts from the tree's record.
  m_tree->SetFolderCounts(folder->ID, static_cast<int32_t>(folders.size()), static_cast<int32_t>(files.size()));
  std::vector<std::unique_ptr<CReportRecord>> records;
  records.reserve(folders.size() + files.size());
  m_markup.widths = m_widths;
  m_markup.count = static_cast<int>(folders.size() + files.size());
  for (auto& child : folders) {
    // Must precede the move into the record, which leaves child null.
    m_tree->SetFolderCounts(child->ID, child->ChildFolderCount, child->ChildFileCount);
    auto record = std::make_unique<CFolderRecord>(std::move(child));
    record->SetMarkupContext(&m_markup);
    record->SearchText = QString::fromStdString(record->Folder().Title + "\n" + record->Folder().Path);
    records.push_back(std::move(record));
  }
  for (auto& child : files) {
    auto record = std::make_unique<CFileRecord>(std::move(child));
    record->SetMarkupContext(&m_markup);
    record->SearchText = FileSearchText(record->File());
    records.push_back(std::move(record));
  }
  m_shownFolder = folder->ID;
  m_model->SetRecords(std::move(records));
  m_report->setUpdatesEnabled(true);
  // Only now do display rows exist to search. A row that is gone or filtered out clears the
  // selection.
  RestoreSelection(keepFolder, keepFile);
  QApplication::restoreOverrideCursor();
  const qint64 ms = elapsed.elapsed();
  // The division is guarded for an empty folder. 120 ms for 40 items logs 3.000 ms per item.
  LOG_VXMM(LOG_INFO, "PopulateView: %ld ms, %d items (%0.03f ms per item)", static_cast<long>(ms),
           static_cast<int>(count), count ? static_cast<double>(ms) / count : 0.0);
  Q_EMIT Populated(static_cast<int>(count));
}

void CVexmiraMediaView::RestoreSelection(int64_t folderId, int64_t fileId) {
  int row = -1;
  if (folderId > 0) row = FindFolderRow(folderId);
  else if (fileId > 0) row = FindFileRow(fileId);
  if (row < 0) {
    m_report->selectionModel()->clear();
    return;
  }
  SelectRow(row);
  m_report->scrollTo(m_proxy->index(row, 0));
}

void CVexmiraMediaView::SelectRow(int row) {
  const QModelIndex index = m_proxy->index(row, 0);
  m_report->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int CVexmiraMediaView::RowCount() const { return m_proxy->rowCount(); }

CReportRecord* CVexmiraMediaView::RowRecord(int row) const {
  if (row < 0 || row >= m_proxy->rowCount()) return nullptr;
  return m_model->Record(m_proxy->mapToSource(m_proxy->index(row, 0)).row());
}

// Null for a row of the other kind as well as for one outside the list, so a null result does not
// mean the end.
CFileRecord* CVexmiraMediaView::FileRow(int row) const { return dynamic_cast<CFileRecord*>(RowRecord(row)); }
CFolderRecord* CVexmiraMediaView::FolderRow(int row) const { return dynamic_cast<CFolderRecord*>(RowRecord(row)); }

int CVexmiraMediaView::FindFileRow(int64_t fileId) const {
  // Searches the display rows from the top, so a file hidden by the filter counts as not listed,
  // and a file listed twice is found at its first row.
  for (int row = 0; row < RowCount(); ++row)
    if (const CFileRecord* record = FileRow(row); record && record->File().ID == fileId) return row;
  return -1;
}

int CVexmiraMediaView::FindFolderRow(int64_t folderId) const {
  for (int row = 0; row < RowCount(); ++row)
    if (const CFolderRecord* record = FolderRow(row); record && record->Folder().ID == folderId) return row;
  return -1;
}

CDBItemFile* CVexmiraMediaView::GetPreviousFileItem(int64_t fileId) const {
  const int row = FindFileRow(fileId);
  const CFileRecord* record = row > 0 ? FileRow(row - 1) : nullptr;
  return record && record->File().ID != fileId ? &record->File() : nullptr;
}

CDBItemFile* CVexmiraMediaView::GetNextFileItem(int64_t fileId) const {
  const int row = FindFileRow(fileId);
  const CFileRecord* record = row >= 0 ? FileRow(row + 1) : nullptr;
  // If the file is listed twice in a row, its second row is not taken for the next file and the
  // answer is null.
  return record && record->File().ID != fileId ? &record->File() : nullptr;
}

void CVexmiraMediaView::SaveFileItem(CDBItemFile& file) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (CDB* db = CDB::GetDB(false); db && db->IsOpen()) {
    db->UpdateFile(file);
    db->RemoveFileFromFolders(file.ID, 0);
  }
  // Queued after the update, so the criteria thread finds the edited values in the database.
  if (m_criteria) m_criteria->AddItem(file.ID, 0);
  // RowChanged takes a model row, so the display row is mapped back. A row hidden by the filter
  // has nothing to redraw.
  const int row = FindFileRow(file.ID);
  // The row's captions follow the edited item (they are built from it when drawn).
  if (row >= 0) m_model->RowChanged(m_proxy->mapToSource(m_proxy->index(row, 0)).row());
  QApplication::restoreOverrideCursor();
}

void CVexmiraMediaView::SortBy(int column, ESort sort) {
  QHeaderView* header = m_report->header();
  if (sort == ESort::kNone) {
    // Column -1 gives the model's own order back: folders first, then files, as PopulateView added
    // them.
    m_proxy->sort(-1);
    header->setSortIndicatorShown(false);
    return;
  }
  if (column < 0 || column >= kColumns || !m_model->Column(column).sortable) return;
  const Qt::SortOrder order = sort == ESort::kAscending ? Qt::AscendingOrder : Qt::DescendingOrder;
  m_proxy->sort(column, order);
  header->setSortIndicator(column, order);
  header->setSortIndicatorShown(true);
}

void CVexmiraMediaView::OnHeaderClicked(int column) {
  if (column < 0 || column >= kColumns || !m_model->Column(column).sortable) return;
  // The first click on a column sorts ascending, the second descending, the third ascending again.
  // A click does not lead back to the unsorted list; the menu's No Sort does.
  const bool again = m_proxy->sortColumn() == column && m_proxy->sortOrder() == Qt::AscendingOrder;
  SortBy(column, again ? ESort::kDescending : ESort::kAscending);
}

void CVexmiraMediaView::OnHeaderRightClick(const QPoint& point) {
  QMenu menu(this);
  QAction* ascending = menu.addAction(CMsg(kSortAscendingText));
  QAction* descending = menu.addAction(CMsg(kSortDescendingText));
  QAction* none = menu.addAction(CMsg(kNoSortText));
  // Right of the last column this is -1, and SortBy then ignores the two sort choices. Closing the
  // menu gives null, which matches no action.
  const int column = m_report->header()->logicalIndexAt(point);
  QAction* chosen = menu.exec(m_report->header()->mapToGlobal(point));
  if (chosen == ascending) SortBy(column, ESort::kAscending);
  if (chosen == descending) SortBy(column, ESort::kDescending);
  if (chosen == none) SortBy(-1, ESort::kNone);
}

void CVexmiraMediaView::SetShowDescriptions(bool show) {
  m_showDescriptions = show;
  m_delegate->SetShowPreview(show);
  m_report->Relayout();
}

bool CVexmiraMediaView::OnBeginDrag(const std::vector<const CReportRecord*>& records) {
  m_dragFiles.clear();
  m_dragFolders.clear();
  m_dragSource = m_tree->SelectedFolderId();
  for (const CReportRecord* record : records) {
    if (const auto* file = dynamic_cast<const CFileRecord*>(record)) {
      m_dragFiles.push_back(file->File().ID);
    } else if (const auto* folder = dynamic_cast<const CFolderRecord*>(record)) {
      const int32_t subtype = folder->Folder().Subtype;
      // One such folder refuses the whole drag: with three files and one such folder selected,
      // both lists end empty and the drag timer is not started.
      if (subtype == 5 || subtype == 8) {
        m_dragFiles.clear();
        m_dragFolders.clear();
        return false;
      }
      m_dragFolders.push_back(folder->Folder().ID);
    }
  }
  m_tree->StartDragTimer();
  return true;
}

void CVexmiraMediaView::OnEndDrag(Qt::DropAction action) {
  m_tree->StopDragTimer();
  // Only a finished move takes files away; after a copy or a cancelled drag they stay. Folders
  // need nothing here, as those dropped on the tree get their new parent in its MoveFolder.
  if (action != Qt::MoveAction || m_dragSource <= 0 || m_dragFiles.empty()) return;
  // The moved files leave the folder they came from (many rows: on a worker).
  const std::vector<int64_t> files = m_dragFiles;
  const int64_t source = m_dragSource;
  // The lambda holds copies, since the next drag overwrites the members while the worker may still
  // run.
  RunBulk(
      [files, source] {
        if (CDB* db = CDB::GetDB(false); db && db->IsOpen()) {
          // One transaction for all files; if it cannot begin, the files are still removed one by
          // one.
          const bool began = db->BeginTransaction();
          for (const int64_t id : files) db->RemoveFileFromFolder(id, source);
          if (began) db->EndTransaction();
        }
        CDB::CloseDB(false);
      },
      nullptr);
}

// Handles events in slices of up to 20 ms instead of sleeping, so that calls queued for the GUI
// thread can still run. False when the time ran out first.
bool CVexmiraMediaView::WaitIdle(int milliseconds) {
  QElapsedTimer waited;
  waited.start();
  while (m_busy && waited.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return !m_busy;
}

void CVexmiraMediaView::OnReportRClick(const QPoint& point) {
  // In a window that is no CMainFrame the cast gives null and the click does nothing.
  if (auto* frame = qobject_cast<CMainFrame*>(window()))
    frame->PopupMenu(CMenuTable::ItemContextMenu(), m_report->viewport()->mapToGlobal(point));
}
