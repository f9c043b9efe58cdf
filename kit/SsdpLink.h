#pragma once
// One network interface's SSDP sockets: a listener on 0.0.0.0:1900 that joined
// 239.255.255.250 on that interface, and a multicast sender bound to each of
// the interface's addresses.
#include <functional>
#include <string>
#include <vector>

#include "kit/NetworkInterfaces.h"
#include "kit/UdpSocket.h"

struct CSsdpLink {
  struct Options {
    int multicast_ttl = 4;
    // false: a link needs its listener and a sender; true: either one will do.
    bool partial = false;
    // Binds the sender of an address; empty: a free port on the address.
    std::function<int(const std::string& address, CUdpSocket& socket)> open_sender;
  };

  // Groups `interfaces` by interface index and opens each link's sockets.
  // Failures are logged and leave the address (or the link) out.
  static std::vector<CSsdpLink> OpenAll(const std::vector<CNetworkInterface>& interfaces,
                                        const Options& options);

  unsigned index = 0;
  std::vector<CNetworkInterface> addresses;  // the addresses that have a sender
  CUdpSocket listener;
  std::vector<CUdpSocket> senders;  // one per address, in the same order
};
