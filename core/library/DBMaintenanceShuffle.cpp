// A new random play order for a folder's files. The links are read, deleted
// and inserted again in one immediate transaction (a savepoint inside a
// transaction the caller holds): a failure keeps the old order, and other
// connections never see the folder empty.
#include <random>
#include <utility>

#include "core/db/DB.h"
#include "core/db/DBStatement.h"
#include "core/db/DBWriteTransaction.h"
#include "kit/LogManager.h"

namespace {

using Link = std::pair<int64_t, int64_t>;  // FileID, FolderID

bool ReadLinks(sqlite3* db, int64_t folderId, std::vector<Link>& links) {
  CDBStatement st;
  if (!st.Prepare(db, "SELECT * FROM FilesToFolders WHERE FolderID=?1")) return false;
  st.BindInt64(1, folderId);
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) links.emplace_back(st.ColumnInt64(0), st.ColumnInt64(1));
  return rc == SQLITE_DONE;
}

// Each position from the second on swaps with one chosen uniformly up to it.
void Shuffle(std::vector<Link>& links) {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  for (size_t i = 1; i < links.size(); ++i) {
    std::uniform_int_distribution<size_t> pick(0, i);
    std::swap(links[i], links[pick(generator)]);
  }
}

bool WriteLinks(sqlite3* db, int64_t folderId, const std::vector<Link>& links) {
  CDBStatement remove;
  if (!remove.Prepare(db, "DELETE FROM FilesToFolders WHERE FolderID=?1")) return false;
  remove.BindInt64(1, folderId);
  if (remove.Step() != SQLITE_DONE) return false;
  CDBStatement insert;
  if (!insert.Prepare(db, "INSERT INTO FilesToFolders VALUES(?1, ?2)")) return false;
  for (const Link& link : links) {
    insert.Reset();
    insert.BindInt64(1, link.first);
    insert.BindInt64(2, link.second);
    if (insert.Step() != SQLITE_DONE) return false;
  }
  return true;
}

}  // namespace

void CDB::ShuffleFolderFiles(int64_t folderId) {
  CDBWriteTransaction transaction(Handle(), "ShuffleFolderFiles");
  if (!transaction.IsOpen()) {
    LOG_VXMM(LOG_SEVERE, "Unable to shuffle folder: %lld", static_cast<long long>(folderId));
    return;
  }
  std::vector<Link> links;
  if (!ReadLinks(Handle(), folderId, links)) return;
  Shuffle(links);
  if (!WriteLinks(Handle(), folderId, links) || !transaction.Commit())
    LOG_VXMM(LOG_SEVERE, "Unable to shuffle folder: %lld", static_cast<long long>(folderId));
}
