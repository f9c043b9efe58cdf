/*
 * Keeps a tree of folder entries and reports its changes to Qt's views. Fill and Insert create
 * entries through Enter, which also records them in the ID map and the generated list; Remove
 * takes them out again through Forget before they are freed. Both of those hold raw pointers into
 * the tree that m_root owns, so they must change together with it. An entry's Row must match its
 * position among its siblings, because IndexOf builds indexes from it. Drops are judged by
 * DropActionFor first, and only an allowed one reaches the handler.
 */
#include "manager/views/FolderTreeModel.h"

#include <QMimeData>

#include <algorithm>

#include "manager/shell/GUIFuncs.h"

namespace {

// Asked once on entering and again on forgetting an entry. The answer must be the same both times,
// or m_generated would keep a pointer to a freed entry.
bool IsGenerated(const CDBItemFolder& folder) {
  return folder.Type == 31 && (folder.Subtype == 7 || folder.Subtype == 8);
}

// Dynamic folders, disk folders and external playlists take no drops.
bool RefusesDrops(const CDBItemFolder& folder) { return folder.Type >= 31 && folder.Type <= 33; }

}  // namespace

CFolderTreeModel::CFolderTreeModel(QObject* parent) : QAbstractItemModel(parent) {
  // The pictures are fetched once here, so data() only has to look one up by its image number.
  for (int i = 0; i < CFolderImages::kCount; ++i) m_icons[i] = CFolderImages::Icon(i);
}

CFolderTreeModel::~CFolderTreeModel() = default;

// Emits no signals, so callers wrap it in a reset or a row insertion. The folder must not be null
// and its ID must not be in use, which InsertChildren and Insert check beforehand. A child is put
// last; Insert rotates it into place afterwards.
CFolderTreeItem* CFolderTreeModel::Enter(std::unique_ptr<CDBItemFolder> folder, CFolderTreeItem* parent) {
  auto entry = std::make_unique<CFolderTreeItem>();
  entry->Folder = std::move(folder);
  entry->Parent = parent;
  entry->TakeTitles();
  CFolderTreeItem* made = entry.get();
  m_byId[made->Folder->ID] = made;
  if (IsGenerated(*made->Folder)) m_generated.push_back(made);
  if (parent) {
    made->Row = static_cast<int>(parent->Children.size());
    parent->Children.push_back(std::move(entry));
  } else {
    m_root = std::move(entry);
  }
  return made;
}

// Drops the subtree from the ID map and the generated list but frees nothing. It reads each
// entry's Folder, so it has to run before the entries are destroyed.
void CFolderTreeModel::Forget(CFolderTreeItem& entry) {
  for (auto& child : entry.Children) Forget(*child);
  m_byId.erase(entry.Folder->ID);
  if (IsGenerated(*entry.Folder))
    m_generated.erase(std::remove(m_generated.begin(), m_generated.end(), &entry), m_generated.end());
}

void CFolderTreeModel::Fill(std::unique_ptr<CDBItemFolder> root, CDB::FolderTree& tree, const Progress& progress) {
  beginResetModel();
  // The map and the list are emptied before the root goes, so neither is left pointing at freed
  // entries.
  m_byId.clear();
  m_generated.clear();
  m_root.reset();
  // Only a size hint to limit rehashing: 10 parent groups reserve 41 places, and the map still
  // grows if there are more folders.
  m_byId.reserve(tree.size() * 4 + 1);
  CFolderTreeItem* top = Enter(std::move(root), nullptr);
  int inserted = 0;
  InsertChildren(*top, tree, inserted, progress);
  endResetModel();
}

void CFolderTreeModel::InsertChildren(CFolderTreeItem& entry, CDB::FolderTree& tree, int& inserted,
                                      const Progress& progress) {
  const auto group = tree.find(entry.Folder->ID);
  if (group == tree.end()) return;
  // The group is taken out of the tree before going deeper, so the recursion can change the map
  // freely. Groups whose parent is never reached stay behind in `tree`.
  CDB::FolderList folders = std::move(group->second);
  tree.erase(group);
  entry.Children.reserve(folders.size());
  for (auto& folder : folders) {
    if (!folder || m_byId.count(folder->ID)) continue;  // a parent loop shows a folder once
    CFolderTreeItem* child = Enter(std::move(folder), &entry);
    // The root is not counted: a root with three folders below it reports 1, 2, 3.
    if (progress) progress(++inserted);
    InsertChildren(*child, tree, inserted, progress);
  }
  if (entry.Children.empty()) return;
  // The last child entered decides for all its siblings. If its FolderOrder is 4, the whole group
  // sorts by FolderOrder, and siblings with order 0 come first.
  const ESort by = entry.Children.back()->Folder->FolderOrder > 0 ? ESort::kByFolderOrder : ESort::kByTitle;
  // Going by the stable sort, children with equal keys keep the order in which the tree listed
  // them.
  std::stable_sort(entry.Children.begin(), entry.Children.end(),
                   [less = Less(by)](const auto& a, const auto& b) { return less(a.get(), b.get()); });
  entry.Renumber();
}

