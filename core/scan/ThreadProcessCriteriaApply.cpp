// Applying one file's result tree: the generated subfolders are found or
// made below the dynamic folder, and the file is linked into the leaves.
#include <memory>

#include "core/db/DBHelper.h"
#include "core/library/CriteriaResult.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessCriteriaRun.h"

namespace {

constexpr int32_t kDynamicFolder = 31;
constexpr int32_t kGeneratedSubtype = 8;

// CheckValues sets these kinds on a node that receives values of a type 8 or 10 rule. The folder
// of such a node keeps the sort it has, while others are brought back to the dynamic folder's
// sort.
bool KeepsOwnSort(const CCriteriaResult& node) { return node.GroupType == 8 || node.GroupType == 10; }

// A copy of the thumbnail `sourceId` as a new row; 0 when there is none.
int64_t CopyThumbnail(CDB& db, int64_t sourceId) {
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  if (sourceId <= 0 || !db.GetThumbnailImage(sourceId, data, size)) return 0;
  return db.AddThumbnail(data.get(), size, 0);
}

}  // namespace

// Folders are matched by title below the same parent, so files sharing a value meet in one folder.
// The result is above 0 only when there is a folder to use, and ApplyResult relies on that.
int64_t CThreadProcessCriteria::FindOrMakeFolder(SFileRun& run, const CCriteriaResult& node, int64_t parentId,
                                                 const CDBItemFolder& dynamicFolder) {
  const int64_t id = run.db.GetFolderID(node.Title, parentId);
  if (id > 0) {
    std::unique_ptr<CDBItemFolder> folder;
    // Only the row's sort and thumbnail are looked at and written back.
    if (!run.db.GetFolderRow(id, folder) || !folder) return id;
    bool write = false;
    // Only a folder without a picture gets one, so later files do not replace it.
    if (node.ThumbnailID > 0 && folder->ThumbnailID < 1) {
      folder->ThumbnailID = CopyThumbnail(run.db, node.ThumbnailID);
      write = true;
    }
    if (!KeepsOwnSort(node) && (folder->SortAttribute != dynamicFolder.SortAttribute ||
                                folder->SortAscending != dynamicFolder.SortAscending)) {
      folder->SortAttribute = dynamicFolder.SortAttribute;
      folder->SortAscending = dynamicFolder.SortAscending;
      write = true;
    }
    if (write) run.db.UpdateFolder(*folder);
    return id;
  }
  CDBItemFolder folder;
  folder.Type = kDynamicFolder;
  folder.Subtype = kGeneratedSubtype;
  folder.Title = node.Title;
  folder.SortTitle = node.Title;
  folder.ParentID = parentId;
  folder.FolderOrder = node.FolderOrder;
  folder.Parental = node.Parental;
  folder.ThumbnailID = CopyThumbnail(run.db, node.ThumbnailID);
  if (!KeepsOwnSort(node)) {
    folder.SortAttribute = dynamicFolder.SortAttribute;
    folder.SortAscending = dynamicFolder.SortAscending;
  }
  const int64_t newId = run.db.AddFolder(folder);
  if (newId > 0) {
    run.helper.AddFolderToProcess(newId, folder.Title, parentId, 1);
    run.queuedFolders = true;
  }
  return newId;
}

// Walks the tree depth first. Only the head of a sibling chain gets walkSiblings: in A, B, C, if B
// walked too, C would be applied once by B and again by A's loop.
void CThreadProcessCriteria::ApplyResult(SFileRun& run, const CCriteriaResult& node, int64_t parentId,
                                         bool walkSiblings, const CDBItemFolder& dynamicFolder) {
  const int64_t id = FindOrMakeFolder(run, node, parentId, dynamicFolder);
  if (id > 0) {
    // Met again, so the folder no longer counts among those the file has left.
    run.TakeOut(id);
    run.reads.updated.insert(parentId);
    // Only a leaf holds the file: with an album node below a genre node, the link goes to the
    // album folder alone.
    if (!node.FirstChild)
      run.db.AddFileToFolder(run.file.ID, id);
    else
      ApplyResult(run, *node.FirstChild, id, true, dynamicFolder);
  }
  // Reached even when this node's folder could not be had: its subtree is skipped, its siblings
  // are still applied.
  if (!walkSiblings) return;
  for (const CCriteriaResult* sibling = node.NextSibling.get(); sibling; sibling = sibling->NextSibling.get())
    ApplyResult(run, *sibling, parentId, false, dynamicFolder);
}
