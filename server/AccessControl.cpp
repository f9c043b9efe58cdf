#include "server/AccessControl.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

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

namespace {

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

// "host[:port]" into its parts, the host in lower case without a final dot;
// false for anything else.
bool SplitHost(const std::string& text, std::string& host, std::string& port) {
  const size_t colon = text.find(':');
  host = vxm::ToLowerAscii(text.substr(0, colon));
  port = colon == std::string::npos ? "" : text.substr(colon + 1);
  if (!host.empty() && host.back() == '.')
    host.pop_back();
  if (host.empty() || host.size() > 253 || port.size() > 5 || !std::all_of(host.begin(), host.end(), IsHostChar))
    return false;
  return std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void AddName(std::vector<std::string>& names, const std::string& name) {
  if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
    names.push_back(name);
}

}  // namespace

bool CAccessControl::IsOwnHost(const std::string& text, const std::vector<std::string>& addresses, uint16_t port,
                               const std::vector<std::string>& names) {
  if (text.empty())
    return true;
  std::string host, portText;
  if (!SplitHost(text, host, portText))
    return false;
  if (!portText.empty() && portText != std::to_string(port))
    return false;
  return std::find(addresses.begin(), addresses.end(), host) != addresses.end() ||
         std::find(names.begin(), names.end(), host) != names.end();
}

std::vector<std::string> CAccessControl::OwnNames(const std::string& hostname, const std::string& resolvConf) {
  std::vector<std::string> names;
  const std::string full = vxm::ToLowerAscii(hostname);
  const std::string label = full.substr(0, full.find('.'));
  if (label.empty())
    return names;
  AddName(names, full);
  AddName(names, label);
  AddName(names, label + ".local");
  std::istringstream lines(resolvConf);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string keyword, domain;
    words >> keyword;
    if (keyword != "search" && keyword != "domain")
      continue;
    while (words >> domain) {
      domain = vxm::ToLowerAscii(domain);
      if (!domain.empty() && domain.back() == '.')
        domain.pop_back();
      if (!domain.empty())
        AddName(names, label + "." + domain);
    }
  }
  return names;
}

std::vector<std::string> CAccessControl::MachineNames() {
  char hostname[256] = {0};
  if (gethostname(hostname, sizeof hostname - 1) != 0)
    return {};
  std::ifstream file("/etc/resolv.conf");
  std::stringstream text;
  text << file.rdbuf();
  return OwnNames(hostname, text.str());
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
