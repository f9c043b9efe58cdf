/*
 * Compares the running devices with the listed interfaces and works out which to remove and which
 * to add, without touching a device itself. The first pass in Make must finish before the second,
 * because it reserves the ports and addresses of all staying devices before any port is handed
 * out.
 */
#include "server/ServerAddressPlan.h"

#include <algorithm>

namespace {

bool SameEntry(const CNetworkInterface& a, const CNetworkInterface& b) {
  return a.address == b.address && a.name == b.name && a.netmask == b.netmask;
}

}  // namespace

int CServerAddressPlan::FreePort(const std::set<int>& taken, int firstPort) {
  for (int port = std::max(firstPort, 1); port <= 65535; ++port)
    if (!taken.count(port)) return port;
  return 0;
}

CServerAddressPlan CServerAddressPlan::Make(const std::vector<SHosted>& hosted,
                                            const std::vector<CNetworkInterface>& listed, int firstPort) {
  CServerAddressPlan plan;
  std::set<int> taken;
  std::set<std::string> served;  // addresses that have a device (or will have)
  for (size_t i = 0; i < hosted.size(); ++i) {
    const bool stays = std::any_of(listed.begin(), listed.end(),
                                   [&](const CNetworkInterface& entry) { return SameEntry(entry, hosted[i].entry); });
    if (stays) {
      taken.insert(hosted[i].port);
      served.insert(hosted[i].entry.address);
    } else {
      plan.remove.push_back(i);
    }
  }
  for (const CNetworkInterface& entry : listed) {
    // The insert is also the test: it fails for an address that has a staying device or was listed
    // before, so each address gets one device at most.
    if (!served.insert(entry.address).second) continue;
    // A moved address keeps its port when that is still free.
    int port = 0;
    for (const size_t i : plan.remove)
      if (hosted[i].entry.address == entry.address && !taken.count(hosted[i].port)) port = hosted[i].port;
    if (port == 0) port = FreePort(taken, firstPort);
    if (port != 0) taken.insert(port);
    plan.add.push_back({entry, port});
  }
  return plan;
}
