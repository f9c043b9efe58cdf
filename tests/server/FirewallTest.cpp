// The firewall word records the wanted openings once and reports them; a
// disabled entry is enabled again under its name.
#include <fstream>

#include "ProgramTestEnv.h"
#include "server/Firewall.h"
#include "support/TestEnv.h"

namespace {

// Runs the firewall code against a record file and checks both that file and the log. Opening goes
// through the record each time: an entry that is already enabled is only reported, a missing or
// disabled one is changed and logged as such. Load turns the file back into entries for the
// checks.
class FirewallTest : public CProgramTestEnv {};

TEST_F(FirewallTest, TwiceRecordsEachOpeningOnce) {
  ASSERT_EQ(CFirewall::OpenFirewall("/opt/vxm/"), 0);
  EXPECT_TRUE(Logged("Port 1900 is now open in the firewall."));
  EXPECT_TRUE(Logged("Authorized application /opt/vxm/VexmiraMedia is now enabled in the firewall."));
  const std::string first = vxmtest::ReadFile(CFirewall::RecordPath());
  // Cleared so that the checks below see the second run's messages alone.
  ClearLog();
  ASSERT_EQ(CFirewall::OpenFirewall("/opt/vxm/"), 0);
  EXPECT_EQ(vxmtest::ReadFile(CFirewall::RecordPath()), first);
  // "is now" belongs to a change; an unchanged entry is logged as "is open" or "is enabled".
  EXPECT_FALSE(Logged("is now"));
  for (const char* line : {"Port 1900 is open in the firewall.", "Port 2869 is open in the firewall.",
                           "Authorized application /opt/vxm/VexmiraMedia is enabled in the firewall.",
                           "Authorized application /opt/vxm/VexmiraMediaServer is enabled in the firewall."})
    EXPECT_TRUE(Logged(line, LOG_INFO)) << line;

  std::vector<CFirewall::SEntry> entries;
  ASSERT_TRUE(CFirewall::Load(entries));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(CFirewall::Describe(entries[0]), "application /opt/vxm/VexmiraMedia (Vexmira Media)");
  EXPECT_EQ(CFirewall::Describe(entries[1]), "application /opt/vxm/VexmiraMediaServer (Vexmira Media Server)");
  EXPECT_EQ(CFirewall::Describe(entries[2]), "port 1900/udp (Vexmira Media)");
  EXPECT_EQ(CFirewall::Describe(entries[3]), "port 2869/tcp (Vexmira Media)");
}

TEST_F(FirewallTest, DisabledEntriesAreAddedAgain) {
  // One entry a line, fields split by tabs; the final 0 marks it disabled. 17 is the IP protocol
  // number of UDP.
  ASSERT_TRUE(vxmtest::WriteFile(CFirewall::RecordPath(),
                                 "port\t1900\t17\tOld\t0\napplication\t/opt/vxm/VexmiraMedia\t0\tOld\t0\n"));
  CFirewall::Open(1900, 17);
  CFirewall::Open("/opt/vxm/VexmiraMedia", "Vexmira Media");
  EXPECT_TRUE(Logged("Port 1900 is not open in the firewall."));
  EXPECT_TRUE(Logged("Authorized application /opt/vxm/VexmiraMedia is disabled in the firewall."));
  std::vector<CFirewall::SEntry> entries;
  ASSERT_TRUE(CFirewall::Load(entries));
  // Still two: the old entries are replaced, not joined by enabled doubles.
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& entry : entries) {
    EXPECT_TRUE(entry.enabled);
    EXPECT_EQ(entry.name, "Vexmira Media");
  }
}

TEST_F(FirewallTest, ProgramPathWithControlCharactersIsRefused) {
  std::vector<CFirewall::SEntry> entries;
  // Written as it is, the line break would end the entry and the rest would read as an open port.
  EXPECT_NE(CFirewall::WindowsFirewallAddApp(entries, "/opt/x\nport\t1\t6\tx\t1", "x"), 0);
  EXPECT_TRUE(entries.empty());
}

}  // namespace
