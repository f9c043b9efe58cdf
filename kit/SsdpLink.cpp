#include "kit/SsdpLink.h"

#include <algorithm>

#include "kit/LogManager.h"
#include "kit/SsdpAnnouncer.h"

namespace {

// The link of `entry`'s interface, opened when new; null when its listener is
// required and cannot join the group.
CSsdpLink* LinkOf(std::vector<CSsdpLink>& links, const CNetworkInterface& entry,
                  const CSsdpLink::Options& options) {
  auto known = std::find_if(links.begin(), links.end(), [&](const CSsdpLink& l) { return l.index == entry.index; });
  if (known != links.end())
    return &*known;
  CSsdpLink link;
  link.index = entry.index;
  int result = link.listener.Open("", CSsdpAnnouncer::kPort, true);
  if (result == 0)
    result = link.listener.JoinGroup(CSsdpAnnouncer::kGroup, entry.address);
  if (result != 0) {
    LOG_PLATINUM(options.partial ? LOG_WARNING : LOG_SEVERE, "Cannot join the SSDP group on %s: %d",
                 entry.address.c_str(), result);
    if (!options.partial)
      return nullptr;
    link.listener.Close();
  }
  links.push_back(std::move(link));
  return &links.back();
}

}  // namespace

std::vector<CSsdpLink> CSsdpLink::OpenAll(const std::vector<CNetworkInterface>& interfaces,
                                          const Options& options) {
  std::vector<CSsdpLink> links;
  for (const auto& entry : interfaces) {
    CSsdpLink* link = LinkOf(links, entry, options);
    if (!link)
      continue;
    CUdpSocket sender;
    const int opened = options.open_sender ? options.open_sender(entry.address, sender)
                                           : sender.Open(entry.address, 0, false);
    if (opened != 0 || sender.SetMulticastInterface(entry.address, options.multicast_ttl, true) != 0) {
      LOG_PLATINUM(LOG_SEVERE, "Cannot open an SSDP socket on %s", entry.address.c_str());
      continue;
    }
    link->addresses.push_back(entry);
    link->senders.push_back(std::move(sender));
  }
  std::erase_if(links, [&](const CSsdpLink& l) {
    return options.partial ? l.senders.empty() && !l.listener.IsOpen() : l.senders.empty();
  });
  return links;
}
