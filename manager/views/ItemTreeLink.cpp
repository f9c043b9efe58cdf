/*
 * Passes each request of the item list on to the tree the application object holds at that moment.
 * Every call goes through Tree(), which looks the tree up afresh, so no pointer is kept between
 * calls. When the lookup gives null, the calls without a result do nothing and the others answer 0
 * or false; RefreshView alone has a second interface to try.
 */
#include "manager/views/ItemTreeLink.h"

#include "manager/shell/FrameViews.h"
#include "manager/shell/VexmiraMediaApp.h"

// Null without an application object and also when the view does not implement IItemTreeLink, so
// each caller has to test the result.
IItemTreeLink* CFrameTreeLink::Tree() {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  return app ? dynamic_cast<IItemTreeLink*>(app->TreeView.data()) : nullptr;
}

void CFrameTreeLink::RefreshView() {
  // Returning here keeps a tree that implements both interfaces from being refreshed twice.
  if (IItemTreeLink* tree = Tree()) return tree->RefreshView();
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  if (auto* tree = app ? dynamic_cast<IFolderTreeView*>(app->TreeView.data()) : nullptr) tree->OnRefreshView();
}

int64_t CFrameTreeLink::SelectedFolderId() const {
  IItemTreeLink* tree = Tree();
  return tree ? tree->SelectedFolderId() : 0;
}

void CFrameTreeLink::SetFolderCounts(int64_t folderId, int32_t folders, int32_t files) {
  if (IItemTreeLink* tree = Tree()) tree->SetFolderCounts(folderId, folders, files);
}

void CFrameTreeLink::SetFolderParental(int64_t folderId, int level) {
  if (IItemTreeLink* tree = Tree()) tree->SetFolderParental(folderId, level);
}

void CFrameTreeLink::SelectFolder(int64_t folderId) {
  if (IItemTreeLink* tree = Tree()) tree->SelectFolder(folderId);
}

bool CFrameTreeLink::DeleteFolder(int64_t folderId, bool remove, bool ownDiskFiles, bool linkedFiles) {
  IItemTreeLink* tree = Tree();
  // Without a tree the answer is false, the same as for a folder that has no entry.
  return tree && tree->DeleteFolder(folderId, remove, ownDiskFiles, linkedFiles);
}

void CFrameTreeLink::RemoveEmptyGeneratedFolders() {
  if (IItemTreeLink* tree = Tree()) tree->RemoveEmptyGeneratedFolders();
}

void CFrameTreeLink::StartFolderUpdate(const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings) {
  if (IItemTreeLink* tree = Tree()) tree->StartFolderUpdate(folder, settings);
}

void CFrameTreeLink::StartDragTimer() {
  if (IItemTreeLink* tree = Tree()) tree->StartDragTimer();
}

void CFrameTreeLink::StopDragTimer() {
  if (IItemTreeLink* tree = Tree()) tree->StopDragTimer();
}

void CFrameTreeLink::UpdateFolderItem(const CDBItemFolder& folder) {
  if (IItemTreeLink* tree = Tree()) tree->UpdateFolderItem(folder);
}

int64_t CFrameTreeLink::MetadataTreeRootId(const CDBItemFolder& folder) const {
  IItemTreeLink* tree = Tree();
  return tree ? tree->MetadataTreeRootId(folder) : 0;
}