void CFolderTreeModel::Clear() {
  beginResetModel();
  m_byId.clear();
  m_generated.clear();
  m_root.reset();
  endResetModel();
}

// The comparisons are strict, as the standard sort and upper_bound require. ByTitle compares
// SortTitle, while by label compares the shown Title and is reached by leaving the switch.
std::function<bool(const CFolderTreeItem*, const CFolderTreeItem*)> CFolderTreeModel::Less(ESort by) {
  switch (by) {
    case ESort::kByFolderOrder:
      return [](const CFolderTreeItem* a, const CFolderTreeItem* b) {
        return a->Folder->FolderOrder < b->Folder->FolderOrder;
      };
    case ESort::kByTitle:
      return [](const CFolderTreeItem* a, const CFolderTreeItem* b) {
        return NaturalCompareNoCase(a->SortTitle, b->SortTitle) < 0;
      };
    case ESort::kByLabel: break;
  }
  return [](const CFolderTreeItem* a, const CFolderTreeItem* b) {
    return QString::compare(a->Title, b->Title, Qt::CaseInsensitive) < 0;
  };
}

CFolderTreeItem* CFolderTreeModel::Find(int64_t folderId) const {
  const auto found = m_byId.find(folderId);
  return found == m_byId.end() ? nullptr : found->second;
}

CFolderTreeItem* CFolderTreeModel::EntryOf(const QModelIndex& index) const {
  // An index of another model, such as a proxy, carries a foreign internal pointer that must not
  // be cast to an entry.
  if (!index.isValid() || index.model() != this) return nullptr;
  return static_cast<CFolderTreeItem*>(index.internalPointer());
}

QModelIndex CFolderTreeModel::IndexOf(const CFolderTreeItem* entry) const {
  if (!entry) return QModelIndex();
  return createIndex(entry->Row, 0, const_cast<CFolderTreeItem*>(entry));
}

CFolderTreeItem* CFolderTreeModel::Insert(std::unique_ptr<CDBItemFolder> folder, CFolderTreeItem* parent,
                                          bool sortNow) {
  // On refusal the passed folder is freed with the argument, so the caller must not count on it
  // afterwards.
  if (!folder || m_byId.count(folder->ID)) return nullptr;
  if (!parent) {
    if (m_root) return nullptr;
    beginInsertRows(QModelIndex(), 0, 0);
    CFolderTreeItem* made = Enter(std::move(folder), nullptr);
    endInsertRows();
    return made;
  }
  auto& children = parent->Children;
  size_t at = children.size();
  if (sortNow) {
    const ESort by = folder->FolderOrder > 0 ? ESort::kByFolderOrder : ESort::kByTitle;
    // A temporary entry gives the comparison something to compare with. The folder is only lent to
    // it and is taken back before Enter needs it.
    CFolderTreeItem probe;
    probe.Folder = std::move(folder);
    probe.TakeTitles();
    const auto less = Less(by);
    // Relies on the children already being in the order `by` describes. A new folder goes after
    // its equals: with orders 1, 2, 2, 3 a new 2 gets position 3.
    at = static_cast<size_t>(
        std::upper_bound(children.begin(), children.end(), &probe,
                         [&](const CFolderTreeItem* a, const auto& b) { return less(a, b.get()); }) -
        children.begin());
    folder = std::move(probe.Folder);
  } else {
    parent->ChildrenSorted = false;
  }
  // Qt must hear the final row before the list changes, which is why the position is worked out
  // first.
  beginInsertRows(IndexOf(parent), static_cast<int>(at), static_cast<int>(at));
  CFolderTreeItem* made = Enter(std::move(folder), parent);
  if (at != children.size() - 1) {
    // Enter has appended the entry, so the tail is rotated by one. With A, C, D and `at` 1, the
    // list A, C, D, B becomes A, B, C, D, and the rows from 1 on are numbered again.
    std::rotate(children.begin() + static_cast<std::ptrdiff_t>(at), children.end() - 1, children.end());
    parent->Renumber(at);
  }
  endInsertRows();
  return made;
}

