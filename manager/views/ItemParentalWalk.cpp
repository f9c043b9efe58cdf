/*
 * Collects what lies below a folder and writes parental levels through one database connection.
 * SetParentalRecursive rates the folders itself but hands the files back, so that the caller can
 * rate them with SetFileParental. Call Begin before the first file update and End after the last;
 * in between, the transaction is renewed by count.
 */
#include "manager/views/ItemParentalWalk.h"

#include "core/db/DB.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"

// Appends the direct children, then descends into each. The result is the size of both containers,
// so it includes whatever the caller had already put in them.
size_t CItemParentalWalk::CollectFolderContents(int64_t folderId, std::vector<int64_t>& folders,
                                                std::set<int64_t>& files) {
  std::vector<int64_t> children;
  // A flat dynamic folder gets its files from its item; `children` stays empty, so the descent
  // ends here.
  if (m_db.IsFlatDynamicFolder(folderId)) {
    std::unique_ptr<CDBItemFolder> folder;
    if (m_db.GetItemFolder(folderId, folder, false, nullptr) && folder) {
      CDB::FileList list;
      m_db.GetItemsFiles(*folder, list);
      for (const auto& file : list) files.insert(file->ID);
    }
  } else {
    m_db.GetFolderChildren(folderId, children, files);
  }
  folders.insert(folders.end(), children.begin(), children.end());
  // IDs of 0 or below stay in `folders` but are not entered.
  for (int64_t child : children)
    if (child > 0) CollectFolderContents(child, folders, files);
  return files.size() + folders.size();
}

// `folderId` itself is not put on the list, so its own level is not written here.
void CItemParentalWalk::SetParentalRecursive(int64_t folderId, int level, std::set<int64_t>& files,
                                             std::vector<int64_t>& changedFolders) {
  std::vector<int64_t> folders;
  std::set<int64_t> found;
  if (CollectFolderContents(folderId, folders, found) == 0) return;
  for (int64_t id : found)
    if (id > 0) files.insert(id);
  for (int64_t id : folders) {
    if (id <= 0) continue;
    m_db.SetFolderParental(id, level);
    changedFolders.push_back(id);
  }
}

void CItemParentalWalk::SetFileParental(int64_t fileId, int level) {
  m_db.SetFileParental(fileId, level);
  Counted();
}

void CItemParentalWalk::Counted() {
  // Updates 100, 200 and so on end the transaction and start the next one.
  if (++m_updates % kBatch != 0) return;
  End();
  Begin();
}

// Remembers whether a transaction really began, so End does not close one that failed to start.
void CItemParentalWalk::Begin() { m_inTransaction = m_db.BeginTransaction(); }

void CItemParentalWalk::End() {
  if (m_inTransaction) m_db.EndTransaction();
  m_inTransaction = false;
}
