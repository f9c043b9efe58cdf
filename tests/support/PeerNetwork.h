#pragma once
// A second network for a peer program (a renderer): a network namespace of
// its own, inside the test namespace, joined to it by a veth pair (vxm2
// 10.254.2.1/24 on our side, vxm3 10.254.2.2/24 on the peer's, its default
// route through us). The peer reaches this machine only through vxm2, from
// 10.254.2.2, as a device on another network card would. Made only inside the
// test namespace; the namespace and the pair go with the object.
#include <sys/types.h>

#include <string>
#include <vector>

#include "support/PeerProcess.h"

namespace vxmtest {

class CPeerNetwork {
public:
  static constexpr const char* kLinkHere = "vxm2";
  static constexpr const char* kLinkThere = "vxm3";
  static constexpr const char* kAddrHere = "10.254.2.1";
  static constexpr const char* kAddrThere = "10.254.2.2";

  CPeerNetwork() = default;
  ~CPeerNetwork();
  CPeerNetwork(const CPeerNetwork&) = delete;
  CPeerNetwork& operator=(const CPeerNetwork&) = delete;

  // False (with the reason) outside the test namespace or when a step failed.
  bool Open(std::string& error);
  // `args` as run inside the peer's namespace.
  std::vector<std::string> Inside(const std::vector<std::string>& args) const;

private:
  bool Run(const std::vector<std::string>& args, std::string& error) const;
  CPeerProcess m_holder;  // keeps the namespace alive
};

}  // namespace vxmtest
