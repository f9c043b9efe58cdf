// Auxiliary texts per file and client device (one row per pair).
#include "core/db/DB.h"
#include "core/db/DBStatement.h"

void CDB::GetAuxFileData(int64_t fileId, int64_t deviceId, std::string& dataA, std::string& dataB,
                         std::string& dataC, std::string& dataD) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "SELECT * FROM AuxFileData WHERE FileID=?1 AND DeviceID=?2")) return;
  st.BindInt64(1, fileId);
  st.BindInt64(2, deviceId);
  if (st.Step() != SQLITE_ROW) return;
  dataA = st.ColumnText(2);
  dataB = st.ColumnText(3);
  dataC = st.ColumnText(4);
  dataD = st.ColumnText(5);
}

void CDB::SetAuxFileData(int64_t fileId, int64_t deviceId, const std::string& dataA, const std::string& dataB,
                         const std::string& dataC, const std::string& dataD) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "INSERT OR REPLACE INTO AuxFileData VALUES(?1, ?2, ?3, ?4, ?5, ?6)")) return;
  st.BindInt64(1, fileId);
  st.BindInt64(2, deviceId);
  st.BindText(3, dataA);
  st.BindText(4, dataB);
  st.BindText(5, dataC);
  st.BindText(6, dataD);
  st.Step();
}
