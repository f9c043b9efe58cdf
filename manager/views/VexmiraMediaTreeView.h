#pragma once
// The "My Folders" pane: the library's folder tree over CFolderTreeModel.
// Selecting a folder makes the item list show it. The tree follows the
// scanning threads' FoldersToProcess rows (the folder-update message), keeps
// a selection history for Back and Up, carries the Add, Actions and Go
// commands of the selected folder, moves folders by drag and drop and takes
// the item list's drops. It enters itself as the application's tree view.
// GUI thread only; its database work uses the GUI thread's connections, and
// bulk file work runs behind CProgressWork.
#include <QTreeView>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "manager/shell/FrameViews.h"
#include "manager/views/FolderTreeModel.h"
#include "manager/views/ItemTreeLink.h"

class CDBFolderToProcess;
class CDBHelper;
class IFolderDialogs;
class IFolderScanning;
class IWatchNotifier;
class QMenu;
struct CDBUpdateFolderSettings;

// What the tree works with; null members get the built-in forms (the real
// dialogs; scanning over the threads SetWorkers hands in, none before).
struct CFolderTreeServices {
  IFolderDialogs* dialogs = nullptr;
  IFolderScanning* scanning = nullptr;
};

class CVexmiraMediaTreeView : public QTreeView, public IFolderTreeView, public IItemTreeLink {
  Q_OBJECT
public:
  explicit CVexmiraMediaTreeView(QWidget* parent = nullptr, const CFolderTreeServices& services = {});
  ~CVexmiraMediaTreeView() override;

  CFolderTreeModel& Model() const { return *m_model; }
  // Shows the first fill's progress (the splash screen's status line); may be empty.
  std::function<void(const QString& status)> SplashStatus;

  // IFolderTreeView and ICommandTarget.
  bool InitialPopulate() override;
  void OnRefreshView() override;
  bool GetSelectedFolderCounts(int64_t& folders, int64_t& files) const override;
  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, CCommandState& state) override;
  // The built-in scanning hands its work to these threads from now on.
  void SetWorkers(const CLibraryWorkers& workers) override;
  void ShowStoredFolder(int64_t folderId) override;
  void UpdateFolderTitle(int64_t folderId, const QString& title) override;
  // The dialogs the commands open.
  IFolderDialogs& Dialogs() const { return *m_dialogs; }

  // IItemTreeLink (and IFolderTreeView's selected folder): what the item list asks of the tree.
  void RefreshView() override { OnRefreshView(); }
  int64_t SelectedFolderId() const override;
  void SetFolderCounts(int64_t folderId, int32_t folders, int32_t files) override;
  void SetFolderParental(int64_t folderId, int level) override;
  bool DeleteFolder(int64_t folderId, bool remove, bool ownDiskFiles, bool linkedFiles) override;
  // Qt's drag auto-expansion and auto-scroll do the drag timer's work.
  void StartDragTimer() override {}
  void StopDragTimer() override {}

  // A new entry for `folder` under `parent` (the top level without one);
  // null when the folder is shown already.
  CFolderTreeItem* AddFolderItem(std::unique_ptr<CDBItemFolder> folder, CFolderTreeItem* parent, bool progress);
  CFolderTreeItem* FindItem(int64_t folderId) const;
  CFolderTreeItem* FindItem(const CDBItemFolder& folder) const;
  CFolderTreeItem* FindItem(const QModelIndex& index) const;
  CFolderTreeItem* GetSelectedEntry() const;
  // Selects and expands the folder; nothing when it is not shown.
  void SelectFolder(int64_t folderId) override;
  void UpdateItemText(CFolderTreeItem* entry);
  // Takes Title, both child counts and the stored fields from `folder` into the shown record.
  void UpdateFolderItem(const CDBItemFolder& folder) override;
  int64_t MetadataTreeRootId(const CDBItemFolder& folder) const override;
  // Depth first: with `remove` the folders go from tree and library; the
  // files go with `ownDiskFiles` (those of no other disk folder) and
  // `linkedFiles` (every linked file).
  // The library rows go on a worker behind the progress dialog; the window
  // keeps answering and the tree takes no other work meanwhile.
  void DeleteFolder(CFolderTreeItem* entry, bool remove, bool ownDiskFiles, bool linkedFiles);
  void DeleteFolderByID(int64_t folderId, bool remove, bool ownDiskFiles, bool linkedFiles);
  void DeleteFolders(const std::vector<int64_t>& folderIds, bool remove, bool ownDiskFiles, bool linkedFiles);
  void RemoveEmptyGeneratedFolders() override;
  void SetParentalFolderTitles(int level, const QString& title) override;
  // After a metadata value was renamed (or merged into another): the
  // generated folders named after it follow.
  void UpdateMetadataFolders(const QString& oldValue, const QString& newValue, int kind, bool merge);
  // The nearest ancestor with Subtype 7; null when there is none.
  CDBItemFolder* FindMetadataTreeRoot(const CDBItemFolder& folder) const;
  // `parentId` 0 means the root's children; titles compare without case.
  bool TitleExists(const QString& title, int64_t parentId) const;
  QString GetUniqueTitle(const QString& title, int64_t parentId) const;
  // Applies the queued folder changes of the scanning threads.
  void OnMsgUpdateFolders();
  // The event-watching callback's share for the tree (any thread): the
  // indexes 3 to 6 post the folder-update message to the tree's notifier.
  static void OnWatchEvent(int index, IWatchNotifier& tree);

  // Stores the disk folder, shows it under `parent` and starts its walks.
  CFolderTreeItem* AddDiskFolder(std::unique_ptr<CDBItemFolder> folder, const QString& paths,
                                 const QString& extensions, CFolderTreeItem* parent,
                                 const CDBUpdateFolderSettings& settings);
  CFolderTreeItem* AddExternalPlaylist(std::unique_ptr<CDBItemFolder> folder, const QString& path,
                                       CFolderTreeItem* parent);
  void StartFolderUpdate(const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings) override;
  // Moves the folder under `parent` in library and tree; false (nothing
  // changed) when the library refused it, e.g. a sibling has its title.
  bool MoveFolder(CFolderTreeItem* entry, CFolderTreeItem* parent);
  // The selection history, oldest first.
  const std::vector<int64_t>& History() const { return m_history; }
  // The context menu of the selected folder's Type (each action's command id
  // in CCommandRegistry::kIdProperty); null without a selection.
  std::unique_ptr<QMenu> BuildContextMenu();
  // True while bulk work runs; the tree takes no command, drop or update then.
  bool IsBusy() const { return m_busy; }

