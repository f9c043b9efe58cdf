// Our control point against a real renderer: gmediarender, started inside the
// test namespace on vxm1, plays a WAV tone served from vxm0; the transport
// state comes back through the decoded LastChange events.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

#include "kit/ControlPoint.h"
#include "kit/HttpServer.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "kit/Uuid.h"
#include "support/MediaFixtures.h"
#include "support/NetNs.h"
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

namespace {

using namespace std::chrono_literals;
// Only labels the renderer; CRendererWatch matches on the uuid.
constexpr const char* kName = "VexmiraTestRenderer";
constexpr const char* kAvTransport = "urn:schemas-upnp-org:service:AVTransport:1";

// Keeps the renderer of `uuid` and every TransportState its events carried
// (other tests' renderers announce in the same namespace).
class CRendererWatch : public CControlPointListener {
public:
  // The test generates the uuid and also passes it to gmediarender with -u, so the match does not
  // depend on the friendly name.
  explicit CRendererWatch(std::string uuid) : m_uuid(std::move(uuid)) {}
  int OnDeviceAdded(const CUpnpDeviceRef& device) override {
    std::lock_guard lock(m_lock);
    if (device->uuid == m_uuid)
      m_device = device;
    m_cond.notify_all();
    return 0;
  }
  int OnDeviceRemoved(const CUpnpDeviceRef&) override { return 0; }
  int OnActionResponse(int, const CUpnpDeviceRef&, CSoapAction&, void*) override { return 0; }
  int OnEventNotify(CUpnpService& service, const std::vector<std::pair<std::string, std::string>>& vars) override {
    std::lock_guard lock(m_lock);
    // Compares addresses, not types: another renderer's AVTransport has the same type but is a
    // different object. Events that come before OnDeviceAdded has stored the device are dropped as
    // well.
    if (!m_device || m_device->FindServiceByType(service.Type()) != &service)
      return 0;
    for (const auto& [name, value] : vars) {
      // States are appended, never replaced, so a short one is not lost: after STOPPED, PLAYING,
      // STOPPED a later WaitState("PLAYING") still succeeds at once.
      if (name == "TransportState" && service.Type() == kAvTransport)
        m_states.push_back(value);
      // Only the arrival counts; the value is not kept.
      if (name == "Volume")
        m_volumeSeen = true;
    }
    m_cond.notify_all();
    return 0;
  }
  CUpnpDeviceRef WaitDevice(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_lock);
    m_cond.wait_for(lock, limit, [&] { return m_device != nullptr; });
    return m_device;
  }
  // Waits for an event carrying `state` ("": any state).
  bool WaitState(const std::string& state, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_lock);
    // Searches the whole history, including states that came before the call, and returns false
    // once `limit` has passed without a match.
    return m_cond.wait_for(lock, limit, [&] {
      return state.empty() ? !m_states.empty() : std::find(m_states.begin(), m_states.end(), state) != m_states.end();
    });
  }
  bool WaitVolume(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_lock);
    return m_cond.wait_for(lock, limit, [&] { return m_volumeSeen; });
  }

private:
  const std::string m_uuid;
  std::mutex m_lock;
  std::condition_variable m_cond;
  CUpnpDeviceRef m_device;
  std::vector<std::string> m_states;
  bool m_volumeSeen = false;
};

// Serves the same file whatever path is asked for, so the "/tone.wav" in the URL below is just a
// name.
class CFileHandler : public CHttpRequestHandler {
public:
  explicit CFileHandler(std::string path) : m_path(std::move(path)) {}
  int SetupResponse(const CHttpRequest&, CHttpResponse& response) override {
    response.SetContentType("audio/wav");
    return response.SetFileBody(m_path) ? KIT_SUCCESS : KIT_ERROR_NO_SUCH_ITEM;
  }

private:
  std::string m_path;
};

class ControlPointRendererTest : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    // Switches logging off except for the "platinum" logger, whose records m_log collects for
    // Story. The log manager is shared by the process, so TearDown has to undo this.
    ASSERT_TRUE(CLogManager::Instance().Configure("plist:.handlers=;.level=OFF;platinum.level=ALL"));
    CLogManager::Instance().AddHandler(m_log);
  }
  void TearDown() override {
    // Undoes SetUp in reverse, with the base fixture last.
    CLogManager::Instance().RemoveHandler(m_log);
    CLogManager::Instance().Reset();
    CTestEnv::TearDown();
  }
  // What went wrong: our control point's log and the renderer's own lines.
  std::string Story(const std::string& log) const {
    std::string text;
    for (const CLogRecord& record : m_log->Records()) text += record.message + "\n";
    std::istringstream lines(vxmtest::ReadFile(log));
    // The size is tested before a line is added, so the text can pass 8000 by one line: at 7990 a
    // further line still goes in whole. The control point's records come first and are not cut; if
    // they alone reach 8000, no renderer line follows.
    for (std::string line; std::getline(lines, line) && text.size() < 8000;)
      if (line.find("| connmgr]") == std::string::npos) text += line + "\n";
    return text;
  }

  std::shared_ptr<CLogCaptureHandler> m_log = std::make_shared<CLogCaptureHandler>();
};

}  // namespace

