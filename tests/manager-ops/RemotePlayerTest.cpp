// The remote player's own pieces: the protocol-info match, the Browse answer,
// the search sockets' ports, and the player against a renderer of our own kit
// that faults, does not answer, lacks the Mute variable or AVTransport.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "FakeMediaServer.h"
#include "FakeRenderer.h"
#include "ManagerOpsEnv.h"
#include "OnlyDevices.h"
#include "RecordingNotifier.h"
#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "core/player/BrowsedObject.h"
#include "core/player/DBCtrlPoint.h"
#include "core/player/ProtocolInfo.h"
#include "core/player/ServerChoice.h"
#include "core/player/ThreadRemotePlayer.h"
#include "core/player/VXMMediaController.h"
#include "kit/DeviceDescriptionParser.h"
#include "kit/UdpSocket.h"
#include "kit/Uuid.h"
#include "support/MediaFixtures.h"
#include "support/NetNs.h"
#include "support/ThreadTicks.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(ProtocolInfoTest, SinkAcceptsResource) {
  // As the rows show, protocol, network and format must match, with * matching anything. The
  // fourth field decides when both sides name a DLNA.ORG_PN: a sink with MPEG_TS_HD_NA refuses
  // MPEG_PS_PAL, but one with MPEG_PS_PAL takes a resource that carries just DLNA.ORG_OP=01.
  const struct {
    const char* sink;
    const char* resource;
    bool accepted;
  } kCases[] = {
      {"http-get:*:audio/mpeg:*", "http-get:*:audio/mpeg:DLNA.ORG_PN=MP3;DLNA.ORG_OP=01", true},
      {"http-get:*:AUDIO/MPEG:*", "http-get:*:audio/mpeg:*", true},  // format without regard to case
      {"http-get:*:*:*", "http-get:*:video/mp4:*", true},
      {"http-get:*:audio/mpeg:*", "http-get:*:audio/wav:*", false},
      {"rtsp-rtp-udp:*:audio/mpeg:*", "http-get:*:audio/mpeg:*", false},
      {"http-get:lan:audio/mpeg:*", "http-get:wan:audio/mpeg:*", false},
      {"http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_TS_HD_NA", "http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_PAL", false},
      {"http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_PAL", "http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_PAL;DLNA.ORG_CI=1",
       true},
      {"http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_PAL", "http-get:*:video/mpeg:DLNA.ORG_OP=01", true},
      // Aliases of one type; parameters are part of the type.
      {"http-get:*:audio/x-wav:*", "http-get:*:audio/wav:DLNA.ORG_OP=01", true},
      {"http-get:*:video/x-mkv:*", "http-get:*:video/x-matroska:*", true},
      {"http-get:*:audio/x-wav:*", "http-get:*:audio/x-wavpack:*", false},
      {"http-get:*:audio/L16;rate=44100;channels=2:*", "http-get:*:audio/L16;rate=44100;channels=2:*", true},
      {"http-get:*:audio/L16;rate=44100;channels=2:*", "http-get:*:audio/L16;rate=48000;channels=2:*", false},
  };
  for (const auto& c : kCases) {
    CProtocolInfo sink, resource;
    ASSERT_TRUE(sink.Parse(c.sink)) << c.sink;
    ASSERT_TRUE(resource.Parse(c.resource)) << c.resource;
    EXPECT_EQ(sink.Accepts(resource), c.accepted) << c.sink << " / " << c.resource;
  }
  // Four fields are required, and the format may not be empty: the second string has three fields,
  // the third lacks protocol and network, the last lacks the format.
  for (const char* invalid : {"", "http-get:*:audio/mpeg", "::audio/mpeg:*", "http-get:*::*"}) {
    CProtocolInfo info;
    EXPECT_FALSE(info.Parse(invalid)) << invalid;
  }
}

TEST(BrowsedObjectTest, ReadsTheObjectOfTheAnswer) {
  const std::string didl =
      "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\"><item id=\"0I5I10\" parentID=\"0\" restricted=\"1\">"
      "<dc:title>Tone &amp; more</dc:title><upnp:class>object.item.audioItem.musicTrack</upnp:class>"
      "<res protocolInfo=\"http-get:*:audio/wav:*\" duration=\"0:00:03.000\" size=\"529244\"> http://h/a.wav </res>"
      "<res protocolInfo=\"http-get:*:audio/mpeg:*\" duration=\"junk\">http://h/a.mp3</res></item></DIDL-Lite>";
  CBrowsedObject object;
  ASSERT_TRUE(CBrowsedObject::FromDidl(didl, "0I5I10", object));
  EXPECT_EQ(object.title, "Tone & more");
  EXPECT_EQ(object.upnpClass, "object.item.audioItem.musicTrack");
  ASSERT_EQ(object.resources.size(), 2u);
  // The answer has blanks around this address; they must be trimmed, or the renderer would be
  // given an address that differs from the server's.
  EXPECT_EQ(object.resources[0].uri, "http://h/a.wav");
  EXPECT_EQ(object.resources[0].duration, 3);
  EXPECT_EQ(object.resources[0].size, 529244);
  // An unreadable duration gives -1 and does not cost the resource itself, which is still listed
  // second.
  EXPECT_EQ(object.resources[1].duration, -1);
  EXPECT_EQ(object.didl, didl);
  // A well-formed answer about another object is refused too: the ID asked for has to be in it.
  EXPECT_FALSE(CBrowsedObject::FromDidl(didl, "0I6I10", object));
  EXPECT_FALSE(CBrowsedObject::FromDidl("<DIDL-Lite><item", "0I5I10", object));
  // 1 * 3600 + 2 * 60 + 3 = 3723; the fraction of a second is dropped.
  EXPECT_EQ(CBrowsedObject::ParseDuration("1:02:03.5"), 3723);
}

// The search socket's port: drawn, put to the user when taken, retried or drawn anew.
class CPortTestPoint : public CDBCtrlPoint {
public:
  using CDBCtrlPoint::CDBCtrlPoint;
  using CDBCtrlPoint::OpenSearchSocket;
};

class SearchPortTest : public CManagerOpsTest {};

