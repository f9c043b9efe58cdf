#pragma once
// What the item list asks of the folder tree: the selected folder, the
// tree's own entries (child counts, parental level, deletion), selecting a
// folder, and its drag timer while rows are dragged. The tree view
// implements it; CFrameTreeLink reaches whatever tree the application object
// holds. GUI thread.
#include <cstdint>

class CDBItemFolder;
struct CDBUpdateFolderSettings;

class IItemTreeLink {
public:
  virtual ~IItemTreeLink() = default;
  // Shows the selected folder in the item list again (the list's PopulateView
  // with that folder follows, or nothing when none is selected).
  virtual void RefreshView() = 0;
  // The folder of the selected entry; 0 when none.
  virtual int64_t SelectedFolderId() const = 0;
  // The tree's entry of the folder, when it has one, takes the counts.
  virtual void SetFolderCounts(int64_t folderId, int32_t folders, int32_t files) = 0;
  virtual void SetFolderParental(int64_t folderId, int level) = 0;
  // Selects and expands the folder's entry.
  virtual void SelectFolder(int64_t folderId) = 0;
  // Deletes the folder's entry (and with `remove` the folder); false when the
  // tree has no entry for it.
  virtual bool DeleteFolder(int64_t folderId, bool remove, bool ownDiskFiles, bool linkedFiles) = 0;
  virtual void RemoveEmptyGeneratedFolders() = 0;
  // Scans the disk folder again at once with `settings`.
  virtual void StartFolderUpdate(const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings) = 0;
  virtual void StartDragTimer() = 0;
  virtual void StopDragTimer() = 0;
  // The folder's entry takes over its title and child counts.
  virtual void UpdateFolderItem(const CDBItemFolder& folder) = 0;
  // The nearest tree-playlist folder above a generated folder; 0 when none.
  virtual int64_t MetadataTreeRootId(const CDBItemFolder& folder) const = 0;
};

// The tree the application object holds: its IItemTreeLink when it has one,
// else only RefreshView (through IFolderTreeView) and nothing for the rest.
class CFrameTreeLink : public IItemTreeLink {
public:
  void RefreshView() override;
  int64_t SelectedFolderId() const override;
  void SetFolderCounts(int64_t folderId, int32_t folders, int32_t files) override;
  void SetFolderParental(int64_t folderId, int level) override;
  void SelectFolder(int64_t folderId) override;
  bool DeleteFolder(int64_t folderId, bool remove, bool ownDiskFiles, bool linkedFiles) override;
  void RemoveEmptyGeneratedFolders() override;
  void StartFolderUpdate(const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings) override;
  void StartDragTimer() override;
  void StopDragTimer() override;
  void UpdateFolderItem(const CDBItemFolder& folder) override;
  int64_t MetadataTreeRootId(const CDBItemFolder& folder) const override;

private:
  static IItemTreeLink* Tree();
};