void CFolderTreeModel::Remove(CFolderTreeItem* entry) {
  if (!entry) return;
  CFolderTreeItem* parent = entry->Parent;
  // Parent and row are copied first, because the entry no longer exists once the erase is done.
  const int row = entry->Row;
  beginRemoveRows(parent ? IndexOf(parent) : QModelIndex(), row, row);
  Forget(*entry);
  if (parent) {
    parent->Children.erase(parent->Children.begin() + row);
    parent->Renumber(static_cast<size_t>(row));
  } else {
    m_root.reset();
  }
  endRemoveRows();
}

bool CFolderTreeModel::Move(CFolderTreeItem* entry, CFolderTreeItem* parent) {
  // The root cannot move, and a target inside the moved subtree would cut that subtree off from
  // the tree.
  if (!entry || !parent || !entry->Parent || entry->Contains(parent)) return false;
  CFolderTreeItem* from = entry->Parent;
  const int row = entry->Row;
  // Appending under a different parent means the row announced to Qt is also the final one. A move
  // within the same parent changes nothing and returns true before any signal.
  const int to = static_cast<int>(parent->Children.size());
  if (from == parent) return true;
  if (!beginMoveRows(IndexOf(from), row, row, IndexOf(parent), to)) return false;
  // Entries are held by pointer, so `parent` stays valid even when it is a sibling whose own row
  // shifts as the gap closes.
  std::unique_ptr<CFolderTreeItem> taken = std::move(from->Children[static_cast<size_t>(row)]);
  from->Children.erase(from->Children.begin() + row);
  from->Renumber(static_cast<size_t>(row));
  taken->Parent = parent;
  taken->Row = to;
  parent->Children.push_back(std::move(taken));
  parent->ChildrenSorted = false;
  endMoveRows();
  return true;
}

void CFolderTreeModel::Sort(CFolderTreeItem* parent, ESort by) {
  if (!parent || parent->Children.size() < 2) return;
  const QModelIndex parentIndex = IndexOf(parent);
  Q_EMIT layoutAboutToBeChanged({QPersistentModelIndex(parentIndex)}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> oldRows;
  oldRows.reserve(parent->Children.size());
  for (const auto& child : parent->Children) oldRows.push_back(child->Row);
  std::stable_sort(parent->Children.begin(), parent->Children.end(),
                   [less = Less(by)](const auto& a, const auto& b) { return less(a.get(), b.get()); });
  parent->Renumber();
  // Persistent indexes of the children follow their entries.
  const QModelIndexList persistent = persistentIndexList();
  QModelIndexList from, to;
  for (const QModelIndex& index : persistent) {
    auto* entry = static_cast<CFolderTreeItem*>(index.internalPointer());
    // The entry already has its new Row while the index still has the old one, so a difference
    // marks a moved child. Deeper entries need no update, since their row under their own parent
    // is unchanged.
    if (entry->Parent != parent || entry->Row == index.row()) continue;
    from.push_back(index);
    to.push_back(createIndex(entry->Row, index.column(), entry));
  }
  changePersistentIndexList(from, to);
  Q_EMIT layoutChanged({QPersistentModelIndex(parentIndex)}, QAbstractItemModel::VerticalSortHint);
}

void CFolderTreeModel::Changed(CFolderTreeItem* entry) {
  if (!entry) return;
  // The titles are refreshed before the signal, so views that ask again get the new text. The
  // entry is not moved, even if its sort key changed.
  entry->TakeTitles();
  const QModelIndex index = IndexOf(entry);
  Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::DecorationRole, kImageRole});
}

QModelIndex CFolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return QModelIndex();
  // An invalid parent stands for the level above the root, where only row 0 exists.
  if (!parent.isValid()) return row == 0 && m_root ? createIndex(0, 0, m_root.get()) : QModelIndex();
  const CFolderTreeItem* entry = EntryOf(parent);
  if (!entry || row >= static_cast<int>(entry->Children.size())) return QModelIndex();
  return createIndex(row, 0, entry->Children[static_cast<size_t>(row)].get());
}

QModelIndex CFolderTreeModel::parent(const QModelIndex& child) const {
  const CFolderTreeItem* entry = EntryOf(child);
  return entry && entry->Parent ? IndexOf(entry->Parent) : QModelIndex();
}

int CFolderTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return m_root ? 1 : 0;
  if (parent.column() != 0) return 0;
  const CFolderTreeItem* entry = EntryOf(parent);
  return entry ? static_cast<int>(entry->Children.size()) : 0;
}

int CFolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant CFolderTreeModel::data(const QModelIndex& index, int role) const {
  const CFolderTreeItem* entry = EntryOf(index);
  if (!entry) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return entry->Title;
    // Goes through kImageRole so that the picture and the image number cannot disagree. The root
    // gets the monitor picture whatever its folder type.
    case Qt::DecorationRole: return m_icons[static_cast<size_t>(data(index, kImageRole).toInt())];
    case kImageRole: return entry->Parent ? CFolderImages::GetFolderImage(*entry->Folder) : CFolderImages::kMonitor;
    case kFolderIdRole: return static_cast<qlonglong>(entry->Folder->ID);
    default: return QVariant();
  }
}

Qt::ItemFlags CFolderTreeModel::flags(const QModelIndex& index) const {
  const CFolderTreeItem* entry = EntryOf(index);
  if (!entry) return Qt::NoItemFlags;
  // Every entry is flagged as draggable, even those CanDrag refuses; mimeData leaves these out.
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  if (!RefusesDrops(*entry->Folder)) flags |= Qt::ItemIsDropEnabled;
  return flags;
}

QStringList CFolderTreeModel::mimeTypes() const { return {QString::fromLatin1(CItemDragData::kMimeType)}; }

QMimeData* CFolderTreeModel::mimeData(const QModelIndexList& indexes) const {
  CItemDragData drag;
  drag.FromTree = true;
  for (const QModelIndex& index : indexes)
    if (const CFolderTreeItem* entry = EntryOf(index); entry && CanDrag(*entry))
      drag.FolderIDs.push_back(entry->Folder->ID);
  // Without data Qt's views start no drag, so a selection of just the root does nothing.
  if (drag.FolderIDs.empty()) return nullptr;
  return drag.ToMimeData().release();
}

Qt::DropActions CFolderTreeModel::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }

Qt::DropActions CFolderTreeModel::supportedDragActions() const { return Qt::MoveAction; }

bool CFolderTreeModel::CanDrag(const CFolderTreeItem& entry) {
  // Subtype is tested whatever the Type. Subtype 7 can be dragged although IsGenerated includes
  // it.
  return entry.Parent && entry.Folder->Subtype != 5 && entry.Folder->Subtype != 8;
}

// Tree drags can only move, and one unsuitable folder refuses the whole drag. For item drags
// `control` asks for a copy, and a source folder that refuses drops forces one, so items are not
// moved out of it.
Qt::DropAction CFolderTreeModel::DropActionFor(const CItemDragData& data, const CFolderTreeItem* target,
                                               bool control) const {
  if (!target || data.IsEmpty() || RefusesDrops(*target->Folder)) return Qt::IgnoreAction;
  if (data.FromTree) {
    // A folder never goes into itself or below itself.
    for (const int64_t id : data.FolderIDs) {
      const CFolderTreeItem* dragged = Find(id);
      // A folder that has left the tree since the drag began is no longer found, which also
      // refuses the drop.
      if (!dragged || !CanDrag(*dragged) || dragged->Contains(target)) return Qt::IgnoreAction;
    }
    return Qt::MoveAction;
  }
  if (target->Folder->ID == m_selectedId) return Qt::IgnoreAction;
  const CFolderTreeItem* source = Find(data.SourceFolderID);
  if (control || (source && RefusesDrops(*source->Folder))) return Qt::CopyAction;
  return Qt::MoveAction;
}

CFolderTreeItem* CFolderTreeModel::TargetOf(int row, int column, const QModelIndex& parent) const {
  // Drops land on an item, never between two.
  if (row != -1 || column > 0) return nullptr;
  return EntryOf(parent);
}

bool CFolderTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                       const QModelIndex& parent) const {
  CItemDragData drag;
  if (!CItemDragData::FromMimeData(data, drag)) return false;
  const Qt::DropAction allowed = DropActionFor(drag, TargetOf(row, column, parent), action == Qt::CopyAction);
  return allowed != Qt::IgnoreAction;
}

bool CFolderTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                    const QModelIndex& parent) {
  CItemDragData drag;
  if (!CItemDragData::FromMimeData(data, drag)) return false;
  CFolderTreeItem* target = TargetOf(row, column, parent);
  // The rules are applied again because the tree or the selection may have changed since the hover
  // check. A null target yields IgnoreAction, so it is never dereferenced below.
  const Qt::DropAction allowed = DropActionFor(drag, target, action == Qt::CopyAction);
  if (allowed == Qt::IgnoreAction || !m_dropHandler) return false;
  // The handler gets the action the rules chose, which can differ from the one Qt asked for.
  return m_dropHandler(drag, *target, allowed);
}
