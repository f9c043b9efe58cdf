// Our control point against a real media server: minidlna, started inside the
// test namespace on vxm0 with a temporary configuration and a two-file folder.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "common/PathUtils.h"
#include "kit/ControlPoint.h"
#include "kit/Result.h"
#include "platform/Folders.h"
#include "support/MediaFixtures.h"
#include "support/NetNs.h"
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

namespace {

using namespace std::chrono_literals;

// Bridges the control point's callbacks and the test body: OnDeviceAdded stores the match under
// m_lock and Wait blocks on m_cond until it is there. The other callbacks do nothing and return 0.
class CFound : public CControlPointListener {
public:
  int OnDeviceAdded(const CUpnpDeviceRef& device) override {
    std::lock_guard lock(m_lock);
    // Has to equal the friendly_name written to the configuration below. Devices of other tests
    // announce here too, so the first device reported need not be ours.
    if (device->friendly_name == "VexmiraTestPeer")
      m_device = device;
    m_cond.notify_all();
    return 0;
  }
  int OnDeviceRemoved(const CUpnpDeviceRef&) override { return 0; }
  int OnActionResponse(int, const CUpnpDeviceRef&, CSoapAction&, void*) override { return 0; }
  int OnEventNotify(CUpnpService&, const std::vector<std::pair<std::string, std::string>>&) override { return 0; }
  CUpnpDeviceRef Wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_lock);
    // The condition is tested before sleeping, so a device added before this call is not missed,
    // and a wake-up for some other device just goes back to waiting. After `limit` the returned
    // reference is null.
    m_cond.wait_for(lock, limit, [&] { return m_device != nullptr; });
    return m_device;
  }

private:
  std::mutex m_lock;
  std::condition_variable m_cond;
  CUpnpDeviceRef m_device;
};

class ControlPointPeerTest : public CTestEnv {};

}  // namespace

TEST_F(ControlPointPeerTest, FindsAndBrowsesMiniDlna) {
  VXM_REQUIRE_NETNS();
  if (std::system("command -v minidlnad >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "minidlnad is not installed";
  const std::string media = Root() + "media/";
  ASSERT_TRUE(vxm::MakeFolders(media) && vxm::MakeFolders(Root() + "db/") && vxm::MakeFolders(Root() + "log/"));
  if (vxmtest::MakeMp3(media, "tone.mp3").empty() || vxmtest::MakeJpeg(media, "picture.jpg").empty())
    GTEST_SKIP() << "ffmpeg could not make the media files";
  const std::string conf = Root() + "minidlna.conf";
  // With inotify=no the daemon does not watch the folder for changes, so both media files have to
  // exist before it starts.
  ASSERT_TRUE(vxmtest::WriteFile(conf, "port=8200\nnetwork_interface=" + std::string(vxmtest::kVethA) +
                                           "\nmedia_dir=" + media + "\ndb_dir=" + Root() + "db\nlog_dir=" +
                                           Root() + "log\nfriendly_name=VexmiraTestPeer\ninotify=no\n"));
  vxmtest::CPeerProcess peer;
  // -d keeps minidlnad in the foreground instead of detaching, so the started process is the
  // daemon itself.
  ASSERT_TRUE(peer.Start({"minidlnad", "-d", "-f", conf, "-P", conf + ".pid"}, Root() + "minidlna.out"));

  CControlPoint::Options options;
  options.addresses = {vxmtest::kAddrB};
  options.search_target = "urn:schemas-upnp-org:device:MediaServer:1";
  options.mx = 1;
  // Shorter than the 8 s wait below, so a search sent before the daemon listens is followed by
  // another in time.
  options.search_repeat = 5000ms;
  // The whole suite announces from the same two addresses at once.
  options.max_devices_per_address = 64;
  options.new_devices_per_minute = 1000;
  CControlPoint cp(options);
  CFound found;
  cp.AddListener(&found);
  ASSERT_EQ(cp.Start(), KIT_SUCCESS);
  CUpnpDeviceRef server = found.Wait(8000ms);
  ASSERT_TRUE(server) << vxmtest::ReadFile(Root() + "minidlna.out").substr(0, 2000);
  EXPECT_TRUE(server->FindServiceById("urn:upnp-org:serviceId:ContentDirectory"));

  // Browse the folder view until the scan has put both files there (bounded).
  std::string result;
  std::string total;
  for (int attempt = 0; attempt < 40; ++attempt) {
    auto browse = cp.CreateAction(server, "urn:schemas-upnp-org:service:ContentDirectory:1", "Browse");
    ASSERT_TRUE(browse);
    // The first round reads the root container, later ones the folder view; only the latter may
    // end the loop.
    browse->SetArgumentValue("ObjectID", attempt == 0 ? "0" : "64");
    browse->SetArgumentValue("BrowseFlag", "BrowseDirectChildren");
    browse->SetArgumentValue("Filter", "*");
    browse->SetArgumentValue("StartingIndex", "0");
    // In ContentDirectory a count of 0 asks for all entries.
    browse->SetArgumentValue("RequestedCount", "0");
    browse->SetArgumentValue("SortCriteria", "");
    ASSERT_EQ(cp.CallAction(server, *browse), KIT_SUCCESS) << browse->ErrorCode();
    result = browse->GetArgumentValue("Result");
    total = browse->GetArgumentValue("TotalMatches");
    // Holds in each round, since even an empty listing comes wrapped in DIDL-Lite.
    EXPECT_NE(result.find("DIDL-Lite"), std::string::npos);
    if (attempt > 0 && total == "2")
      break;
    // 40 rounds of 250 ms give the scan about 10 s, plus the calls themselves.
    std::this_thread::sleep_for(250ms);
  }
  // If the rounds run out, the last answer is judged: a scan stuck at one file leaves "1" and
  // fails here.
  EXPECT_EQ(total, "2");
  EXPECT_NE(result.find("Test Tone"), std::string::npos) << result;
  EXPECT_NE(result.find("picture"), std::string::npos) << result;
  cp.RemoveListener(&found);
  cp.Stop();
}
