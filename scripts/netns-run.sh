#!/usr/bin/env bash
# Runs a command inside a private network namespace: loopback with multicast and
# a veth pair (vxm0 10.254.1.1/24, vxm1 10.254.1.2/24) whose two ends both stay
# inside, and twenty client addresses of that subnet on loopback. Nothing the
# command sends leaves the machine.
set -euo pipefail
if [ "${VXM_IN_NETNS:-}" != 1 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare -n env VXM_IN_NETNS=1 "$0" "$@"
  else
    exec unshare -rn env VXM_IN_NETNS=1 "$0" "$@"
  fi
fi
# One ip process for each batch: every test program sets up a namespace of
# its own (scripts/netns-own.sh).
printf 'link set lo up\nlink set lo multicast on\n' | ip -batch -
ip route add 239.0.0.0/8 dev lo 2>/dev/null || true
# The fixed server ports of the tests and of the peers (gerbera 49200, rygel
# 49300) are never handed out as ephemeral ports here.
{ echo "49200,49300,49494,49700,49710,53000-54999" > /proc/sys/net/ipv4/ip_local_reserved_ports; } 2>/dev/null || true
if ip link add vxm0 type veth peer name vxm1 2>/dev/null; then
  # Twenty-four more client addresses in the veth subnet, on loopback (so
  # that no server takes them for an interface of its own), for tests that
  # need many clients: 10.254.1.100 to 10.254.1.123.
  {
    echo "addr add 10.254.1.1/24 dev vxm0"
    echo "addr add 10.254.1.2/24 dev vxm1"
    for i in vxm0 vxm1; do echo "link set $i multicast on"; echo "link set $i up"; done
    for i in $(seq 100 123); do echo "addr add 10.254.1.$i/32 dev lo"; done
  } | ip -batch -
  # Both ends live here, so a datagram from one arrives with a local source
  # address: accept it instead of dropping it as martian.
  for c in all default vxm0 vxm1; do
    echo 1 > /proc/sys/net/ipv4/conf/$c/accept_local 2>/dev/null || true
    echo 0 > /proc/sys/net/ipv4/conf/$c/rp_filter 2>/dev/null || true
  done
  export VXM_TEST_NETNS=1
else
  echo "netns-run: veth pair unavailable; network tests will skip" >&2
fi
exec "$@"