TEST_F(SearchPortTest, TakenPortIsRetriedOrReplacedAsTheUserAnswers) {
  // This socket stays open for the whole test, which is what keeps its port busy. Port 0 lets the
  // system choose, so tests running side by side don't collide on a fixed number.
  CUdpSocket taken;
  ASSERT_EQ(taken.Open("127.0.0.1", 0, false), 0);
  const int busy = taken.LocalPort();
  CUdpSocket probe;
  ASSERT_EQ(probe.Open("127.0.0.1", 0, false), 0);
  const int free = probe.LocalPort();
  // Opened while `taken` was held, so the two ports differ; closed again so that the control point
  // can bind this one.
  probe.Close();
  // In the first row the busy port is drawn, the answer "retry" asks about it again, and "another"
  // draws the free one: two questions, then bound. With the answer 7 the busy port is tried until
  // the attempts run out, so the free port is never drawn. Port 1900, which belongs to SSDP, is
  // passed over without a question.
  const struct {
    const char* name;
    std::vector<int> draws;  // the last one repeats
    std::vector<int> answers;
    int boundPort;           // 0: nothing bound
    int questions;
  } kCases[] = {
      {"retry, then another", {busy, free}, {CDBCtrlPoint::kRetrySamePort, CDBCtrlPoint::kTryAnotherPort}, free, 2},
      {"1900 uses up an attempt", {1900, free}, {}, free, 0},
      {"always taken", {busy}, {CDBCtrlPoint::kTryAnotherPort}, 0, CDBCtrlPoint::kBindAttempts},
      {"any other answer retries", {busy, free}, {7}, 0, CDBCtrlPoint::kBindAttempts},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    std::vector<int> asked;
    // The callback plays the user. The first question gets the first answer, and so on; once the
    // answers run out, the last one repeats.
    CPortTestPoint point(CDBCtrlPoint::DefaultOptions(), [&](int port) {
      asked.push_back(port);
      return c.answers.empty() ? CDBCtrlPoint::kRetrySamePort
                               : c.answers[std::min(asked.size(), c.answers.size()) - 1];
    });
    size_t drawn = 0;
    // Replaces the random draw with the row's list, whose last port repeats in the same way.
    point.SetPortDraw([&] { return c.draws[std::min(drawn++, c.draws.size() - 1)]; });
    CUdpSocket socket;
    const int result = point.OpenSearchSocket("127.0.0.1", socket);
    EXPECT_EQ(static_cast<int>(asked.size()), c.questions);
    EXPECT_EQ(result == 0, c.boundPort != 0);
    if (c.boundPort) {
      EXPECT_EQ(socket.LocalPort(), c.boundPort);
    }
    // The closing error belongs to the rows that end with nothing bound; a port found after some
    // questions must not log it.
    EXPECT_EQ(Logged("Couldn't bind socket for Search Task", 600), c.boundPort == 0);
    // A row without questions leaves `asked` empty, so its first element may be read only inside
    // this check.
    if (c.questions) {
      EXPECT_EQ(asked[0], busy);
      EXPECT_TRUE(Logged("Failed to bind on port: " + std::to_string(busy), 600));
    }
  }
  // "Retry" asks again about the same port.
  EXPECT_TRUE(Logged("Trying port: " + std::to_string(busy), 300));
}

TEST_F(SearchPortTest, DrawsFromTheRangeAndSearchesForRootDevices) {
  const CControlPoint::Options options = CDBCtrlPoint::DefaultOptions();
  EXPECT_EQ(options.search_target, "upnp:rootdevice");
  EXPECT_EQ(options.mx, 5);
  EXPECT_EQ(options.search_repeat, 50000ms);
  std::vector<int> asked;
  CPortTestPoint point(options, [&](int port) {
    asked.push_back(port);
    return CDBCtrlPoint::kTryAnotherPort;
  });
  // No draw is set here, so the ports come from the control point's own draw: 15000 ports, 1024 to
  // 16023. A port that happens to be in use is answered with "another" and does not fail the test.
  for (int i = 0; i < 30; ++i) {
    CUdpSocket socket;
    ASSERT_EQ(point.OpenSearchSocket("127.0.0.1", socket), 0);
    EXPECT_GE(socket.LocalPort(), 1024);
    EXPECT_LE(socket.LocalPort(), 16023);
    EXPECT_NE(socket.LocalPort(), 1900);
  }
}

// ---------------------------------------------------------------------------
// Against a renderer of our own kit, in the test namespace.

