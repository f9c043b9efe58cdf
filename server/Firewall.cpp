/*
 * Keeps a list of wanted firewall openings in a text file and touches nothing else. Both forms of
 * Open load the whole list, let an add method insert or enable one entry, and that method writes
 * the list back through Save. No state lives between calls except the file, so each call sees what
 * the one before it stored. OpenFirewall runs the four openings in turn, then loads the list again
 * to print it and to work out its result.
 */
#include "server/Firewall.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "kit/LogManager.h"
#include "platform/Folders.h"

namespace {

// A line: kind, target, protocol, name, enabled; separated by tabs.
bool ParseLine(const std::string& line, CFirewall::SEntry& entry) {
  // The fields port, 1900, 17, Vexmira Media and 1 give an enabled port entry. A line with another
  // number of fields or an unknown kind is refused; an empty last field is not counted by getline,
  // so such a line has only four.
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  if (fields.size() != 5 || (fields[0] != "port" && fields[0] != "application")) return false;
  entry.port = fields[0] == "port";
  entry.target = fields[1];
  entry.protocol = std::atoi(fields[2].c_str());
  entry.name = fields[3];
  entry.enabled = fields[4] == "1";
  return true;
}

// A tab or line break inside a value would shift the fields or split the line when the list is
// read again. The cast keeps bytes from 0x80 up, as in UTF-8 names, from being negative and so
// taken for control characters.
bool HasControl(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return false;
}

// The protocol matters only for ports: 1900 over UDP and 1900 over TCP are two entries, while a
// program is found by its path alone. The pointer leads into the vector and is invalid once an
// entry is appended.
CFirewall::SEntry* FindEntry(std::vector<CFirewall::SEntry>& entries, bool port, const std::string& target,
                             int protocol) {
  for (auto& entry : entries)
    if (entry.port == port && entry.target == target && (!port || entry.protocol == protocol)) return &entry;
  return nullptr;
}

}  // namespace

// An empty result means that the data folder is not available; Load and Save both test for it
// before they touch a file.
std::string CFirewall::RecordPath() {
  const std::string data = vxm::DataFolder(true);
  return data.empty() ? std::string() : data + "VexmiraFirewall.rules";
}

// Adds to `entries` without clearing it. A file that does not exist yet simply yields no lines and
// still counts as success, so the first opening starts from an empty list. Lines that ParseLine
// refuses are left out, and the next Save writes the file without them.
bool CFirewall::Load(std::vector<SEntry>& entries) {
  const std::string path = RecordPath();
  if (path.empty()) return false;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    SEntry entry;
    if (ParseLine(line, entry)) entries.push_back(entry);
  }
  return true;
}

int CFirewall::Save(const std::vector<SEntry>& entries) {
  const std::string path = RecordPath();
  if (path.empty()) return ENOENT;
  // The list is written to a second file that then takes the place of the first by rename. A write
  // that fails halfway thus leaves the old list intact.
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (const SEntry& e : entries)
      out << (e.port ? "port" : "application") << '\t' << e.target << '\t' << e.protocol << '\t' << e.name << '\t'
          << (e.enabled ? 1 : 0) << '\n';
    // Write errors may show only when the buffer is flushed, so the stream is tested here. The end
    // of the block closes the file before it is renamed.
    if (!out.flush()) return EIO;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
}

std::string CFirewall::Describe(const SEntry& entry) {
  if (!entry.port) return "application " + entry.target + " (" + entry.name + ")";
  const char* protocol = entry.protocol == 17 ? "udp" : entry.protocol == 6 ? "tcp" : "?";
  return "port " + entry.target + "/" + protocol + " (" + entry.name + ")";
}

// An opening that is already enabled returns 0 without writing the file. One that is listed but
// disabled is replaced where it stands, so it keeps its place in the list and no second entry
// arises.
int CFirewall::WindowsFirewallPortAdd(std::vector<SEntry>& entries, long port, int protocol) {
  const std::string target = std::to_string(port);
  SEntry* entry = FindEntry(entries, true, target, protocol);
  if (entry && entry->enabled) {
    LOG_VXMM(LOG_INFO, "Port %ld is open in the firewall.", port);
    return 0;
  }
  LOG_VXMM(LOG_INFO, "Port %ld is not open in the firewall.", port);
  if (entry)
    *entry = SEntry{true, target, protocol, kPortName, true};
  else
    entries.push_back(SEntry{true, target, protocol, kPortName, true});
  const int rc = Save(entries);
  if (rc != 0) {
    LOG_VXMM(LOG_SEVERE, "Add failed: 0x%08lx", static_cast<unsigned long>(rc));
    return rc;
  }
  LOG_VXMM(LOG_INFO, "Port %ld is now open in the firewall.", port);
  return 0;
}

