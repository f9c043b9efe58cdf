// Drag and drop on the folder tree: folders moved inside the tree, and files
// and folders dropped from the item list.
#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "kit/LogManager.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/views/FolderScanning.h"
#include "manager/views/ProgressWork.h"
#include "manager/views/VexmiraMediaTreeView.h"

namespace {

using namespace vxm::prompt;

// DropFiles ends its transaction whenever the count of handled IDs is a multiple of this, so 250
// files are stored as 100, 100 and 50.
constexpr int kFilesPerCommit = 100;
const QPoint kDragHotSpot(-10, -10);

// Reads the parental levels of the files on a worker; the number below `level`.
int CountBelow(QWidget* parent, const std::vector<int64_t>& fileIds, int level) {
  // Counted on the worker and read after Run. The lambda holds locals by reference, so Run must
  // not return before the work has ended. Without an open database the result is 0 and DropFiles
  // asks nothing.
  std::atomic<int> below{0};
  CProgressWork::Run(parent, CMsg(553), 0, [&](CProgressWork::CControl& control) {
    CDB* db = CDB::GetDB(false);
    if (!db || !db->IsOpen()) return;
    for (const int64_t id : fileIds) {
      if (id > 0 && db->GetFileParental(id) < level) ++below;
      ++control.done;
    }
  });
  return below;
}

}  // namespace

void CVexmiraMediaTreeView::startDrag(Qt::DropActions) {
  const QModelIndex index = currentIndex();
  const CFolderTreeItem* entry = m_model->EntryOf(index);
  if (!entry || m_busy) return;
  if (!CFolderTreeModel::CanDrag(*entry)) {
    CPromptRequest request;
    request.parent = this;
    request.mainInstruction = CMsg(565);
    request.mainIcon = kIconWarning;
    request.commonButtons = kButtonCancel;
    request.allowCancel = true;
    ThePrompt().Ask(request);
    return;
  }
  QMimeData* mime = m_model->mimeData({index});
  if (!mime) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->setPixmap(m_model->data(index, Qt::DecorationRole).value<QIcon>().pixmap(iconSize()));
  drag->setHotSpot(kDragHotSpot);
  drag->exec(Qt::MoveAction, Qt::MoveAction);
}

// dragMoveEvent and dropEvent both decide through this, so a drop follows the same rules as the
// highlight. Ctrl is read from each event, so the answer can change while the pointer stays on one
// row.
Qt::DropAction CVexmiraMediaTreeView::DropActionAt(QDropEvent* event) const {
  CItemDragData data;
  if (m_busy || !CItemDragData::FromMimeData(event->mimeData(), data)) return Qt::IgnoreAction;
  const CFolderTreeItem* target = m_model->EntryOf(indexAt(event->position().toPoint()));
  return m_model->DropActionFor(data, target, event->modifiers().testFlag(Qt::ControlModifier));
}

void CVexmiraMediaTreeView::SetDropTarget(const QModelIndex& index) {
  // Move events come in a stream, so an unchanged target costs no repaint. The old row is marked
  // for repaint before m_dropTarget is overwritten, or its highlight would stay.
  if (m_dropTarget == index) return;
  if (m_dropTarget.isValid()) viewport()->update(visualRect(m_dropTarget));
  m_dropTarget = index;
  if (index.isValid()) viewport()->update(visualRect(index));
}

void CVexmiraMediaTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  if (!m_dropTarget.isValid() || index != m_dropTarget) {
    QTreeView::drawRow(painter, option, index);
    return;
  }
  QStyleOptionViewItem highlighted(option);
  highlighted.state |= QStyle::State_Selected;
  QTreeView::drawRow(painter, highlighted, index);
}

void CVexmiraMediaTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
  SetDropTarget(QModelIndex());
  QTreeView::dragLeaveEvent(event);
}

void CVexmiraMediaTreeView::dragMoveEvent(QDragMoveEvent* event) {
  const Qt::DropAction action = DropActionAt(event);
  SetDropTarget(action == Qt::IgnoreAction ? QModelIndex() : indexAt(event->position().toPoint()));
  // Set before the base call, so that Qt's checks see this action, and again after it, since the
  // base handler may put its proposed action back. ignore() follows the base call for the same
  // reason.
  if (action != Qt::IgnoreAction) event->setDropAction(action);
  // Qt's handling scrolls near the edges and expands a folder held over.
  QTreeView::dragMoveEvent(event);
  if (action == Qt::IgnoreAction) {
    event->ignore();
    return;
  }
  if (event->isAccepted()) event->setDropAction(action);
}

void CVexmiraMediaTreeView::dropEvent(QDropEvent* event) {
  SetDropTarget(QModelIndex());
  const Qt::DropAction action = DropActionAt(event);
  if (action == Qt::IgnoreAction) {
    event->ignore();
    QTreeView::dropEvent(event);  // ends the drag state
    event->ignore();
    return;
  }
  event->setDropAction(action);
  QTreeView::dropEvent(event);
  // The source learns the effect the rules chose (copy from dynamic folders), not Qt's proposal.
  if (event->isAccepted()) event->setDropAction(action);
}