class RemotePlayerFakeTest : public CManagerOpsTest {
protected:
  void SetUp() override {
    CManagerOpsTest::SetUp();
    // A fatal failure in the base class leaves just the base's SetUp, so it has to be checked for
    // here before going on.
    if (HasFatalFailure())
      return;
    if (!vxmtest::InTestNamespace())
      GTEST_SKIP() << "needs the private test network namespace";
    m_devices = std::make_unique<CDevices>();
    ASSERT_TRUE(m_devices->Loaded);
  }
  void TearDown() override {
    // The controller holds a reference to m_devices, so the network must be down before the
    // devices go.
    StopNetwork();
    m_devices.reset();
    CManagerOpsTest::TearDown();
  }
  // Takes things down against the direction of use: the player calls the controller, the point
  // calls the filter, the filter calls the controller, and the controller uses the point. The
  // filter is taken off the point before it is freed, so no announcement can reach a dead
  // listener. It also copes with a network that was never started, as after a skipped SetUp.
  void StopNetwork() {
    m_player.reset();
    if (m_point) {
      m_point->RemoveListener(m_filter.get());
      m_point->Stop();
    }
    m_filter.reset();
    m_controller.reset();
    m_point.reset();
    m_renderer.reset();
    m_server.reset();
    // Nothing calls the notifier any more.
    m_notifier.changes = 0;
    // The statuses are not emptied. Tests that run several cases look for strings with the IDs of
    // files added in their own case, so older entries don't match.
    m_notifier.errors.clear();
  }
  // A case of a table begins with no network, log, devices or queue.
  void BeginCase() {
    // The network goes first; a player or control point still running could write new log lines or
    // rows after the clearing below.
    StopNetwork();
    ClearLog();
    Exec(Config(), "DELETE FROM Devices");
    Exec(Main(), "DELETE FROM RemotePlayerFiles");
  }
  // The renderer on the second address, our control point on the first.
  void StartNetwork(playertest::CFakeRenderer::Knobs knobs, bool withServer = false) {
    CDeviceHost::Options host;
    host.addresses = {vxmtest::kAddrB};
    host.ssdp.alive_interval = 1000ms;
    host.ssdp.max_mx = 1;
    host.gena.initial_delay = 20ms;
    host.gena.send_timeout_ms = 2000;
    m_renderer = std::make_unique<playertest::CFakeRenderer>(host, std::move(knobs), "Fake Renderer");
    ASSERT_EQ(m_renderer->Start(), KIT_SUCCESS);
    CControlPoint::Options options = CDBCtrlPoint::DefaultOptions();
    options.addresses = {vxmtest::kAddrA};
    // The defaults are an mx of 5 and a search every 50 s. With these values a lost search is
    // repeated several times within the 20 s that WaitRenderer allows.
    options.mx = 1;
    options.search_repeat = 5000ms;
    options.timeout_ms = 10000;
    // The whole suite announces from the same two addresses at once.
    options.max_devices_per_address = 64;
    options.new_devices_per_minute = 1000;
    // No callback for a taken port is given: there is no user to ask in these tests.
    m_point = std::make_unique<CDBCtrlPoint>(options, nullptr);
    m_controller = std::make_unique<CVXMMediaController>(*m_point, *m_devices);
    // Stands in for the icon download, so that taking up a device does not fetch anything.
    m_controller->SetIconFetcher([](const std::string&, int64_t) { return 0; });
    std::set<std::string> ours{m_renderer->uuid};
    if (withServer) {
      // Our "own" server: on the first address at the configured server port
      // (a free one: tests run side by side).
      CDeviceHost::Options serverHost = host;
      serverHost.addresses = {vxmtest::kAddrA};
      // Port 0 lets the system choose, so the number is known only once the server has started.
      // That is why it is written to the configuration after Start.
      serverHost.port = 0;
      m_server = std::make_unique<playertest::CFakeMediaServer>(serverHost);
      ASSERT_EQ(m_server->Start(), KIT_SUCCESS);
      ASSERT_TRUE(Config().SetServerNameAndPort("Vexmira Media", m_server->Port()));
      ours.insert(m_server->uuid);
    }
    // The filter holds its own constant copy of the UUIDs, so the server's must be in the set by
    // now. The listener is added before the point starts, so the first announcements are not
    // missed.
    m_filter = std::make_unique<playertest::COnlyDevices>(*m_controller, ours);
    m_point->AddListener(m_filter.get());
    ASSERT_EQ(m_point->Start(), KIT_SUCCESS);
  }
  // Waits (bounded) until the controller lists the renderer.
  bool WaitRenderer(std::chrono::milliseconds limit = 20000ms) {
    // Polls every 50 ms. A short limit also serves to show absence, as in the test of the renderer
    // without transport.
    for (const auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(50ms)) {
      std::vector<CUpnpDeviceRef> renderers;
      m_controller->GetMediaRenderers(renderers);
      for (const CUpnpDeviceRef& r : renderers)
        if (r->uuid == m_renderer->uuid) return true;
    }
    return false;
  }
  // The controller adds the row when it takes up the renderer, so call this after WaitRenderer has
  // succeeded. 0 means there is no row, and StartPlayer refuses it.
  int64_t RendererRow() {
    std::unique_ptr<CDBDevice> row;
    return Config().GetDeviceByUUID(m_renderer->uuid, row) && row ? row->ID : 0;
  }
  void StartPlayer(CThreadRemotePlayer::Options options = {}) {
    const int64_t id = RendererRow();
    // A failed ASSERT here leaves just this method. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE, or they would go on with a null m_player.
    ASSERT_GT(id, 0) << DumpLog();
    m_player = std::make_unique<CThreadRemotePlayer>(id, m_controller.get(), m_notifier, options);
    ASSERT_EQ(m_player->Start(), 0);
  }
  std::string DumpLog() {
    std::string text;
    for (const CLogRecord& r : Records()) text += r.message + "\n";
    // Keeps the beginning of a long log and cuts its end.
    return text.substr(0, 6000);
  }
  bool WaitLogged(const std::string& text, std::chrono::milliseconds limit) {
    for (const auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(20ms))
      if (Logged(text)) return true;
    return false;
  }

  // Declared in order of dependence. Members are destroyed in reverse, so the player goes before
  // the notifier and controller it uses, and the filter before the controller, even without
  // StopNetwork.
  std::unique_ptr<CDevices> m_devices;
  std::unique_ptr<playertest::CFakeRenderer> m_renderer;
  std::unique_ptr<playertest::CFakeMediaServer> m_server;
  std::unique_ptr<CDBCtrlPoint> m_point;
  std::unique_ptr<CVXMMediaController> m_controller;
  std::unique_ptr<playertest::COnlyDevices> m_filter;
  playertest::CRecordingNotifier m_notifier;
  std::unique_ptr<CThreadRemotePlayer> m_player;
};

