/*
 * Picks, from the servers the control point found, the one a renderer can fetch our files from.
 * Choose scans the list through one helper that admits only servers passing Ours and then applies
 * a rule, so each rule yields its first match in list order. A bound address decides alone;
 * otherwise the renderer's local address and subnet come first, and the last rules apply only when
 * the renderer's address cannot be parsed.
 */
#include "core/player/ServerChoice.h"

#include <cstdint>

#include "common/StringUtils.h"

namespace {

bool Bound(const std::string& accessIp) { return accessIp.find('.', 1) != std::string::npos; }

}  // namespace

bool CServerChoice::Ours(const CServer& server) const {
  bool local = false;
  for (const CNetworkInterface& entry : interfaces)
    local = local || (!entry.loopback && entry.address != "0.0.0.0" && vxm::EqualsNoCase(entry.address, server.host));
  if (!local)
    return false;
  if (server.port == serverPort)
    return true;
  const auto id = ids.find(server.host + ":" + std::to_string(server.port));
  return id != ids.end() && vxm::EqualsNoCase(id->second, server.uuid);
}

int CServerChoice::Choose(const std::vector<CServer>& servers, bool& elsewhere) const {
  elsewhere = false;
  const auto first = [&](auto fits) {
    for (size_t i = 0; i < servers.size(); ++i)
      if (Ours(servers[i]) && fits(servers[i])) return static_cast<int>(i);
    return -1;
  };
  if (Bound(accessIp))
    return first([&](const CServer& s) { return vxm::EqualsNoCase(s.host, accessIp); });
  const auto inRendererSubnet = [&](const CServer& s) {
    for (const CNetworkInterface& entry : interfaces)
      if (vxm::EqualsNoCase(entry.address, s.host) &&
          CNetworkInterfaces::SameSubnet(s.host, rendererHost, entry.netmask))
        return true;
    return false;
  };
  const auto any = [](const CServer&) { return true; };
  for (const int chosen : {first([&](const CServer& s) { return vxm::EqualsNoCase(s.host, rendererLocal); }),
                           first(inRendererSubnet)})
    if (chosen >= 0) return chosen;
  if (uint32_t host = 0; CNetworkInterfaces::ParseAddress(rendererHost, host)) {
    elsewhere = first(any) >= 0;
    return -1;
  }
  for (const int chosen : {first([&](const CServer& s) { return s.port == serverPort; }), first(any)})
    if (chosen >= 0) return chosen;
  return -1;
}
