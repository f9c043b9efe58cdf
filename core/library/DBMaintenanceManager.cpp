// The manager's maintenance: ANALYZE and VACUUM on a library connection, and
// the candidates of the orphan check.
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/library/ItemTypes.h"

namespace {

constexpr int kDiskFolderSubtype = 4;

}  // namespace

bool CDB::Analyze(CDBConnection& connection) {
  return CDBFuncs::SQLExecute(connection.Handle(), "ANALYZE") == SQLITE_DONE;
}

bool CDB::Vacuum(CDBConnection& connection) {
  return CDBFuncs::SQLExecute(connection.Handle(), "VACUUM") == SQLITE_DONE;
}

void CDB::GetOrphanCheckItems(FolderList& folders, FileList& files) {
  {
    CDBStatement st(Handle(), "SELECT * FROM Folders WHERE Type=?1 AND Subtype=?2");
    st.BindInt(1, vxm::kTypeDiskFolder);
    st.BindInt(2, kDiskFolderSubtype);
    while (st.Step() == SQLITE_ROW) {
      auto folder = std::make_unique<CDBItemFolder>();
      if (CDBFuncs::ReadRowFolder(st, *folder)) folders.push_back(std::move(folder));
    }
  }
  CDBStatement st(Handle(), "SELECT * FROM Files");
  while (st.Step() == SQLITE_ROW) {
    auto file = std::make_unique<CDBItemFile>();
    if (CDBFuncs::ReadRowFile(st, *file)) files.push_back(std::move(file));
  }
}

int64_t CDB::ForEachOrphanCheckFile(const std::function<void(const SOrphanCheckFile&)>& each) {
  CDBStatement st(Handle(), "SELECT ID, Path, Type, Subtype, Duration FROM Files ORDER BY rowid");
  if (!st.IsPrepared()) return -1;
  SOrphanCheckFile file;
  int64_t count = 0;
  int rc = SQLITE_ROW;
  while ((rc = st.Step()) == SQLITE_ROW) {
    file.id = st.ColumnInt64(0);
    file.path = st.ColumnText(1);
    file.type = st.ColumnInt(2);
    file.subtype = st.ColumnInt(3);
    file.duration = st.ColumnInt64(4);
    each(file);
    ++count;
  }
  return rc == SQLITE_DONE ? count : -1;
}