TEST_F(RemotePlayerFakeTest, FailingRendererCommandsAreLoggedAndReported) {
  const struct {
    const char* name;
    // In the order the rows fill them: the action that faults, the action answered late, its
    // delay, whether there is a Mute variable, and whether there is an AVTransport service.
    playertest::CFakeRenderer::Knobs knobs;
    void (CThreadRemotePlayer::*post)();
    const char* logged;  // followed by the UUID or "<device ID> (<UUID>)"
    bool withId;
  } kCases[] = {
      {"SOAP fault", {"Pause", "", 0ms, true, true}, &CThreadRemotePlayer::PostPause, "Failed to pause device: ", false},
      {"no answer", {"", "Pause", 3000ms, true, true}, &CThreadRemotePlayer::PostPause,
       "Timeout while waiting for the device to pause: ", true},
      {"stop fault", {"Stop", "", 0ms, true, true}, &CThreadRemotePlayer::PostStop, "Failed to stop device: ", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    StopNetwork();
    ClearLog();
    // Each case's renderer is new at the same address: it would take the last one's row.
    Exec(Config(), "DELETE FROM Devices");
    StartNetwork(c.knobs);
    ASSERT_TRUE(WaitRenderer());
    CThreadRemotePlayer::Options options;
    // One second is shorter than the 3 s the slow renderer takes to answer Pause, so that row must
    // end by the timeout and not by the late answer.
    options.actionTimeout = 1000ms;
    ASSERT_NO_FATAL_FAILURE(StartPlayer(options));
    const auto start = Clock::now();
    (m_player.get()->*c.post)();
    // The command returns at once; its end reaches the notifier.
    EXPECT_LT(Clock::now() - start, 100ms);
    // The change is announced when the command has ended, failed or not, so it also marks the
    // moment from which the log can be checked.
    EXPECT_TRUE(m_notifier.WaitFor(10000ms, [&] { return m_notifier.changes > 0; }));
    const std::string uuid = m_renderer->uuid;
    // For device 3 the timeout row expects "...to pause: 3 (<UUID>)", the fault rows "...device:
    // <UUID>: " with the reason after it.
    const std::string expected = c.logged + (c.withId ? std::to_string(m_player->DeviceID()) + " (" + uuid + ")"
                                                      : uuid + ": ");
    EXPECT_TRUE(Logged(expected, 600)) << expected;
  }
}

TEST_F(RemotePlayerFakeTest, RendererWithoutMuteVariableDisablesMute) {
  StartNetwork({"", "", 0ms, false, true});
  ASSERT_TRUE(WaitRenderer());
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  // Mute counts as supported until a first reading fails. IsMuted makes that reading, answers
  // false and switches the support off, so the order of these three lines is part of the test.
  EXPECT_TRUE(m_player->MuteSupported());
  EXPECT_FALSE(m_player->IsMuted());
  EXPECT_FALSE(m_player->MuteSupported());
  EXPECT_TRUE(Logged("Failed to retrieve mute state, disabling: " + m_renderer->uuid, 400));
  uint32_t mute = 7;
  // -1 is the result for a renderer without the variable. An unknown renderer must give a
  // different code, so that a caller can tell the two apart.
  EXPECT_EQ(m_controller->GetMuteState(m_renderer->uuid, mute), -1);
  EXPECT_NE(m_controller->GetMuteState("no-such-renderer", mute), -1);
}

TEST_F(RemotePlayerFakeTest, RendererWithoutTransportIsNeverListed) {
  StartNetwork({"", "", 0ms, true, false});
  // Waits for the log line first: it proves the renderer was seen and turned down. Without it, an
  // empty list could just mean that no announcement had arrived yet.
  ASSERT_TRUE(WaitLogged("Removed: " + m_renderer->uuid, 20000ms));
  EXPECT_FALSE(WaitRenderer(200ms));
  // A row of that address finds no renderer: the player does not start.
  CDBDevice row;
  // The row is made by hand, so the player has a valid device ID with no listed renderer behind
  // it.
  row.IPAddress = vxmtest::kAddrB;
  row.DeviceUUID = m_renderer->uuid;
  const int64_t id = Config().AddDevice(row);
  ASSERT_GT(id, 0);
  CThreadRemotePlayer player(id, m_controller.get(), m_notifier);
  // Start itself must fail and tell the user once, so that no thread waits for a renderer that
  // cannot be commanded.
  EXPECT_EQ(player.Start(), -1);
  const auto errors = m_notifier.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].instruction, 599);
}

TEST_F(RemotePlayerFakeTest, RegistersRendererAndPlaysNothingWithoutOurServer) {
  StartNetwork({});
  ASSERT_TRUE(WaitRenderer());
  std::unique_ptr<CDBDevice> row;
  ASSERT_TRUE(Config().GetDeviceByUUID(m_renderer->uuid, row) && row);
  EXPECT_EQ(row->DeviceFriendlyName, "Fake Renderer");
  EXPECT_EQ(row->IPAddress, vxmtest::kAddrB);
  EXPECT_EQ(Number(Config(), "SELECT COUNT(*) FROM Devices WHERE DeviceUUID='" + m_renderer->uuid + "'"), 1);
  // The transport actions it announces go into ActionsMask.
  CUpnpDeviceRef found;
  ASSERT_EQ(m_controller->FindRenderer(m_renderer->uuid, found), KIT_SUCCESS);
  ASSERT_EQ(m_controller->GetCurrentTransportActions(found), 0);
  const std::string mask = "SELECT ActionsMask FROM Devices WHERE ID=" + std::to_string(row->ID);
  // The mask may reach the row after the call above has returned, so the row is polled for up to
  // 10 s and then checked.
  for (const auto end = Clock::now() + 10s; Clock::now() < end && Number(Config(), mask) != 5;)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(Number(Config(), mask), 5);
  // No media server of ours: the item is not offered.
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  const int64_t file = AddFile(0, 10, "tone");
  m_player->PostPlayItem(file);
  ASSERT_TRUE(m_notifier.WaitFor(10000ms, [&] { return !m_notifier.errors.empty(); }));
  const auto errors = m_notifier.Errors();
  EXPECT_EQ(errors[0].instruction, 597);
  EXPECT_EQ(errors[0].content, 598);
  EXPECT_TRUE(Logged("Running server not found!", 600));
  // An item that could not be offered must not stay behind as the current file.
  EXPECT_EQ(m_player->CurrentFile(), 0);
}