TEST_F(ControlPointRendererTest, SeesTheTransportStateChangeAfterPlay) {
  VXM_REQUIRE_NETNS();
  if (std::system("command -v gmediarender >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "gmediarender is not installed";
  const std::string file = vxmtest::MakeWav(Root(), 4);
  if (file.empty())
    GTEST_SKIP() << "ffmpeg could not make the tone";
  // Declared before the server that uses it, so it is destroyed after it.
  CFileHandler files(file);
  CHttpServer::Options http;
  // Port 0 lets the system pick a free port; the real one is known only after Start, through
  // BoundAddress.
  http.address = CSocketAddress(vxmtest::kAddrA, 0);
  CHttpServer media(files, http);
  ASSERT_EQ(media.Start(), KIT_SUCCESS);

  vxmtest::CPeerProcess renderer;
  const std::string log = Root() + "gmediarender.out";
  const std::string uuid = CUuid::Generate();
  // sync=true makes fakesink consume the audio at clock speed; without it the tone would be
  // swallowed at once and PLAYING could pass in an instant. The renderer logs to stdout, which
  // lands in the file Story reads.
  ASSERT_TRUE(renderer.Start({"gmediarender", "-I", vxmtest::kVethB, "-f", kName, "-u", uuid,
                              "--gstout-audiopipe", "fakesink sync=true", "--gstout-videosink", "fakesink",
                              "--logfile", "stdout"},
                             log));
  CControlPoint::Options options;
  options.addresses = {vxmtest::kAddrA};
  options.search_target = "urn:schemas-upnp-org:device:MediaRenderer:1";
  options.mx = 1;
  options.search_repeat = 5000ms;
  // The whole suite announces from the same two addresses at once.
  options.max_devices_per_address = 64;
  options.new_devices_per_minute = 1000;
  CControlPoint cp(options);
  CRendererWatch watch(uuid);
  // Added before Start so that no early device is missed. The watch leaves WantsEvents at its
  // default and the test never calls Subscribe: the control point subscribes by itself.
  cp.AddListener(&watch);
  ASSERT_EQ(cp.Start(), KIT_SUCCESS);
  // The bounds allow for a loaded machine (the whole suite at once); each wait
  // ends as soon as its answer comes.
  CUpnpDeviceRef device = watch.WaitDevice(40000ms);
  ASSERT_TRUE(device) << Story(log);
  // The initial events: the transport state and the volume, decoded from LastChange.
  ASSERT_TRUE(watch.WaitState("", 15000ms)) << Story(log);
  // Not fatal, since playback can still be tested without a volume event.
  EXPECT_TRUE(watch.WaitVolume(15000ms)) << Story(log);
  // A plain pointer into the device, which owns its services; `device` keeps it valid to the end
  // of the test.
  CUpnpService* transport = device->FindServiceByType(kAvTransport);
  ASSERT_NE(transport, nullptr);

  // CreateAction gives null when the service does not offer the action, hence the check before
  // arguments are set. The URI has to be set before Play, which has nothing to play otherwise.
  auto set = cp.CreateAction(device, kAvTransport, "SetAVTransportURI");
  ASSERT_TRUE(set);
  set->SetArgumentValue("InstanceID", "0");
  set->SetArgumentValue("CurrentURI", "http://" + media.BoundAddress().ToString() + "/tone.wav");
  set->SetArgumentValue("CurrentURIMetaData", "");
  ASSERT_EQ(cp.CallAction(device, *set), KIT_SUCCESS) << set->ErrorCode();
  auto play = cp.CreateAction(device, kAvTransport, "Play");
  ASSERT_TRUE(play);
  play->SetArgumentValue("InstanceID", "0");
  play->SetArgumentValue("Speed", "1");
  ASSERT_EQ(cp.CallAction(device, *play), KIT_SUCCESS) << play->ErrorCode();
  // Play returning success only means that the request was accepted; the event shows that playback
  // began.
  EXPECT_TRUE(watch.WaitState("PLAYING", 20000ms)) << Story(log);
  std::string state;
  EXPECT_TRUE(transport->GetStateVariableValue("TransportState", state));
  // The tone is short and may have ended by now, so STOPPED is as good as PLAYING. Any other
  // value, such as PAUSED_PLAYBACK, fails.
  EXPECT_TRUE(state == "PLAYING" || state == "STOPPED" || state == "TRANSITIONING") << state;
  std::string actions;
  // Checks that the events filled this variable too; its content is left open because it depends
  // on the state.
  EXPECT_TRUE(transport->GetStateVariableValue("CurrentTransportActions", actions));
  cp.RemoveListener(&watch);
  cp.Stop();
  // Stopped last, as the renderer fetches the tone from this server while it plays.
  media.Stop();
}
