// Settings of the online services: one row per name. The table is made by the
// first store, so a configuration file without online settings stays as it was.
#include "core/db/DBConfig.h"
#include "core/db/DBQuery.h"
#include "core/db/DBStatement.h"

namespace {

bool HasOnlineSettings(CDBConnection& connection) {
  return CDBQuery::HasRow(connection, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='OnlineSettings'");
}

}  // namespace

std::string CDBConfig::GetOnlineSetting(std::string_view name) {
  if (!IsOpen() || !HasOnlineSettings(*this))
    return {};
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), "SELECT Value FROM OnlineSettings WHERE Name=?1")) return {};
  st.BindText(1, name);
  return st.Step() == SQLITE_ROW ? st.ColumnText(0) : std::string();
}

bool CDBConfig::SetOnlineSetting(std::string_view name, std::string_view value) {
  if (!IsOpen() ||
      CDBQuery::Execute(Handle(), "CREATE TABLE IF NOT EXISTS OnlineSettings (Name TEXT PRIMARY KEY,Value)") !=
          SQLITE_DONE)
    return false;
  CDBStatement st(Handle(), "INSERT OR REPLACE INTO OnlineSettings VALUES(?1, ?2)");
  st.BindText(1, name);
  st.BindText(2, value);
  return st.Step() == SQLITE_DONE;
}
