// Finding, making and re-identifying the Devices row of a client.
#include <optional>

#include "common/StringUtils.h"
#include "core/db/DBConfig.h"
#include "core/db/DataVersion.h"
#include "core/db/DBWriteTransaction.h"
#include "core/devices/Devices.h"
#include "kit/HttpRequest.h"
#include "kit/LogManager.h"
#include "kit/NetworkInterfaces.h"
#include "platform/NeighbourTable.h"

namespace {

// Headers of a request, ASCII letters lower-cased.
struct CClientHeaders {
  std::string userAgent;
  std::string xavClient;
  std::string server;
};

bool NeedsIdentification(const CDBDevice& device) {
  return vxm::EqualsNoCase(device.DeviceDefinition, "0") || !device.StaticDevice;
}

// A row found by address that names another machine's MAC: the address was
// handed on, and the row's access and parental level must not go with it.
bool IsOtherMachine(const CDBDevice& device, const std::string& mac) {
  return !mac.empty() && !device.MACAddress.empty() && !vxm::EqualsNoCase(device.MACAddress, mac);
}

CDBConfig* ConfigDB() { return CDBConfig::GetDB(true, false); }

// A control point of our own programs on this machine (the server's or the
// manager's, reading the device descriptions): the User-Agent names our
// server or our kit, and the connection comes from one of this machine's
// addresses.
bool IsOwnControlPoint(const CClientHeaders& h, const CSocketAddress& local, const CSocketAddress& remote) {
  if (h.userAgent.find("vexmira media server/") == std::string::npos &&
      h.userAgent.find("vexmirakit/") == std::string::npos)
    return false;
  const std::string from = remote.Ip();
  CNetworkInterface own;
  return from == local.Ip() || from.rfind("127.", 0) == 0 || CNetworkInterfaces::FindByAddress(from, own);
}

}  // namespace

// Linux: one look-up in the kernel's neighbour table stands for the two ARP
// requests (with and without a source address); IPv4 only.
std::string CDevices::GetMAC(const std::string& local, const std::string& remote) const {
  const std::string mac = vxm::LookupMacAddress(remote, m_neighbourTable);
  if (mac.empty()) {
    LOG_VXMM(LOG_SEVERE, "Unable to retrieve MAC address for IP: %s from IP: %s, error: %ld", remote.c_str(),
             local.c_str(), 2L);
    return {};
  }
  LOG_VXMM(LOG_FINER, "Resolved MAC address for IP: %s = %s", remote.c_str(), mac.c_str());
  return mac;
}

std::string CDevices::GetMAC(const CSocketAddress& local, const CSocketAddress& remote) const {
  return GetMAC(local.Ip(), remote.Ip());
}

std::unique_ptr<CDBDevice> CDevices::GetDeviceIPMac(const std::string& ip, const std::string& mac) {
  CDBConfig* db = ConfigDB();
  std::unique_ptr<CDBDevice> device;
  if (db && db->IsOpen()) {
    if (!ip.empty())
      db->GetDeviceByIPMAC(ip, mac, device, "");
    else
      db->GetDeviceByMAC(mac, device);
  }
  if (!device) {
    LOG_VXMM(LOG_INFO, "Device not found in DB with IP: %s and MAC: %s", ip.c_str(), mac.c_str());
    return nullptr;
  }
  if (!device->Definition) device->Definition = GetDeviceDefinition(device->DeviceDefinition);
  return device;
}

std::unique_ptr<CDBDevice> CDevices::GetDeviceDB(int64_t id) {
  CDBConfig* db = ConfigDB();
  std::unique_ptr<CDBDevice> device;
  if (db && db->IsOpen()) db->GetDevice(id, device);
  if (!device) {
    LOG_VXMM(LOG_SEVERE, "Device not found in DB: %lld", static_cast<long long>(id));
    return nullptr;
  }
  device->Definition = GetDeviceDefinition(device->DeviceDefinition);
  return device;
}

