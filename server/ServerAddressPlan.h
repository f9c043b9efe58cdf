#pragma once
// What the server's devices must become when the machine's addresses change:
// a device whose address is gone (or moved to another interface or netmask)
// stops, and a listed address without a device gets one. Addresses that stay
// keep their ports; a moved one keeps its port; a new one takes the lowest
// port from the configured one that no staying device holds, as the start
// gives the configured port to the first address and one more to each further.
#include <set>
#include <string>
#include <vector>

#include "kit/NetworkInterfaces.h"

struct CServerAddressPlan {
  // A device that runs now.
  struct SHosted {
    CNetworkInterface entry;
    int port = 0;
  };
  struct SAdd {
    CNetworkInterface entry;
    int port = 0;  // 0: no port is left
  };

  std::vector<size_t> remove;  // positions in the hosted list, ascending
  std::vector<SAdd> add;       // in listed order

  static CServerAddressPlan Make(const std::vector<SHosted>& hosted, const std::vector<CNetworkInterface>& listed,
                                 int firstPort);
  // The lowest port from `firstPort` on that `taken` does not hold; 0 when none is left.
  static int FreePort(const std::set<int>& taken, int firstPort);
};
