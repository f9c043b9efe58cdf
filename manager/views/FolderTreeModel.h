#pragma once
// The item model of the folder tree: one row per folder entry, the root entry
// as the only top-level row. It owns the entries, finds them by folder ID,
// keeps the list of generated folders, sorts a parent's children on request,
// and answers the drop rules of the manager's item drags (performing a drop
// is left to the view's handler). GUI thread only.
#include <QAbstractItemModel>
#include <QIcon>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/db/DB.h"
#include "manager/views/FolderImages.h"
#include "manager/views/FolderTreeItem.h"
#include "manager/views/ItemDragData.h"

class CFolderTreeModel : public QAbstractItemModel {
  Q_OBJECT
public:
  static constexpr int kFolderIdRole = Qt::UserRole + 1;
  static constexpr int kImageRole = Qt::UserRole + 2;

  enum class ESort { kByFolderOrder, kByTitle, kByLabel };
  // Performs a drop that the rules allow onto `target`; true when done.
  using DropHandler = std::function<bool(const CItemDragData& data, CFolderTreeItem& target, Qt::DropAction action)>;
  // Counts every folder put in by Fill, for progress.
  using Progress = std::function<void(int inserted)>;

  explicit CFolderTreeModel(QObject* parent = nullptr);
  ~CFolderTreeModel() override;

  // Replaces everything with `root` and the folders of `tree` (grouped by
  // parent, as CDB::GetFolderTree gives them), each parent's children sorted
  // once. The records move into the entries.
  void Fill(std::unique_ptr<CDBItemFolder> root, CDB::FolderTree& tree, const Progress& progress);
  void Clear();

  CFolderTreeItem* Root() const { return m_root.get(); }
  CFolderTreeItem* Find(int64_t folderId) const;
  CFolderTreeItem* EntryOf(const QModelIndex& index) const;
  QModelIndex IndexOf(const CFolderTreeItem* entry) const;
  size_t Count() const { return m_byId.size(); }
  // Shown folders of Type 31 with Subtype 7 or 8, in insertion order.
  const std::vector<CFolderTreeItem*>& GeneratedFolders() const { return m_generated; }

  // A new entry for `folder` under `parent` (a new root when there is none
  // yet): at its sorted place when `sortNow`, else last with the parent's
  // ChildrenSorted cleared. Null when the folder ID is shown already.
  CFolderTreeItem* Insert(std::unique_ptr<CDBItemFolder> folder, CFolderTreeItem* parent, bool sortNow);
  // Takes the entry and everything below it out and frees them.
  void Remove(CFolderTreeItem* entry);
  // Moves the entry with its subtree under `parent` (appended); false when
  // `parent` lies below it.
  bool Move(CFolderTreeItem* entry, CFolderTreeItem* parent);
  void Sort(CFolderTreeItem* parent, ESort by);
  // The entry's label and picture changed.
  void Changed(CFolderTreeItem* entry);
  // The folder the item list shows (drops there are refused).
  void SetSelectedFolderID(int64_t id) { m_selectedId = id; }

  // The drop effect of `data` over `target` (IgnoreAction when refused).
  Qt::DropAction DropActionFor(const CItemDragData& data, const CFolderTreeItem* target, bool control) const;
  // A tree drag may start at the entry (not the root nor a generated subfolder).
  static bool CanDrag(const CFolderTreeItem& entry);
  void SetDropHandler(DropHandler handler) { m_dropHandler = std::move(handler); }

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDropActions() const override;
  Qt::DropActions supportedDragActions() const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

private:
  CFolderTreeItem* Enter(std::unique_ptr<CDBItemFolder> folder, CFolderTreeItem* parent);
  void Forget(CFolderTreeItem& entry);
  void InsertChildren(CFolderTreeItem& entry, CDB::FolderTree& tree, int& inserted, const Progress& progress);
  static std::function<bool(const CFolderTreeItem*, const CFolderTreeItem*)> Less(ESort by);
  // The drop target of a drop on (row, column, parent); null when it is not an item.
  CFolderTreeItem* TargetOf(int row, int column, const QModelIndex& parent) const;

  std::unique_ptr<CFolderTreeItem> m_root;
  std::unordered_map<int64_t, CFolderTreeItem*> m_byId;
  std::vector<CFolderTreeItem*> m_generated;
  std::array<QIcon, CFolderImages::kCount> m_icons;
  int64_t m_selectedId = 0;
  DropHandler m_dropHandler;
};
