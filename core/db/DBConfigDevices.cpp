// Client device records of the Devices table.
#include "common/StringUtils.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDeviceColumns.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "kit/LogManager.h"

namespace {

// Runs a "SELECT * FROM Devices" look-up already bound; a new record on the first row.
bool ReadFirstDevice(CDBStatement& st, std::unique_ptr<CDBDevice>& device) {
  if (st.Step() != SQLITE_ROW) return false;
  auto found = std::make_unique<CDBDevice>();
  CDBFuncs::ReadRowDevice(st, *found);
  device = std::move(found);
  return true;
}

// Look-ups run on every request: their statements are kept by the connection.
bool FindBy(CDBConnection& db, const char* sql, std::initializer_list<std::string_view> keys,
            std::unique_ptr<CDBDevice>& device) {
  CDBStatement st;
  st.Prepare(db.Statements(), db.Handle(), sql);
  int index = 1;
  for (std::string_view key : keys) st.BindText(index++, key);
  return ReadFirstDevice(st, device);
}

const char* Text(const std::string& s) { return s.c_str(); }

// The columns UpdateDevice writes.
bool IsUpdated(const CDeviceColumn& column) {
  const std::string_view name = column.name;
  return name != "ID" && name != "IPAddress" && name != "MACAddress" && name != "ThumbnailID";
}

// "UPDATE Devices SET <every column but ID, IPAddress, MACAddress, ThumbnailID>=?n WHERE ID=?1".
std::string BuildUpdate() {
  std::string sql = "UPDATE Devices SET ";
  int index = 2;
  for (const CDeviceColumn& column : CDBDeviceColumns::kColumns) {
    if (!IsUpdated(column)) continue;
    if (index > 2) sql += ", ";
    sql += vxm::Format("%s=?%d", column.name, index++);
  }
  return sql + " WHERE ID=?1";
}

std::string BuildInsert() {
  std::string sql = "INSERT INTO Devices VALUES(NULL, ?1, upper(?2)";
  for (int i = 3; i < CDBDeviceColumns::kCount; ++i) sql += vxm::Format(", ?%d", i);
  return sql + ")";
}

}  // namespace

bool CDBConfig::GetDevice(int64_t id, std::unique_ptr<CDBDevice>& device) {
  CDBStatement st(Handle(), "SELECT * FROM Devices WHERE ID=?1");
  st.BindInt64(1, id);
  ReadFirstDevice(st, device);
  return true;
}

bool CDBConfig::GetDeviceByUUID(const std::string& uuid, std::unique_ptr<CDBDevice>& device) {
  return FindBy(*this, "SELECT * FROM Devices WHERE lower(DeviceUUID)=lower(?1)", {uuid}, device);
}

bool CDBConfig::GetDeviceByMAC(const std::string& mac, std::unique_ptr<CDBDevice>& device) {
  return FindBy(*this, "SELECT * FROM Devices WHERE upper(MACAddress)=upper(?1)", {mac}, device);
}

bool CDBConfig::GetDeviceByIP(const std::string& ip, std::unique_ptr<CDBDevice>& device) {
  return FindBy(*this, "SELECT * FROM Devices WHERE IPAddress=?1", {ip}, device);
}

bool CDBConfig::GetDeviceByIPMAC(const std::string& ip, const std::string& mac, std::unique_ptr<CDBDevice>& device,
                                 const std::string& definition) {
  if (definition.empty())
    return FindBy(*this, "SELECT * FROM Devices WHERE IPAddress=?1 AND upper(MACAddress)=upper(?2)", {ip, mac},
                  device);
  return FindBy(*this,
                "SELECT * FROM Devices WHERE IPAddress=?1 AND upper(MACAddress)=upper(?2) AND "
                "upper(DeviceDefinition)=upper(?3)",
                {ip, mac, definition}, device);
}