// The queue walk against our own renderer and server: files end when the
// renderer stops, pictures after the interval while it still plays, looping
// wraps (a single entry plays again even without it), pausing keeps the entry.
TEST_F(RemotePlayerFakeTest, QueueWalksAsTheRendererPlays) {
  // Two files of 300 ms with looping must start as 1, 2, 1. In the rows with 0 ms the renderer
  // plays on, so a further start can come only from the picture interval or from a wrong reaction
  // to the pause.
  const struct {
    const char* name;
    std::chrono::milliseconds playFor;  // 0: the renderer never stops by itself
    int type;                           // of every entry
    int entries;
    bool loop;
    bool pause;
    std::vector<int> starts;  // entry numbers (1-based) in the order they must start
  } kCases[] = {
      {"files follow each other and wrap", 300ms, 10, 2, true, false, {1, 2, 1}},
      {"a single entry plays again without looping", 300ms, 10, 1, false, false, {1, 1}},
      {"pictures move on while the renderer plays", 0ms, 12, 2, false, false, {1, 2}},
      {"pausing keeps the entry", 0ms, 10, 2, false, true, {1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    BeginCase();
    playertest::CFakeRenderer::Knobs knobs;
    knobs.playFor = c.playFor;
    StartNetwork(knobs, true);
    ASSERT_TRUE(WaitRenderer());
    // Without a known server of ours the play command ends with an error, as the test above shows,
    // so the server has to be found before anything is posted.
    for (const auto end = Clock::now() + 20s; Clock::now() < end && m_controller->GetMediaServers().empty();)
      std::this_thread::sleep_for(20ms);
    ASSERT_FALSE(m_controller->GetMediaServers().empty());
    const int64_t device = RendererRow();
    ASSERT_GT(device, 0);
    // In milliseconds, and set before the player starts. It applies to the pictures of the third
    // row; the files of the other rows must not move on because of it.
    Exec(Config(), "UPDATE Devices SET ImagePlaybackInterval=200 WHERE ID=" + std::to_string(device));
    std::vector<int64_t> files;
    for (int i = 0; i < c.entries; ++i) {
      files.push_back(AddFile(0, c.type, "entry " + std::to_string(i + 1)));
      ASSERT_TRUE(Main().AddRemotePlayerFile(files.back(), device, i + 1));
    }
    m_notifier.loop = c.loop;
    ASSERT_NO_FATAL_FAILURE(StartPlayer());
    // File 0 means no particular file: the walk then begins with the first entry of the queue.
    m_player->PostPlayFile(0);
    // The statuses "device/file=2" in the order the entries started.
    const auto started = [&](const std::vector<std::string>& statuses) {
      // Works on the list it is given and takes no lock itself. That lets it run inside WaitFor's
      // predicate, where calling Statuses() would lock the same mutex twice, as well as on a copy
      // outside. For device 3 with files 41 and 42, the statuses "3/41=2", "3/41=0", "3/42=2" give
      // {1, 2}.
      std::vector<int> order;
      for (const std::string& status : statuses)
        for (size_t i = 0; i < files.size(); ++i)
          if (status == std::to_string(device) + "/" + std::to_string(files[i]) + "=2")
            order.push_back(static_cast<int>(i) + 1);
      return order;
    };
    if (c.pause) {
      // Pausing before the entry has started would test something else, so the start is awaited
      // first.
      ASSERT_TRUE(m_notifier.WaitFor(10s, [&] { return !started(m_notifier.statuses).empty(); }));
      m_player->PostPause();
      std::this_thread::sleep_for(1000ms);  // five picture intervals: the paused entry stays
    } else {
      EXPECT_TRUE(m_notifier.WaitFor(15s, [&] { return started(m_notifier.statuses).size() >= c.starts.size(); }));
    }
    m_player->PostStop();
    std::this_thread::sleep_for(300ms);
    std::vector<int> order = started(m_notifier.Statuses());
    // Entries that started between the last awaited one and the stop are cut off, since their
    // number depends on timing. After a pause one extra entry is kept: a wrong second start would
    // give two numbers and fail the comparison with {1}.
    order.resize(std::min(order.size(), c.starts.size() + (c.pause ? 1 : 0)));
    EXPECT_EQ(order, c.starts);
    EXPECT_TRUE(m_notifier.Errors().empty());
  }
}

}  // namespace

namespace {

// Which of the servers found a renderer fetches from: ours only, on the
// renderer's own network; ours elsewhere only when its address is unknown.
TEST(ServerChoiceTest, OursOnTheRenderersNetwork) {
  CServerChoice choice;
  choice.interfaces = {{"eth0", 2, "192.168.1.10", "255.255.255.0", false},
                       {"wlan0", 3, "10.0.0.5", "255.255.0.0", false}};
  // Identities are stored by address and port, and a server counts as ours when its UUID equals
  // the one stored for its place. `renamed` sits at wifi's address and port with another UUID, and
  // `stranger` at a port with no entry, so both are refused.
  choice.ids = {{"10.0.0.5:53181", "uuid-wifi"}, {"192.168.1.10:53180", "uuid-eth"}};
  choice.serverPort = 53180;
  const CServerChoice::CServer eth{"uuid-eth", "192.168.1.10", 53180}, wifi{"uuid-wifi", "10.0.0.5", 53181},
      other{"uuid-other", "192.168.1.20", 53180}, stranger{"uuid-stranger", "10.0.0.5", 8200},
      renamed{"uuid-new", "10.0.0.5", 53181};
  const struct {
    const char* name;
    std::vector<CServerChoice::CServer> servers;
    std::string accessIp, rendererHost, rendererLocal;
    int chosen;
    // True when ours was found but not on the renderer's network. With a bound address that has no
    // server of ours it stays false, although nothing is chosen either.
    bool elsewhere = false;
  } kCases[] = {
      {"found on the second card", {eth, wifi}, "", "10.0.7.9", "10.0.0.5", 1},
      {"found on the first card", {wifi, eth}, "", "192.168.1.77", "192.168.1.10", 1},
      {"not found on an address of ours: its subnet", {eth, wifi}, "", "10.0.7.9", "", 1},
      {"no server on its network: none, and said", {wifi, eth}, "", "172.16.0.2", "", -1, true},
      {"found on an address without our server: none, and said", {eth}, "", "10.0.7.9", "10.0.0.5", -1, true},
      {"its address unknown: the configured port", {wifi, eth}, "", "", "", 1},
      {"its address unknown, none on the configured port: the first of ours", {wifi}, "", "", "", 0},
      {"another machine's server and a stranger's port are not ours", {other, stranger}, "", "10.0.7.9", "", -1},
      {"an identity the server did not store is not ours", {renamed, eth}, "", "", "10.0.0.5", 1},
      {"nor is it ours on the renderer's network", {renamed, eth}, "", "10.0.7.9", "10.0.0.5", -1, true},
      {"bound to the first card", {wifi, eth}, "192.168.1.10", "10.0.7.9", "10.0.0.5", 1},
      {"bound to an address without our server", {wifi, eth}, "192.168.1.99", "10.0.7.9", "10.0.0.5", -1},
      {"a DeviceAccessIP without a dot binds nothing", {eth, wifi}, "x", "10.0.7.9", "10.0.0.5", 1},
      {"nothing found", {}, "", "10.0.7.9", "10.0.0.5", -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    choice.accessIp = c.accessIp;
    choice.rendererHost = c.rendererHost;
    choice.rendererLocal = c.rendererLocal;
    // Preset to the opposite of what is expected, so a Choose that left it untouched would fail in
    // every row.
    bool elsewhere = !c.elsewhere;
    EXPECT_EQ(choice.Choose(c.servers, elsewhere), c.chosen);
    EXPECT_EQ(elsewhere, c.elsewhere);
  }
}

}  // namespace

namespace {

// The records our player thread logged.
size_t PlayerRecords(const std::vector<CLogRecord>& records) {
  // Picks the records by the start of their function name: rfind with position 0 can match only at
  // the beginning.
  return std::count_if(records.begin(), records.end(),
                       [](const CLogRecord& r) { return r.function.rfind("CThreadRemotePlayer::", 0) == 0; });
}

// A queue that ends, by looping off or by being emptied while it plays: the
// thread then rests (no CPU, no rows, no log lines, nothing sent) until told.
TEST_F(RemotePlayerFakeTest, TheQueueEndLeavesThePlayerResting) {
  const struct {
    const char* name;
    bool loop;
    bool empty;  // the queue is emptied while its first entry plays
  } kCases[] = {
      {"looping off after the last entry", false, false},
      {"the queue emptied while it plays", true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    BeginCase();
    playertest::CFakeRenderer::Knobs knobs;
    // Long enough for the second row to empty the queue between the first entry's start and its
    // end.
    knobs.playFor = 400ms;
    StartNetwork(knobs, true);
    ASSERT_TRUE(WaitRenderer());
    for (const auto end = Clock::now() + 20s; Clock::now() < end && m_controller->GetMediaServers().empty();)
      std::this_thread::sleep_for(20ms);
    const int64_t device = RendererRow();
    ASSERT_GT(device, 0);
    const int64_t first = AddFile(0, 10, "first"), second = AddFile(0, 10, "second");
    ASSERT_TRUE(Main().AddRemotePlayerFile(first, device, 1));
    ASSERT_TRUE(Main().AddRemotePlayerFile(second, device, 2));
    m_notifier.loop = c.loop;
    ASSERT_NO_FATAL_FAILURE(StartPlayer());
    m_player->PostPlayFile(0);
    const std::string playing = std::to_string(device) + "/" + std::to_string(first) + "=2";
    // Waits until the first entry is reported as playing, so that the delete below really happens
    // in the middle of playback.
    ASSERT_TRUE(m_notifier.WaitFor(10s, [&] {
      return std::find(m_notifier.statuses.begin(), m_notifier.statuses.end(), playing) != m_notifier.statuses.end();
    }));
    if (c.empty) Main().DeleteRemotePlayerFiles(0, device);
    // The two rows end on different paths: with looping off the walk stops after naming the last
    // entry, while an emptied queue leaves no next entry and the playback is aborted.
    const std::string ended = c.empty ? "Aborting, stopped!" : "Not looping: " + std::to_string(second);
    ASSERT_TRUE(WaitLogged(ended, 10s)) << DumpLog();
    // Lets the last work of the ending settle, so that it isn't counted against the resting thread
    // in the comparison below.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(m_player->CurrentFile(), 0);
    // Everything is measured twice, 2 s apart: CPU ticks, log records, statuses and the actions
    // the renderer received. One tick of difference is allowed, since little work is enough to
    // cross a tick's border; the other three must be equal.
    const long ticks = vxmtest::ThreadTicks(CThreadRemotePlayer::kThreadName);
    const size_t records = PlayerRecords(Records()), statuses = m_notifier.Statuses().size();
    const int sent = m_renderer->actions;
    std::this_thread::sleep_for(2s);
    EXPECT_LE(vxmtest::ThreadTicks(CThreadRemotePlayer::kThreadName) - ticks, 1);
    EXPECT_EQ(PlayerRecords(Records()), records) << DumpLog();
    EXPECT_EQ(m_notifier.Statuses().size(), statuses);
    EXPECT_EQ(m_renderer->actions, sent);
    // The rows are checked as well: an entry still marked as playing would show as such although
    // nothing plays.
    EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM RemotePlayerFiles WHERE FileStatus=2"), 0);
  }
}

// Stop before the renderer reaches PLAYING ends the start at once.
TEST_F(RemotePlayerFakeTest, StopBeforeTheRendererPlaysEndsAtOnce) {
  playertest::CFakeRenderer::Knobs knobs;
  // The renderer takes Play but keeps reporting this state, which holds the player in its wait for
  // the start.
  knobs.playState = "TRANSITIONING";
  StartNetwork(knobs, true);
  ASSERT_TRUE(WaitRenderer());
  for (const auto end = Clock::now() + 20s; Clock::now() < end && m_controller->GetMediaServers().empty();)
    std::this_thread::sleep_for(20ms);
  const int64_t device = RendererRow();
  const int64_t file = AddFile(0, 10, "never playing");
  ASSERT_TRUE(Main().AddRemotePlayerFile(file, device, 1));
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  m_player->PostPlayFile(0);
  // The stop is posted only after Play has arrived, so that it meets the player waiting for the
  // start and not an earlier step.
  for (const auto end = Clock::now() + 10s; Clock::now() < end && m_renderer->Count("Play") == 0;)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(m_renderer->Count("Play"), 1);
  const auto stopped = Clock::now();
  m_player->PostStop();
  for (const auto end = Clock::now() + 10s; Clock::now() < end && m_renderer->Count("Stop") == 0;)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(m_renderer->Count("Stop"), 1);
  EXPECT_LT(Clock::now() - stopped, 2s);
  // Gives a wrong late "playing" status time to appear; without the pause, its absence below would
  // prove little.
  std::this_thread::sleep_for(500ms);
  const auto statuses = m_notifier.Statuses();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), std::to_string(device) + "/" + std::to_string(file) + "=2"),
            0);
  // This line would mean that the wait ran its full time and the stop was merely handled
  // afterwards.
  EXPECT_FALSE(Logged("Timeout while waiting for the file to start playing"));
}

// Each renderer is asked for its sinks once; the first resource they accept
// plays (a MIME alias counts), and none accepted is said with 593.
TEST_F(RemotePlayerFakeTest, TheResourceIsOneTheSinksAccept) {
  const struct {
    const char* name;
    const char* sinks;
    int error;  // 0: it plays
  } kCases[] = {
      {"an alias of the resource's type", "http-get:*:video/mp4:*,http-get:*:audio/x-wav:*", 0},
      {"nothing the renderer takes", "http-get:*:video/mp4:*,http-get:*:audio/mpeg:*", 593},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    StopNetwork();
    ClearLog();
    Exec(Config(), "DELETE FROM Devices");
    playertest::CFakeRenderer::Knobs knobs;
    // The server's resource is audio/wav. The first row matches it through the alias audio/x-wav,
    // while the second offers just MP4 and MPEG audio.
    knobs.sinks = c.sinks;
    StartNetwork(knobs, true);
    ASSERT_TRUE(WaitRenderer());
    for (const auto end = Clock::now() + 20s; Clock::now() < end && m_controller->GetMediaServers().empty();)
      std::this_thread::sleep_for(20ms);
    ASSERT_NO_FATAL_FAILURE(StartPlayer());
    const int64_t file = AddFile(0, 10, "tone");
    for (int round = 0; round < 2; ++round) {
      m_player->PostPlayItem(file);
      // StopNetwork set the count to zero, so round 0 waits for a first change and round 1 for a
      // second.
      EXPECT_TRUE(m_notifier.WaitFor(10s, [&] { return m_notifier.changes > round; }));
    }
    // Still one after two plays: the second round uses the sinks remembered from the first.
    EXPECT_EQ(m_renderer->Count("GetProtocolInfo"), 1);
    const auto errors = m_notifier.Errors();
    if (c.error) {
      ASSERT_EQ(errors.size(), 2u);
      EXPECT_EQ(errors[0].instruction, 593);
      EXPECT_EQ(errors[0].content, 594);
      // The refusal comes before anything is sent, so the renderer never gets an address it cannot
      // play. Both rounds report it to the user, hence two errors.
      EXPECT_EQ(m_renderer->Count("SetAVTransportURI"), 0);
    } else {
      EXPECT_TRUE(errors.empty());
      EXPECT_EQ(m_renderer->Count("SetAVTransportURI"), 2);
    }
  }
}

// Mute as a number or as a UPnP boolean word.
TEST_F(RemotePlayerFakeTest, MuteReadsNumbersAndWords) {
  StartNetwork({});
  ASSERT_TRUE(WaitRenderer());
  const struct {
    const char* value;
    uint32_t muted;
  } kCases[] = {{"1", 1}, {"0", 0}, {"true", 1}, {"false", 0}, {"TRUE", 1}, {"no", 0}, {"yes", 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    m_renderer->SetMute(c.value);
    // 7 and -2 are values that no good reading gives, so a call that fills in nothing cannot pass
    // for a result.
    uint32_t mute = 7;
    int result = -2;
    // Reads again until the renderer's new value shows, for at most 5 s; the checks after the loop
    // then judge the last reading.
    for (const auto end = Clock::now() + 5s; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
      result = m_controller->GetMuteState(m_renderer->uuid, mute);
      if (result == KIT_SUCCESS && mute == c.muted) break;
    }
    EXPECT_EQ(result, KIT_SUCCESS);
    EXPECT_EQ(mute, c.muted);
  }
}

// A renderer that says goodbye mid-queue: the queue stops within 5 s and the
// user is told; back on another port it plays again through the same player.
TEST_F(RemotePlayerFakeTest, ARendererThatLeavesStopsTheQueueAndPlaysWhenBack) {
  StartNetwork({}, true);
  ASSERT_TRUE(WaitRenderer());
  for (const auto end = Clock::now() + 20s; Clock::now() < end && m_controller->GetMediaServers().empty();)
    std::this_thread::sleep_for(20ms);
  const int64_t device = RendererRow();
  const int64_t file = AddFile(0, 10, "long");
  ASSERT_TRUE(Main().AddRemotePlayerFile(file, device, 1));
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  const std::string prefix = std::to_string(device) + "/" + std::to_string(file);
  // Looks only from position `from` on, so the same status from earlier playing does not count;
  // min keeps the start within the list. It calls Statuses(), which locks, so it must not be used
  // inside a WaitFor predicate.
  const auto has = [&](const std::string& status, size_t from) {
    const auto statuses = m_notifier.Statuses();
    return std::find(statuses.begin() + static_cast<long>(std::min(from, statuses.size())), statuses.end(), status) !=
           statuses.end();
  };
  m_player->PostPlayFile(0);
  ASSERT_TRUE(m_notifier.WaitFor(10s, [&] { return std::find(m_notifier.statuses.begin(), m_notifier.statuses.end(),
                                                             prefix + "=2") != m_notifier.statuses.end(); }));
  const size_t before = m_notifier.Statuses().size();
  const std::string uuid = m_renderer->uuid;
  // Copied before the renderer is destroyed, so that its successor can be started with the same
  // options.
  const CDeviceHost::Options host = m_renderer->GetOptions();
  const auto left = Clock::now();
  m_renderer.reset();  // its byebye
  ASSERT_TRUE(m_notifier.WaitFor(5s, [&] { return !m_notifier.errors.empty(); }));
  EXPECT_LT(Clock::now() - left, 5s);
  EXPECT_EQ(m_notifier.Errors()[0].instruction, 599);
  // Searched from the position noted before the renderer left: the entry must lose its playing
  // mark because of the goodbye.
  EXPECT_TRUE(has(prefix + "=0", before));
  EXPECT_TRUE(Logged("Renderer left the network, playback stopped: " + uuid, 600));
  EXPECT_EQ(m_player->CurrentFile(), 0);

  // The same renderer on a new port: the same player plays it.
  m_renderer = std::make_unique<playertest::CFakeRenderer>(host, playertest::CFakeRenderer::Knobs{}, "Fake Renderer");
  // Set before Start, so that the announcements carry it. The filter lets through only the UUIDs
  // it was built with, and the player's device row is found by the same UUID.
  m_renderer->uuid = uuid;
  ASSERT_EQ(m_renderer->Start(), KIT_SUCCESS);
  ASSERT_TRUE(WaitRenderer());
  // The list already holds a "=2" for this file from the first playing, so the wait below begins
  // its search here.
  const size_t back = m_notifier.Statuses().size();
  m_player->PostPlayFile(0);
  EXPECT_TRUE(m_notifier.WaitFor(10s, [&] {
    return std::find(m_notifier.statuses.begin() + static_cast<long>(back), m_notifier.statuses.end(),
                     prefix + "=2") != m_notifier.statuses.end();
  }));
  // The count belongs to the new renderer object, so one Play means the restarted queue reached it
  // exactly once.
  EXPECT_EQ(m_renderer->Count("Play"), 1);
}

// A renderer held by another device of its description is found, and goes with it.
TEST_F(RemotePlayerFakeTest, AnEmbeddedRendererIsFoundAndGoesWithItsRoot) {
  const std::string root = CUuid::Generate(), embedded = CUuid::Generate();
  const std::string xml =
      "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion><major>1</major>"
      "<minor>0</minor></specVersion><device><deviceType>urn:schemas-upnp-org:device:Basic:1</deviceType>"
      "<friendlyName>Hi-Fi</friendlyName><UDN>uuid:" + root + "</UDN><deviceList><device>"
      "<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType><friendlyName>Hi-Fi Player</friendlyName>"
      "<manufacturer>Vexmira Test</manufacturer><modelName>Embedded</modelName><UDN>uuid:" + embedded + "</UDN>"
      "<serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
      "<serviceId>urn:upnp-org:serviceId:AVTransport</serviceId><SCPDURL>/avt.xml</SCPDURL>"
      "<controlURL>/avt/control</controlURL><eventSubURL>/avt/event</eventSubURL></service></serviceList>"
      "</device></deviceList></device></root>";
  // Checks that the hand-written description is well-formed XML. It is passed as the shell's $0,
  // so its quotes need no escaping.
  ASSERT_EQ(vxmtest::RunProgram({"sh", "-c", "printf '%s' \"$0\" | xmllint --noout -", xml}), 0);
  std::unique_ptr<CUpnpDevice> parsed;
  ASSERT_EQ(CDeviceDescriptionParser::Parse(xml, "http://10.254.1.2:49800/d.xml", parsed), KIT_SUCCESS);
  // Set by hand on the root and on the embedded device, since no control point received this
  // description.
  parsed->local_address = vxmtest::kAddrA;
  parsed->EmbeddedDevices()[0]->local_address = vxmtest::kAddrA;
  const CUpnpDeviceRef device(std::move(parsed));
  // This point is never started: the controller is called directly, so nothing depends on the
  // network or its timing.
  CDBCtrlPoint point(CDBCtrlPoint::DefaultOptions(), nullptr);
  CVXMMediaController controller(point, *m_devices);
  controller.SetIconFetcher([](const std::string&, int64_t) { return 0; });
  controller.OnDeviceAdded(device);
  CUpnpDeviceRef found;
  ASSERT_EQ(controller.FindRenderer(embedded, found), KIT_SUCCESS);
  EXPECT_EQ(found->friendly_name, "Hi-Fi Player");
  // The root is a Basic device that merely holds the renderer, so it must not be found as one
  // itself.
  EXPECT_NE(controller.FindRenderer(root, found), KIT_SUCCESS);
  std::unique_ptr<CDBDevice> row;
  ASSERT_TRUE(Config().GetDeviceByUUID(embedded, row) && row);
  // The address comes from the host of the description's URL, here 10.254.1.2.
  EXPECT_EQ(row->IPAddress, "10.254.1.2");
  // The embedded device must work as a target for actions too, with the AVTransport service of its
  // own list.
  EXPECT_TRUE(point.CreateAction(found, CVXMMediaController::kAVTransportType, "Play"));
  // The removal names just the root; the embedded renderer has to be dropped along with it.
  controller.OnDeviceRemoved(device);
  EXPECT_NE(controller.FindRenderer(embedded, found), KIT_SUCCESS);
}

}  // namespace

namespace {

// A renderer that offers SetNextAVTransportURI gets the next entry while one
// plays and moves on by itself: the player follows it, with no new Play.
TEST_F(RemotePlayerFakeTest, TheNextEntryIsHandedOverWhereTheRendererTakesIt) {
  playertest::CFakeRenderer::Knobs knobs;
  knobs.next = true;
  // Leaves the player time to hand over the second entry while the first still plays.
  knobs.playFor = 700ms;
  StartNetwork(knobs, true);
  ASSERT_TRUE(WaitRenderer());
  for (const auto end = Clock::now() + 20s; Clock::now() < end && m_controller->GetMediaServers().empty();)
    std::this_thread::sleep_for(20ms);
  const int64_t device = RendererRow();
  const int64_t first = AddFile(0, 10, "first"), second = AddFile(0, 10, "second");
  ASSERT_TRUE(Main().AddRemotePlayerFile(first, device, 1));
  ASSERT_TRUE(Main().AddRemotePlayerFile(second, device, 2));
  m_notifier.loop = false;
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  m_player->PostPlayFile(0);
  ASSERT_TRUE(WaitLogged("Not looping: " + std::to_string(second), 15s)) << DumpLog();
  const std::string prefix = std::to_string(device) + "/";
  // The whole list is compared, in order: the first entry loses its mark before the second gets
  // one, although no new command was sent between them.
  EXPECT_EQ(m_notifier.Statuses(), (std::vector<std::string>{prefix + std::to_string(first) + "=2",
                                                             prefix + std::to_string(first) + "=0",
                                                             prefix + std::to_string(second) + "=2",
                                                             prefix + std::to_string(second) + "=0"}));
  EXPECT_EQ(m_renderer->Count("SetAVTransportURI"), 1);
  EXPECT_EQ(m_renderer->Count("Play"), 1);
  // One handover in all: with looping off nothing follows the second entry, so nothing may be
  // handed over while it plays.
  EXPECT_EQ(m_renderer->Count("SetNextAVTransportURI"), 1);
  EXPECT_TRUE(Logged("Next file handed over: " + std::to_string(second)));
}

// A renderer forgotten while an action waits for it: the wait ends at once.
TEST_F(RemotePlayerFakeTest, AnActionWaitingForARendererThatGoesEndsAtOnce) {
  playertest::CFakeRenderer::Knobs knobs;
  knobs.slow = "Pause";
  // Longer than the 2 s allowed below, so the wait cannot have ended because the answer came.
  knobs.delay = 4000ms;
  StartNetwork(knobs);
  ASSERT_TRUE(WaitRenderer());
  ASSERT_NO_FATAL_FAILURE(StartPlayer());
  m_player->PostPause();
  // The device is removed only once the renderer has received Pause, so that an action is really
  // waiting at that moment.
  for (const auto end = Clock::now() + 5s; Clock::now() < end && m_renderer->Count("Pause") == 0;)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(m_renderer->Count("Pause"), 1);
  const auto removed = Clock::now();
  m_point->RemoveDeviceByUUID(m_renderer->uuid);  // as the Devices pane's Delete does
  EXPECT_TRUE(m_notifier.WaitFor(2s, [&] { return m_notifier.changes > 0; }));
  EXPECT_LT(Clock::now() - removed, 2s);
  // The end must come from the removal; this line would show that the action's time ran out.
  EXPECT_FALSE(Logged("Timeout while waiting for the device to pause"));
}

}  // namespace
