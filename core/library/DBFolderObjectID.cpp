// The object id of a folder, built from its ancestors' rows.
#include <set>

#include "core/db/DB.h"
#include "core/db/DBStatement.h"
#include "kit/LogManager.h"

void CDB::GetFolderObjectID(int64_t folderId, std::string& objectId) {
  objectId.clear();
  std::set<int64_t> seen;  // a ParentID loop in the table must not loop here
  CDBStatement st;
  const bool prepared = st.Prepare(Statements(), Handle(), "SELECT Type, ParentID FROM Folders WHERE ID=?1");
  for (int64_t id = folderId; prepared && id > 1;) {
    if (!seen.insert(id).second) {
      LOG_VXMM(LOG_SEVERE, "Folder parent loop at folder: %lld", static_cast<long long>(id));
      break;
    }
    st.Reset();
    st.BindInt64(1, id);
    if (st.Step() != SQLITE_ROW) break;
    objectId.insert(0, "I" + std::to_string(id) + "I" + std::to_string(st.ColumnInt(0)));
    const int64_t parent = st.ColumnInt64(1);
    if (parent < 2) break;
    id = parent;
  }
  objectId.insert(0, "0");
}
