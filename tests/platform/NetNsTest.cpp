// The test namespace: multicast between the two veth ends, and no host interface.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>

#include "support/NetNs.h"

namespace {

struct CFd {
  int fd;
  explicit CFd(int f) : fd(f) {}
  ~CFd() {
    if (fd >= 0) close(fd);
  }
};

in_addr Addr(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a;
}

}  // namespace

TEST(NetNs, OnlyTestInterfacesAreVisible) {
  VXM_REQUIRE_NETNS();
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  std::set<std::string> names;
  for (ifaddrs* i = list; i; i = i->ifa_next) names.insert(i->ifa_name);
  freeifaddrs(list);
  EXPECT_EQ(names, (std::set<std::string>{"lo", vxmtest::kVethA, vxmtest::kVethB}));
}

TEST(NetNs, MulticastCrossesTheVethPair) {
  VXM_REQUIRE_NETNS();
  const char* group = "239.255.255.250";
  const int port = 19000;

  CFd rx(socket(AF_INET, SOCK_DGRAM, 0));
  ASSERT_GE(rx.fd, 0);
  int on = 1;
  setsockopt(rx.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in bind_addr{};
  bind_addr.sin_family = AF_INET;
  bind_addr.sin_port = htons(port);
  bind_addr.sin_addr = Addr(group);
  ASSERT_EQ(bind(rx.fd, reinterpret_cast<sockaddr*>(&bind_addr), sizeof bind_addr), 0);
  ip_mreqn join{};
  join.imr_multiaddr = Addr(group);
  join.imr_ifindex = static_cast<int>(if_nametoindex(vxmtest::kVethB));
  ASSERT_EQ(setsockopt(rx.fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join), 0);

  CFd tx(socket(AF_INET, SOCK_DGRAM, 0));
  ASSERT_GE(tx.fd, 0);
  in_addr out_if = Addr(vxmtest::kAddrA);
  ASSERT_EQ(setsockopt(tx.fd, IPPROTO_IP, IP_MULTICAST_IF, &out_if, sizeof out_if), 0);
  int loop = 0;  // must arrive through the veth pair, not the local loop
  setsockopt(tx.fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  sockaddr_in to = bind_addr;
  const std::string text = "hello from vxm0";
  ASSERT_EQ(sendto(tx.fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(text.size()));

  pollfd p{rx.fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1) << "no datagram within 2 s";
  char buf[256];
  sockaddr_in from{};
  socklen_t from_len = sizeof from;
  ssize_t n = recvfrom(rx.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), text);
  char from_text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &from.sin_addr, from_text, sizeof from_text);
  EXPECT_STREQ(from_text, vxmtest::kAddrA);
}