// Files are added to the target here but not taken from their source: on a move the item list does
// that in OnEndDrag. After DropFiles only the target's ID is used, and each folder is looked up
// anew, since a move changes the tree. Returns true even if some folders stayed where they were.
bool CVexmiraMediaTreeView::PerformDrop(const CItemDragData& data, CFolderTreeItem& target, Qt::DropAction) {
  if (m_busy) return false;
  const int64_t targetId = target.Folder->ID;
  if (!data.FileIDs.empty()) DropFiles(data.FileIDs, targetId);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (const int64_t id : data.FolderIDs) {
    CFolderTreeItem* entry = id > 0 ? FindItem(id) : nullptr;
    CFolderTreeItem* now = FindItem(targetId);
    if (entry && now && !entry->Contains(now)) MoveFolder(entry, now);
  }
  QApplication::restoreOverrideCursor();
  if (data.FromTree) OnRefreshView();
  FlushPendingUpdates();
  return true;
}

// Two worker passes with the question between them: count the files below the folder's level, ask,
// then store. With level 3 and files at 1, 3 and 5 the count is 1; a yes raises the first to 3 and
// leaves the others, so no file is lowered.
void CVexmiraMediaTreeView::DropFiles(const std::vector<int64_t>& fileIds, int64_t targetId) {
  CDB* db = CDB::GetDB(false);
  if (!db) return;
  const int level = db->GetFolderParental(targetId);
  // While this is set, startDrag, DropActionAt and PerformDrop all refuse, so no second drop
  // begins during the question or the worker passes.
  m_busy = true;
  bool raise = false;
  if (level > 0 && CountBelow(this, fileIds, level) > 0) {
    CPromptRequest request;
    request.parent = this;
    request.mainInstruction = CMsg(556);
    request.content = FormatMsg(557, {QString::fromStdString(CDBFuncs::GetParentalRatingName(level))});
    request.mainIcon = kIconQuestion;
    request.links = {{101, CMsg(554)}, {102, CMsg(555)}};
    request.defaultId = 101;
    raise = ThePrompt().Ask(request) == 101;
  }
  CThreadProcessCriteria* criteria = m_scanning->CriteriaQueue();
  CProgressWork::Run(this, CMsg(553), static_cast<int>(fileIds.size()), [&](CProgressWork::CControl& control) {
    CDB* worker = CDB::GetDB(false);
    if (!worker || !worker->IsOpen()) return;
    bool open = false;
    for (const int64_t id : fileIds) {
      // Opened on demand: the first file after a commit starts the next transaction. If that
      // fails, the file is still written and the next one tries again.
      if (!open) open = worker->BeginTransaction();
      if (id > 0) {
        worker->AddFileToFolder(id, targetId);
        if (raise && worker->GetFileParental(id) < level) {
          worker->SetFileParental(id, level);
          if (criteria) criteria->AddItem(id);
        }
      }
      if (++control.done % kFilesPerCommit == 0 && open) {
        worker->EndTransaction();
        open = false;
      }
    }
    if (open) worker->EndTransaction();
  });
  m_busy = false;
}

// The database is changed first, so a refused move leaves the tree untouched. An entry without a
// parent stays where it is, and a folder cannot go into its own branch.
bool CVexmiraMediaTreeView::MoveFolder(CFolderTreeItem* entry, CFolderTreeItem* parent) {
  if (!entry || !parent || !entry->Parent || entry->Contains(parent)) return false;
  CDB* db = CDB::GetDB(false);
  const int64_t id = entry->Folder->ID;
  if (!db || !db->SetFolderParent(id, parent->Folder->ID)) {
    // A sibling with the same title (or a folder gone meanwhile): library and tree stay as they were.
    LOG_VXMM(LOG_SEVERE, "Folder %lld not moved under %lld", static_cast<long long>(id),
             static_cast<long long>(parent->Folder->ID));
    return false;
  }
  // Set by hand in case the read below fails; if it succeeds, the fresh record replaces the old
  // one and pointers to the old Folder are void.
  entry->Folder->ParentID = parent->Folder->ID;
  std::unique_ptr<CDBItemFolder> fresh;
  if (db->GetItemFolder(id, fresh, true, nullptr) && fresh) entry->Folder = std::move(fresh);
  if (!m_model->Move(entry, parent)) return false;
  m_model->Changed(entry);
  // A collapsed parent is not sorted here. The moved folder's own FolderOrder picks the order for
  // all its siblings: 2 sorts by folder order, 0 by title.
  if (IsExpanded(parent)) {
    parent->ChildrenSorted = true;
    m_model->Sort(parent, entry->Folder->FolderOrder > 0 ? CFolderTreeModel::ESort::kByFolderOrder
                                                          : CFolderTreeModel::ESort::kByTitle);
  }
  return true;
}