protected:
  bool event(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // The drop target carries the drop highlight (painted as selected).
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  void OnSelectionChanged();
  void OnExpanded(const QModelIndex& index);
  void SortOnExpansion(CFolderTreeItem* entry);
  bool IsExpanded(const CFolderTreeItem* entry) const;
  void ApplyFolderRows();
  // The item list shows the folder's children or the folder as a row.
  bool ListsChildrenOf(int64_t folderId) const;
  bool ApplyFolderRow(CDBHelper& helper, const CDBFolderToProcess& row, bool& generated);
  // A folder-update message that came while the tree was busy is applied now.
  void FlushPendingUpdates();
  Qt::DropAction DropActionAt(QDropEvent* event) const;
  bool PerformDrop(const CItemDragData& data, CFolderTreeItem& target, Qt::DropAction action);
  void DropFiles(const std::vector<int64_t>& fileIds, int64_t targetId);
  void SetDropTarget(const QModelIndex& index);
  void RemoveEntry(CFolderTreeItem* entry);
  // The entry's record takes its child counts from the library again.
  void RecountChildren(CFolderTreeItem* entry);

  // Commands (VexmiraMediaTreeViewCommands.cpp).
  void OnAddDiskFolder();
  void OnAddPlaylist();
  void OnAddDynamicPlaylist();
  void OnAddExternalPlaylist();
  void OnAddFile();
  void OnAddOnlineUrl();
  void OnAddPredefinedPlaylist();
  void OnActionsProperties();
  void OnActionsDelete();
  void OnActionsUpdateFolder();
  void OnActionsShuffleFolder();
  void OnActionsTranscode();
  void OnAddToDeviceQueue();
  // The renderer list has a selected renderer and the item list a file row.
  bool CanAddToDeviceQueue() const;
  void OnGoBack();
  void OnGoUp();
  std::unique_ptr<CDBItemFolder> NewFolderRecord() const;
  bool StoreNewFolder(CDBItemFolder& folder, bool scan);

  std::unique_ptr<IFolderDialogs> m_ownDialogs;
  std::unique_ptr<IFolderScanning> m_ownScanning;
  IFolderDialogs* m_dialogs;
  IFolderScanning* m_scanning;
  CFolderTreeModel* m_model;
  std::vector<int64_t> m_history;
  QPersistentModelIndex m_dropTarget;
  int m_total = 0;     // folders of the first fill
  int m_inserted = 0;  // inserted so far during it
  bool m_busy = false;
  bool m_updatePending = false;
};
