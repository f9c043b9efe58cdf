// The manager's edits of ratings, parental levels and play counts.
#include "core/db/DB.h"
#include "core/db/DBQuery.h"
#include "core/db/DBStatement.h"
#include "core/db/DBWriteTransaction.h"

namespace {

constexpr int kParentalFolderSubtype = 8;

int ReadLevel(sqlite3* db, const char* sql, int64_t id) {
  return static_cast<int>(CDBQuery::SelectInt64(db, sql, {id}));
}

}  // namespace

bool CDB::SetFileRating(int64_t fileId, int rating) {
  return CDBQuery::Store(Handle(), "UPDATE Files SET Rating=?2 WHERE ID=?1", {fileId, rating});
}

int CDB::GetFileParental(int64_t fileId) {
  return ReadLevel(Handle(), "SELECT Parental FROM Files WHERE ID=?1", fileId);
}

int CDB::GetFolderParental(int64_t folderId) {
  return ReadLevel(Handle(), "SELECT Parental FROM Folders WHERE ID=?1", folderId);
}

bool CDB::SetFolderParental(int64_t folderId, int level) {
  return CDBQuery::Store(Handle(), "UPDATE Folders SET Parental=?2 WHERE ID=?1", {folderId, level});
}

// Both statements or neither: a file never keeps the links of its old level
// under a level it no longer has, nor loses them without its new level.
bool CDB::SetFileParental(int64_t fileId, int level) {
  CDBWriteTransaction transaction(Handle(), "SetFileParental");
  if (!transaction.IsOpen()) return false;
  if (!CDBQuery::Store(Handle(),
                       "DELETE FROM FilesToFolders WHERE FileID=?1 AND FolderID IN (SELECT ID FROM Folders WHERE "
                       "Parental<>0)",
                       {fileId}, false))
    return false;
  return CDBQuery::Store(Handle(), "UPDATE Files SET Parental=?2 WHERE ID=?1", {fileId, level}) &&
         transaction.Commit();
}

bool CDB::SetParentalFolderTitle(int level, const std::string& title) {
  return CDBQuery::Store(Handle(), "UPDATE Folders SET Title=?1 WHERE Subtype=?3 AND Parental=?2",
                         {title, level, kParentalFolderSubtype}, false);
}

bool CDB::ResetPlayCount(int64_t fileId) {
  return CDBQuery::Store(Handle(), "UPDATE Files SET PlayCount=0, DateLastPlayed=0 WHERE ID=?1", {fileId});
}

bool CDB::ResetAllPlayCounts() {
  return CDBQuery::Store(Handle(), "UPDATE Files SET PlayCount=0, DateLastPlayed=0 WHERE PlayCount>0", {}, false);
}