bool CDBConfig::GetDeviceDB(const std::string& ip, const std::string& mac, const std::string& uuid,
                            std::unique_ptr<CDBDevice>& device, const std::string& definition) {
  const bool full = !ip.empty() && !mac.empty() && !uuid.empty();
  LOG_VXMM(LOG_INFO, "%s, %s, %s [%s]: %d", Text(ip), Text(mac), Text(uuid), Text(definition), full ? 1 : 0);
  if (!uuid.empty() && GetDeviceByUUID(uuid, device)) {
    LOG_VXMM(LOG_INFO, "Found device with UUID: %s [%s] on IP %s", Text(uuid), Text(device->DeviceFriendlyName),
             Text(ip));
    SetDeviceIPAddress(device->ID, ip);
    return true;
  }
  // A device with a UUID is never the row of another UUID (a renderer beside
  // a server on one machine shares its address and MAC, not its identity).
  const auto found = [&uuid, &device](bool matched) {
    if (matched && device && !uuid.empty() && !device->DeviceUUID.empty() &&
        !vxm::EqualsNoCase(device->DeviceUUID, uuid))
      matched = false;
    if (!matched) device.reset();
    return matched;
  };
  if (!definition.empty() && !vxm::EqualsNoCase(definition, "0") &&
      found(GetDeviceByIPMAC(ip, mac, device, definition))) {
    LOG_VXMM(LOG_INFO, "Found device (%s) with UUID: %s [%s] on IP %s and MAC %s", Text(definition), Text(uuid),
             Text(device->DeviceFriendlyName), Text(ip), Text(mac));
    SetDeviceIPAddress(device->ID, ip);
    return true;
  }
  if (full) return false;  // a client known by all three keys never matches by MAC or IP alone
  if (!mac.empty() && found(GetDeviceByMAC(mac, device))) {
    LOG_VXMM(LOG_INFO, "Found device with MAC: %s [%s] %s on IP %s", Text(mac), Text(device->DeviceFriendlyName),
             Text(device->DeviceDefinition), Text(ip));
    if (!definition.empty()) LOG_VXMM(LOG_INFO, "Checking: %s, %s", Text(definition), Text(device->DeviceDefinition));
    if (definition.empty() || vxm::EqualsNoCase(definition, device->DeviceDefinition)) {
      SetDeviceIPAddress(device->ID, ip);
      return true;
    }
    device.reset();
  }
  if (!ip.empty() && found(GetDeviceByIP(ip, device))) {
    LOG_VXMM(LOG_INFO, "Found device with IP: %s [%s]", Text(ip), Text(device->DeviceFriendlyName));
    return true;
  }
  return false;
}

void CDBConfig::SetDeviceIPAddress(int64_t id, const std::string& ip) {
  CDBStatement st(Handle(), "UPDATE Devices SET IPAddress=?2 WHERE ID=?1");
  st.BindInt64(1, id);
  st.BindText(2, ip);
  st.Step();
}

void CDBConfig::UpdateDevice(const CDBDevice& device) {
  static const std::string sql = BuildUpdate();
  CDBStatement st(Handle(), sql.c_str());
  st.BindInt64(1, device.ID);
  int index = 2;
  for (const CDeviceColumn& column : CDBDeviceColumns::kColumns)
    if (IsUpdated(column)) CDBDeviceColumns::Bind(st, index++, column.field, device);
  st.Step();
}

int64_t CDBConfig::AddDevice(const CDBDevice& device) {
  std::unique_ptr<CDBDevice> found;
  if (GetDeviceDB(device.IPAddress, device.MACAddress, device.DeviceUUID, found, device.DeviceDefinition)) {
    LOG_VXMM(LOG_FINE, "Device exists: %lld, %s [%s]", static_cast<long long>(found->ID),
             Text(found->DeviceDefinition), Text(found->DeviceFriendlyName));
    if (vxm::EqualsNoCase(found->DeviceDefinition, "0") && !vxm::EqualsNoCase(device.DeviceDefinition, "0")) {
      found->DeviceDefinition = device.DeviceDefinition;
      found->DeviceFriendlyName = device.DeviceFriendlyName;
      LOG_VXMM(LOG_FINE, "Updating device: %lld to %s [%s]", static_cast<long long>(found->ID),
               Text(found->DeviceDefinition), Text(found->DeviceFriendlyName));
      UpdateDevice(*found);
    }
    if (found->ID > 0) return found->ID;
  }
  static const std::string sql = BuildInsert();
  CDBStatement st(Handle(), sql.c_str());
  for (int i = 1; i < CDBDeviceColumns::kCount; ++i) CDBDeviceColumns::Bind(st, i, CDBDeviceColumns::kColumns[i].field, device);
  if (st.Step() != SQLITE_DONE) {
    LOG_VXMM(LOG_SEVERE, "Cannot add device to database!");
    return 0;
  }
  st.Finalize();
  std::unique_ptr<CDBDevice> added;
  return GetDeviceDB(device.IPAddress, device.MACAddress, device.DeviceUUID, added, device.DeviceDefinition) ? added->ID
                                                                                                            : 0;
}

void CDBConfig::GetAutoTranscodeDevices(std::vector<std::unique_ptr<CDBDevice>>& devices) {
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), "SELECT * FROM Devices WHERE AutoTranscode=1")) return;
  while (st.Step() == SQLITE_ROW) {
    auto device = std::make_unique<CDBDevice>();
    CDBFuncs::ReadRowDevice(st, *device);
    devices.push_back(std::move(device));
  }
}

void CDBConfig::SetItemThumbnail(int64_t id, int type, int64_t thumbnailId) {
  if (type != 3) {
    LOG_VXMM(LOG_SEVERE, "Unknown type: %d", type);
    return;
  }
  CDBStatement st(Handle(), "UPDATE Devices SET ThumbnailID=?2 WHERE ID=?1");
  st.BindInt64(1, id);
  st.BindInt64(2, thumbnailId);
  st.Step();
}