int CFirewall::WindowsFirewallAddApp(std::vector<SEntry>& entries, const std::string& program,
                                     const std::string& name) {
  // Tested before the list is touched, as these texts go into the file unescaped. The code in the
  // log is an errno in hexadecimal: EINVAL, 22 on Linux, appears as 0x00000016.
  if (program.empty() || HasControl(program) || HasControl(name)) {
    LOG_VXMM(LOG_SEVERE, "SysAllocString failed: 0x%08lx", static_cast<unsigned long>(EINVAL));
    return EINVAL;
  }
  SEntry* entry = FindEntry(entries, false, program, 0);
  if (entry && entry->enabled) {
    LOG_VXMM(LOG_INFO, "Authorized application %s is enabled in the firewall.", program.c_str());
    return 0;
  }
  LOG_VXMM(LOG_INFO, "Authorized application %s is disabled in the firewall.", program.c_str());
  if (entry)
    *entry = SEntry{false, program, 0, name, true};
  else
    entries.push_back(SEntry{false, program, 0, name, true});
  const int rc = Save(entries);
  if (rc != 0) {
    LOG_VXMM(LOG_SEVERE, "Add failed: 0x%08lx", static_cast<unsigned long>(rc));
    return rc;
  }
  LOG_VXMM(LOG_INFO, "Authorized application %s is now enabled in the firewall.", program.c_str());
  return 0;
}

// The outcome goes to the log only. A caller that needs to know whether the entry was stored has
// to load the list again, as OpenFirewall does.
void CFirewall::Open(const std::string& program, const std::string& name) {
  std::vector<SEntry> entries;
  if (!Load(entries)) {
    LOG_VXMM(LOG_SEVERE, "WindowsFirewallInitialize failed: 0x%08lx", static_cast<unsigned long>(ENOENT));
    return;
  }
  const int rc = WindowsFirewallAddApp(entries, program, name);
  if (rc != 0) LOG_VXMM(LOG_SEVERE, "WindowsFirewallAddApp failed: 0x%08lx", static_cast<unsigned long>(rc));
}

void CFirewall::Open(long port, int protocol) {
  std::vector<SEntry> entries;
  if (!Load(entries)) {
    LOG_VXMM(LOG_SEVERE, "WindowsFirewallInitialize failed: 0x%08lx", static_cast<unsigned long>(ENOENT));
    return;
  }
  const int rc = WindowsFirewallPortAdd(entries, port, protocol);
  if (rc != 0) LOG_VXMM(LOG_SEVERE, "WindowsFirewallPortAdd failed: 0x%08lx", static_cast<unsigned long>(rc));
}

int CFirewall::OpenFirewall(const std::string& programFolder) {
  // The folder and the program name are joined directly, so `programFolder` must end with a
  // separator. A failed opening does not keep the following ones from being tried.
  Open(programFolder + "VexmiraMedia", "Vexmira Media");
  Open(programFolder + "VexmiraMediaServer", "Vexmira Media Server");
  Open(1900, 17);
  Open(2869, 6);
  std::vector<SEntry> entries;
  // Reads the file afresh so that the printout and the result reflect what was stored. If that
  // fails the list is empty, nothing is printed below the heading and the result is 1.
  Load(entries);
  std::printf("Firewall openings wanted (recorded in %s; no host firewall was changed):\n", RecordPath().c_str());
  for (const SEntry& entry : entries)
    if (entry.enabled) std::printf("  %s\n", Describe(entry).c_str());
  const bool complete = FindEntry(entries, false, programFolder + "VexmiraMedia", 0) &&
                        FindEntry(entries, false, programFolder + "VexmiraMediaServer", 0) &&
                        FindEntry(entries, true, "1900", 17) && FindEntry(entries, true, "2869", 6);
  return complete ? 0 : 1;
}
