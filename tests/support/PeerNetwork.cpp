#include "support/PeerNetwork.h"

#include <chrono>
#include <thread>

#include "support/MediaFixtures.h"
#include "support/NetNs.h"
#include "support/TestEnv.h"

namespace vxmtest {

namespace {

// The holder's network namespace differs from ours once unshare has run.
bool InOwnNamespace(pid_t pid) {
  const std::string ours = CommandOutput("readlink /proc/self/ns/net");
  const std::string theirs = CommandOutput("readlink /proc/" + std::to_string(pid) + "/ns/net");
  return !theirs.empty() && theirs != ours;
}

}  // namespace

bool CPeerNetwork::Run(const std::vector<std::string>& args, std::string& error) const {
  if (RunProgram(args) == 0) return true;
  error = "failed:";
  for (const std::string& arg : args) error += " " + arg;
  return false;
}

std::vector<std::string> CPeerNetwork::Inside(const std::vector<std::string>& args) const {
  std::vector<std::string> all = {"nsenter", "-t", std::to_string(m_holder.Pid()), "-n", "--"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

bool CPeerNetwork::Open(std::string& error) {
  if (!InTestNamespace()) {
    error = "needs the private test network namespace";
    return false;
  }
  if (!m_holder.Start({"unshare", "-n", "sleep", "600"}, "/dev/null")) {
    error = "unshare did not start";
    return false;
  }
  for (int i = 0; i < 200 && !InOwnNamespace(m_holder.Pid()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string pid = std::to_string(m_holder.Pid());
  const std::string here = std::string(kAddrHere) + "/24", there = std::string(kAddrThere) + "/24";
  if (!Run({"ip", "link", "add", kLinkHere, "type", "veth", "peer", "name", kLinkThere, "netns", pid}, error) ||
      !Run({"ip", "addr", "add", here, "dev", kLinkHere}, error) ||
      !Run({"ip", "link", "set", kLinkHere, "multicast", "on", "up"}, error) ||
      !Run(Inside({"ip", "link", "set", "lo", "up"}), error) ||
      !Run(Inside({"ip", "addr", "add", there, "dev", kLinkThere}), error) ||
      !Run(Inside({"ip", "link", "set", kLinkThere, "multicast", "on", "up"}), error) ||
      !Run(Inside({"ip", "route", "add", "default", "via", kAddrHere}), error))
    return false;
  // Our side answers the peer from the address it was asked on, as the first pair does.
  for (const char* setting : {"accept_local", "rp_filter"})
    WriteFile(std::string("/proc/sys/net/ipv4/conf/") + kLinkHere + "/" + setting,
              std::string(setting) == "rp_filter" ? "0" : "1");
  return true;
}

CPeerNetwork::~CPeerNetwork() {
  // The pair goes with the peer's namespace, which goes with its last process.
  m_holder.Kill();
  RunProgram({"ip", "link", "del", kLinkHere});
}

}  // namespace vxmtest
