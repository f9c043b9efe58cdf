#include "server/AccessControl.h"

#include "common/StringUtils.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "kit/LogManager.h"

uint32_t CAccessControl::AddressToNumber(const std::string& text) {
  uint32_t value = 0;
  return CNetworkInterfaces::ParseAddress(text, value) ? value : 0;
}

bool CAccessControl::InSubnet(const std::string& local, const std::string& remote, const std::string& netmask) {
  uint32_t l = 0, r = 0, m = 0;
  if (!CNetworkInterfaces::ParseAddress(local, l) || !CNetworkInterfaces::ParseAddress(remote, r) ||
      !CNetworkInterfaces::ParseAddress(netmask, m))
    return false;
  const uint32_t network = r & m;
  const uint32_t broadcast = ~m | r;
  return network <= l && l <= broadcast;
}

bool CAccessControl::InSubnet(const std::vector<CNetworkInterface>& interfaces, const std::string& local,
                              const std::string& remote) {
  bool inSubnet = false;
  for (const CNetworkInterface& entry : interfaces) {
    if (!vxm::EqualsNoCase(entry.address, local))
      continue;
    LOG_VXMM(LOG_INFO, "Checking local IP: %s, remote IP: %s, netmask: %s", local.c_str(), remote.c_str(),
             entry.netmask.c_str());
    inSubnet |= InSubnet(local, remote, entry.netmask);
  }
  return inSubnet;
}

CAccessControl::EVerdict CAccessControl::Judge(const CDBDevice& device, const std::string& local,
                                               const vxm::COleDateTime& now) {
  if (!device.DeviceAccess) {
    LOG_VXMM(LOG_INFO, "Device is blocked from access: %s", device.DeviceFriendlyName.c_str());
    return kRefused;
  }
  if (!device.DeviceAccessIP.empty() && !vxm::EqualsNoCase(device.DeviceAccessIP, local)) {
    LOG_VXMM(LOG_INFO, "Device [%s] can only be accessed on IP %s, current request to %s",
             device.DeviceFriendlyName.c_str(), device.DeviceAccessIP.c_str(), local.c_str());
    return kOtherAddress;
  }
  if (CDBFuncs::IsDeviceBlocked(&device, now))
    return kBlocked;
  return kAllowed;
}
