#pragma once
// What a drag of library items carries, in the manager's private MIME type:
// the IDs of the dragged files and folders, the folder selected in the tree
// when the drag began, and whether the drag began in the folder tree. The item
// list and the folder tree both drag it. GUI thread.
#include <cstdint>
#include <memory>
#include <vector>

class QMimeData;

struct CItemDragData {
  static constexpr const char* kMimeType = "application/x-vexmira-media-items";

  std::vector<int64_t> FileIDs;
  std::vector<int64_t> FolderIDs;
  int64_t SourceFolderID = 0;  // the folder the item list showed; 0 for none
  bool FromTree = false;

  bool IsEmpty() const { return FileIDs.empty() && FolderIDs.empty(); }
  std::unique_ptr<QMimeData> ToMimeData() const;
  // False (`data` untouched) when `mime` holds no readable drag of ours.
  static bool FromMimeData(const QMimeData* mime, CItemDragData& data);
};