namespace {

// Identifies `device` again from the headers and writes it back when something matched.
void Reidentify(const CDevices& devices, CDBConfig& db, CDBDevice& device, const CClientHeaders& h,
                bool fillName) {
  const std::string id = devices.GetDeviceUAXAVServer(h.userAgent, h.xavClient, h.server);
  const bool sameDefinition = device.DeviceDefinition == id;
  device.DeviceDefinition = id;
  if (!vxm::EqualsNoCase(id, "0")) {
    auto found = devices.DevicesById.find(id);
    bool renamed = false;
    if (fillName && found != devices.DevicesById.end() && !found->second->Name.empty()) {
      renamed = device.DeviceFriendlyName != found->second->Name;
      device.DeviceFriendlyName = found->second->Name;
    }
    // A client passes here on every request: a row that would not change is
    // not written again.
    if (!sameDefinition || renamed) db.UpdateDevice(device);
  }
  if (device.Definition)
    LOG_VXMM(LOG_INFO, "Changing device from: %s to %s", device.Definition->Id.c_str(), id.c_str());
  else
    LOG_VXMM(LOG_INFO, "Setting device %s to %s", device.DeviceUUID.c_str(), id.c_str());
  device.Definition = devices.GetDeviceDefinition(id);
}

}  // namespace

std::unique_ptr<CDBDevice> CDevices::FindDeviceHttp(const CHttpRequest& request, const CSocketAddress& remote) const {
  const std::string client = remote.Ip();
  const std::string matched = GetDeviceUAXAVServer(vxm::ToLowerAscii(request.Header("User-Agent")),
                                                   vxm::ToLowerAscii(request.Header("X-AV-Client-Info")),
                                                   vxm::ToLowerAscii(request.Header("Server")));
  std::unique_ptr<CDBDevice> device;
  CDBConfig* db = ConfigDB();
  if (!db || !db->IsOpen() || !db->GetDeviceByIP(client, device) || !device) {
    device = std::make_unique<CDBDevice>();
    device->IPAddress = client;
    device->DeviceDefinition = matched;
  } else if (NeedsIdentification(*device) && !vxm::EqualsNoCase(matched, "0")) {
    device->DeviceDefinition = matched;  // as identification would, without writing it
  }
  device->Definition = GetDeviceDefinition(device->DeviceDefinition);
  return device;
}

