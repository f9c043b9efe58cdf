// The manager's edits of the client-device list.
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBQuery.h"
#include "core/db/DBStatement.h"

size_t CDBConfig::GetDevices(std::vector<std::unique_ptr<CDBDevice>>& devices) {
  CDBStatement st(Handle(), "SELECT * FROM Devices");
  while (st.Step() == SQLITE_ROW) {
    auto device = std::make_unique<CDBDevice>();
    if (CDBFuncs::ReadRowDevice(st, *device)) devices.push_back(std::move(device));
  }
  return devices.size();
}

bool CDBConfig::DeleteDevice(int64_t id) {
  return CDBQuery::Store(Handle(), "DELETE FROM Devices WHERE ID=?1", {id});
}

int64_t CDBConfig::GetDeviceIDByUUID(const std::string& uuid) {
  CDBStatement st(Handle(), "SELECT ID FROM Devices WHERE lower(DeviceUUID)=lower(?1)");
  st.BindText(1, uuid);
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : 0;
}
