#pragma once
// Which media server a renderer fetches our files from: among the servers the
// control point knows, ours are on one of this machine's addresses, on the
// configured port or with an identity the server program stored for that
// address and port. A renderer bound to one server address (DeviceAccessIP)
// takes ours on that address only; any other takes ours on the address it was
// found on, else one in its subnet. None there is no choice (the server
// answers a client only on an address of the client's subnet); only for a
// renderer whose address is not known, one on the configured port, else the
// first of ours.
#include <map>
#include <string>
#include <vector>

#include "kit/NetworkInterfaces.h"

struct CServerChoice {
  struct CServer {
    std::string uuid;
    std::string host;
    int port = 0;
  };

  std::vector<CNetworkInterface> interfaces;  // this machine's
  std::map<std::string, std::string> ids;     // "address:port" to UUID, as the server stored them
  int serverPort = 0;
  std::string accessIp;        // the device row's DeviceAccessIP
  std::string rendererHost;    // the renderer's address
  std::string rendererLocal;   // our address on which the renderer was found

  // True when `server` is ours.
  bool Ours(const CServer& server) const;
  // The position in `servers` of the one to use; -1 when none of ours fits.
  // `elsewhere` tells that ours were found, none on the renderer's network.
  int Choose(const std::vector<CServer>& servers, bool& elsewhere) const;
};