std::unique_ptr<CDBDevice> CDevices::GetDeviceHttp(const CHttpRequest& request, const CSocketAddress& local,
                                                   const CSocketAddress& remote) {
  const std::string client = remote.Ip();
  // A connection's peer cannot change: its MAC address (or that it has none)
  // is looked up on the connection's first request only.
  std::optional<std::string>* memo = request.ConnectionMemo();
  const bool lookUp = memo == nullptr || !memo->has_value();
  const std::string mac = lookUp ? GetMAC(local, remote) : **memo;
  if (lookUp && memo != nullptr) *memo = mac;
  const CClientHeaders h{vxm::ToLowerAscii(request.Header("User-Agent")),
                         vxm::ToLowerAscii(request.Header("X-AV-Client-Info")),
                         vxm::ToLowerAscii(request.Header("Server"))};
  if (lookUp && mac.empty() && !IsOwnControlPoint(h, local, remote))
    LOG_VXMM(LOG_SEVERE, "Unable to retrieve MAC address for IP: %s", client.c_str());
  CDBConfig* db = ConfigDB();
  // Our own programs are no client devices: answered as an unknown one, never stored.
  if (!db || !db->IsOpen() || IsOwnControlPoint(h, local, remote)) {
    auto device = std::make_unique<CDBDevice>();
    device->IPAddress = client;
    device->MACAddress = mac;
    device->Definition = GetDeviceDefinition("0");
    return device;
  }

  const uint64_t generation = CDataVersion::Generation(*db);
  const CIdentifiedClients::SKey key{client, mac, h.userAgent, h.xavClient, h.server};
  if (auto device = m_clients.Find(generation, key)) {
    LOG_VXMM(LOG_FINER, "Known device at IP: %s (definition: %s)", client.c_str(), device->DeviceDefinition.c_str());
    return device;
  }

  if (!mac.empty() && db->GetUseOnlyMAC()) {
    if (auto device = GetDeviceIPMac("", mac)) {
      LOG_VXMM(LOG_INFO, "Found device by MAC: %s (definition: %s), current IP: %s, new IP: %s", mac.c_str(),
               device->DeviceDefinition.c_str(), device->IPAddress.c_str(), client.c_str());
      device->IPAddress = client;
      db->SetDeviceIPAddress(device->ID, client);
      if (NeedsIdentification(*device)) Reidentify(*this, *db, *device, h, device->DeviceFriendlyName.empty());
      return device;
    }
  }
  if (auto device = GetDeviceIPMac(client, mac)) {
    LOG_VXMM(LOG_INFO, "Found device by IP(1): %s and MAC: %s (definition: %s)", client.c_str(), mac.c_str(),
             device->DeviceDefinition.c_str());
    if (NeedsIdentification(*device)) {
      LOG_VXMM(LOG_INFO, "Checking: [%s] [%s] [%s]", h.userAgent.c_str(), h.xavClient.c_str(), h.server.c_str());
      Reidentify(*this, *db, *device, h, device->DeviceFriendlyName.empty() || !device->StaticDevice);
    }
    // Kept only when nothing was committed meanwhile (a row written again included).
    if (generation != 0 && CDataVersion::Generation(*db) == generation)
      m_clients.Keep(generation, key, *device);
    return device;
  }

  // Look-up and insert in one transaction, so that two first requests of one
  // client make one row.
  CDBWriteTransaction transaction(db->Handle(), "identify_client");
  std::unique_ptr<CDBDevice> device;
  if (db->GetDeviceDB(client, mac, "", device, "")) {
    if (IsOtherMachine(*device, mac)) {
      LOG_VXMM(LOG_INFO, "Device at IP: %s has MAC: %s, not %s: a new device", client.c_str(),
               device->MACAddress.c_str(), mac.c_str());
      db->SetDeviceIPAddress(device->ID, "");
      device.reset();
    }
  }
  if (device) {
    LOG_VXMM(LOG_INFO, "Found device by IP(2): %s and MAC: %s (definition: %s)", client.c_str(), mac.c_str(),
             device->DeviceDefinition.c_str());
    if (NeedsIdentification(*device)) Reidentify(*this, *db, *device, h, device->DeviceFriendlyName.empty());
    device->Definition = GetDeviceDefinition(device->DeviceDefinition);
    if (!device->Definition) LOG_VXMM(LOG_FINE, "Device: %X, ItemDevice: %X", 0u, 1u);
    transaction.Commit();
    return device;
  }

  LOG_VXMM(LOG_FINE, "Device: %X, ItemDevice: %X", 0u, 0u);
  bool allow = true;
  int parental = 0;
  db->GetAllowConnection(allow, parental);
  device = std::make_unique<CDBDevice>();
  device->IPAddress = client;
  device->MACAddress = mac;
  device->DeviceDefinition = GetDeviceUAXAVServer(h.userAgent, h.xavClient, h.server);
  LOG_VXMM(LOG_FINE, "Looked up ua [%s], av [%s], s [%s] found [%s]", h.userAgent.c_str(), h.xavClient.c_str(),
           h.server.c_str(), device->DeviceDefinition.c_str());
  device->DeviceAccess = allow;
  device->DeviceRating = parental;
  const CDevice* definition = GetDeviceDefinition(device->DeviceDefinition);
  if (definition && !definition->Name.empty()) device->DeviceFriendlyName = definition->Name;
  device->ID = db->AddDevice(*device);
  device->Definition = definition;
  transaction.Commit();
  return device;
}
