#pragma once
// The firewall exceptions the system wants: the two programs and the ports
// 1900/UDP and 2869/TCP. They are recorded in the data folder's
// "VexmiraFirewall.rules" and reported; no host firewall is changed. Each
// opening is added once and only when it is not listed enabled already; nothing
// is removed. Results are 0 or an errno. One thread at a time.
#include <string>
#include <vector>

class CFirewall {
public:
  struct SEntry {
    bool port = false;
    std::string target;  // program path, or the port number
    int protocol = 0;    // IP protocol number of a port (17 UDP, 6 TCP)
    std::string name;
    bool enabled = true;
  };
  static constexpr const char* kPortName = "Vexmira Media";

  // Authorizes one program; logs its failure.
  static void Open(const std::string& program, const std::string& name);
  // Opens one port; logs its failure.
  static void Open(long port, int protocol);

  // The "firewall" word: the manager and the server in `programFolder`, then the
  // ports, in this order; prints the recorded openings. 0 when all four are recorded.
  static int OpenFirewall(const std::string& programFolder);

  static std::string RecordPath();
  // The recorded entries, in file order; false when the data folder cannot be reached.
  static bool Load(std::vector<SEntry>& entries);
  // One line per entry as a user would read it ("port 1900/udp (Vexmira Media)").
  static std::string Describe(const SEntry& entry);

  static int WindowsFirewallPortAdd(std::vector<SEntry>& entries, long port, int protocol);
  static int WindowsFirewallAddApp(std::vector<SEntry>& entries, const std::string& program, const std::string& name);

private:
  static int Save(const std::vector<SEntry>& entries);
};
