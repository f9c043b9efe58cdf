// The manager's edits of metadata values: listing one kind, renaming a value,
// joining two values, removing values.
#include "core/db/DB.h"
#include "core/db/DBQuery.h"
#include "core/db/DBStatement.h"
#include "core/library/DBMetadata.h"

size_t CDB::GetMetadataValues(int32_t kind, std::vector<std::unique_ptr<CDBMetadata>>& values) {
  CDBStatement st(Handle(), "SELECT * FROM Metadata WHERE DataType=?1 ORDER BY lower(Data) COLLATE DBNaturalSort");
  st.BindInt(1, kind);
  while (st.Step() == SQLITE_ROW) {
    auto value = std::make_unique<CDBMetadata>();
    value->ID = st.ColumnInt64(0);
    value->DataType = st.ColumnInt(1);
    value->Data = st.ColumnText(2);
    values.push_back(std::move(value));
  }
  return values.size();
}

std::string CDB::GetMetadataValue(int64_t metadataId) {
  CDBStatement st(Handle(), "SELECT Data FROM Metadata WHERE ID=?1");
  st.BindInt64(1, metadataId);
  return st.Step() == SQLITE_ROW ? st.ColumnText(0) : std::string();
}

bool CDB::UpdateMetadataValue(int64_t metadataId, const std::string& text) {
  return CDBQuery::Store(Handle(), "UPDATE Metadata SET Data=?2 WHERE ID=?1", {metadataId, text});
}

bool CDB::MoveMetadataLinks(int64_t fromId, int64_t toId) {
  return CDBQuery::Store(Handle(), "UPDATE MetadataToFiles SET DataID=?2 WHERE DataID=?1", {fromId, toId}, false);
}

size_t CDB::GetMetadataFileIDs(int64_t metadataId, std::vector<int64_t>& ids) {
  CDBStatement st(Handle(), "SELECT DISTINCT FileID FROM MetadataToFiles WHERE DataID=?1 ORDER BY FileID");
  st.BindInt64(1, metadataId);
  while (st.Step() == SQLITE_ROW) ids.push_back(st.ColumnInt64(0));
  return ids.size();
}

bool CDB::DeleteMetadata(int64_t metadataId) {
  return CDBQuery::Store(Handle(), "DELETE FROM Metadata WHERE ID=?1", {metadataId});
}

bool CDB::DeleteEmptyMetadata() {
  return CDBQuery::Store(Handle(), "DELETE FROM Metadata WHERE Data=''", {}, false);
}
