// Finding a media root by its subtype.
#include "core/db/DB.h"
#include "core/db/DBStatement.h"

int64_t CDB::GetFolderIDBySubtype(int subtype) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "SELECT ID FROM Folders WHERE Subtype=?1")) return 0;
  st.BindInt(1, subtype);
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : 0;
}
