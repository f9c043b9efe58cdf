// The remote player end to end: gmediarender (GStreamer with fake sinks) on
// the namespace's second address, our media server on the first with two
// tones in its library; the manager's control point finds the renderer, the
// player walks its queue, and each transport command is answered.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "common/StringUtils.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/devices/DBMediaServerListener.h"
#include "core/devices/Devices.h"
#include "core/player/DBCtrlPoint.h"
#include "core/player/ThreadRemotePlayer.h"
#include "core/player/VXMMediaController.h"
#include "kit/LogManager.h"
#include "kit/Uuid.h"
#include "library/LibraryFixture.h"
#include "manager-ops/OnlyDevices.h"
#include "manager-ops/RecordingNotifier.h"
#include "server/DBMediaServer.h"
#include "server/VexmiraMediaServer.h"
#include "support/MediaFixtures.h"
#include "support/NetNs.h"
#include "support/PeerProcess.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr const char* kName = "VexmiraPlayerRenderer";
constexpr int kServerPort = 54480;
constexpr int kPictureInterval = 1000;

// CPU time (user + system, clock ticks) of this process's thread named `name`; -1 when none.
long ThreadTicks(const std::string& name) {
  // The directory has one entry per thread of this process, named by thread ID. Each entry's comm
  // gives the thread's name and its stat gives the times.
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  long ticks = -1;
  while (dirent* entry = readdir(tasks)) {
    const std::string task = std::string("/proc/self/task/") + entry->d_name;
    std::string comm = vxmtest::ReadFile(task + "/comm");
    // The kernel ends comm with a newline, so only the part before it is compared. An entry whose
    // comm reads as empty has no name to match and is passed over.
    if (comm.empty() || comm.substr(0, comm.find('\n')) != name) continue;
    const std::string stat = vxmtest::ReadFile(task + "/stat");
    // The second field of stat is the thread name in parentheses, and that name may itself hold
    // blanks or parentheses. Parsing therefore starts behind the last one: +2 skips the
    // parenthesis and the blank, and the first word read is field 3.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Here i is the field number as proc counts it, from 1, so fields 14 and 15 are the user and
    // system times. Starting at anything but 3 would pick the wrong columns.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    // The loop doesn't stop at a match. If several threads bear the name, the one listed last
    // decides the result.
    ticks = utime + stime;
  }
  closedir(tasks);
  return ticks;
}

// Holds both ends of the conversation for one test: our server, control point, listener,
// controller and player in this process, and the renderer as a child process. Many of these
// objects keep references to each other, so TearDown releases them by hand in a fixed order
// instead of leaving it to the members' order.
class RemotePlayerRendererTest : public CLibraryTest {
protected:
  // The renderer's log without the long list of formats it registers.
  static std::string RendererLines(const std::string& log) {
    std::istringstream lines(vxmtest::ReadFile(log));
    std::string line, text;
    // The size is checked before each line is added, so the text can pass 4000 characters by the
    // length of one line.
    while (std::getline(lines, line) && text.size() < 4000)
      if (line.find("connmgr") == std::string::npos && line.find("| upnp]") == std::string::npos &&
          line.rfind("<", 0) != 0)
        text += line + "\n";
    return text;
  }
  void SetUp() override {
    CLibraryTest::SetUp();
    // An ASSERT that fails in the base class's SetUp only leaves that function. Without this check
    // the setup would go on with a half-made library.
    if (HasFatalFailure()) return;
    // A skip leaves SetUp at once and the test body isn't run, but TearDown still is. That is why
    // TearDown must cope with a control point and a server that were never made.
    if (!vxmtest::InTestNamespace()) GTEST_SKIP() << "needs the private test network namespace";
    if (std::system("command -v gmediarender >/dev/null 2>&1") != 0) GTEST_SKIP() << "gmediarender is not installed";
    // Everything is silenced except the VXMM logger, which is kept at all levels. The test looks
    // for messages such as "Using server:" in the captured records, so a higher level here could
    // make those checks fail.
    ASSERT_TRUE(CLogManager::Instance().Configure("plist:.handlers=;.level=OFF;VXMM.level=ALL"));
    CLogManager::Instance().AddHandler(m_log);
    CDBConfig* config = CDBConfig::GetDB(true, true);
    ASSERT_TRUE(config && config->IsOpen());
    ASSERT_TRUE(config->SetServerNameAndPort("Vexmira Media", kServerPort));
    m_devices = std::make_unique<CDevices>();
    ASSERT_TRUE(m_devices->Loaded);
    // The renderer's address in the neighbour table (it shares this machine, so no ARP entry exists).
    const std::string arp = Root() + "arp";
    // The text copies the layout of /proc/net/arp: a heading line, then one row per neighbour. The
    // hardware address in this row is the one the test later expects in the renderer's Devices
    // row.
    ASSERT_TRUE(vxmtest::WriteFile(arp, "IP address       HW type     Flags       HW address            Mask     Device\n" +
                                            std::string(vxmtest::kAddrB) +
                                            "       0x1         0x2         02:00:0a:fe:01:02     *        vxm1\n"));
    m_devices->SetNeighbourTablePath(arp);
  }
  void TearDown() override {
    // The player goes first because it was given a bare pointer to the controller and a reference
    // to the notifier. The filters are then taken off the control point before they are freed, and
    // they are freed before the controller and listener they wrap. The controller in turn refers
    // to the control point, and controller, listener and server were all built on the devices,
    // which therefore go last of these.
    m_player.reset();
    if (m_point) {
      for (const auto& filter : m_filters) m_point->RemoveListener(filter.get());
      m_point->Stop();
    }
    m_filters.clear();
    m_controller.reset();
    m_listener.reset();
    m_point.reset();
    m_renderer.reset();
    if (m_server) m_server->Stop();
    m_server.reset();
    m_devices.reset();
    CLogManager::Instance().RemoveHandler(m_log);
    CLogManager::Instance().Reset();
    CDBConfig::CloseDB(true);
    CLibraryTest::TearDown();
  }

  // A stereo 48 kHz WAV tone of `seconds` in the library; its file ID.
  int64_t AddTone(const std::string& name, int seconds) {
    const std::string length = std::to_string(seconds);
    const std::string path = vxmtest::MakeWithFfmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + length, "-ac", "2", "-c:a",
         "pcm_s16le"},
        Root(), name);
    // Zero stands for "no tone". The test skips itself when one of its three IDs is zero.
    if (path.empty()) return 0;
    const int64_t id = AddFile(Row(10, name).Path(path));
    const std::string size = std::to_string(std::filesystem::file_size(path));
    // The duration is stored in microseconds, made by appending six zeros to the seconds: 3
    // becomes 3000000. The bit rate is that of the WAV itself: 48000 samples x 16 bits x 2
    // channels = 1536000.
    Exec("UPDATE Files SET FileName='" + name + "',FileSize=" + size + ",Duration=" + length +
         "000000,Bitrate=1536000 WHERE ID=" + std::to_string(id));
    Exec("INSERT INTO FileStreams (FileID,Type,Codec,Bitrate,Channels,Samplerate,SampleFormat) VALUES(" +
         std::to_string(id) + ",10,'pcm_s16le',1536000,2,48000,1)");
    AddMetadata(id, 23, "wav");
    AddMetadata(id, 2, "wav");
    Exec("INSERT INTO FilesToFolders VALUES(" + std::to_string(id) + ",1)");
    return id;
  }
  bool Logged(const std::string& text, int level = -1) const { return m_log->Contains(text, level); }
  // The last `count` lines we logged.
  std::string LastLines(size_t count) const {
    const auto records = m_log->Records();
    std::string text;
    // The comparison keeps the unsigned subtraction from wrapping. With 100 records and a count of
    // 60 the loop starts at 40; with 20 records it starts at 0.
    for (size_t i = records.size() > count ? records.size() - count : 0; i < records.size(); ++i)
      text += records[i].message + "\n";
    return text;
  }
  bool WaitStatus(const std::string& status, std::chrono::milliseconds limit) {
    // The whole history of statuses is searched, not just the newest one. A status that came and
    // went before this call still counts, so a caller can't miss it by asking late, but can't use
    // it to tell a repeat from the first time either.
    return m_notifier.WaitFor(limit, [&] {
      return std::find(m_notifier.statuses.begin(), m_notifier.statuses.end(), status) != m_notifier.statuses.end();
    });
  }
  bool WaitState(int state, std::chrono::milliseconds limit) {
    // This samples the current state every 20 ms, unlike WaitStatus, which looks through a
    // history. A state held for less than one pause may go unseen, so it suits states that last
    // until the next command.
    for (const auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(20ms))
      if (m_player->GetTransportState() == state) return true;
    return false;
  }

  std::shared_ptr<CLogCaptureHandler> m_log = std::make_shared<CLogCaptureHandler>();
  std::unique_ptr<CDevices> m_devices;
  std::unique_ptr<CDBMediaServer> m_server;
  std::unique_ptr<vxmtest::CPeerProcess> m_renderer;
  std::unique_ptr<CDBCtrlPoint> m_point;
  std::unique_ptr<CDBMediaServerListener> m_listener;
  std::unique_ptr<CVXMMediaController> m_controller;
  // One wrapper for the listener and one for the controller, each given the renderer's and our
  // server's UUIDs. The control point is given the wrappers' bare pointers, so they have to be
  // removed from it before this vector is cleared.
  std::vector<std::unique_ptr<playertest::COnlyDevices>> m_filters;
  playertest::CRecordingNotifier m_notifier;
  std::unique_ptr<CThreadRemotePlayer> m_player;
};

TEST_F(RemotePlayerRendererTest, FindsTheRendererAndPlaysItsQueue) {
  // The short tones let the test see one item follow another within seconds. The long one must
  // outlast the 10 s CPU measurement and still be playing when the pause is sent.
  const int64_t first = AddTone("first.wav", 3), second = AddTone("second.wav", 3), long_ = AddTone("long.wav", 15);
  if (!first || !second || !long_) GTEST_SKIP() << "ffmpeg could not make the tones";

  CDBMediaServer::Options options;
  options.addresses = {vxmtest::kAddrA};
  options.port = kServerPort;
  options.server_header = CVexmiraMediaServer::DefaultServerHeader();
  const std::string serverUuid = CUuid::Generate();
  m_server = std::make_unique<CDBMediaServer>(options, *m_devices, "Player Test Server", serverUuid);
  ASSERT_EQ(m_server->Start(), 0);

  const std::string log = Root() + "gmediarender.out";
  const std::string uuid = CUuid::Generate();
  m_renderer = std::make_unique<vxmtest::CPeerProcess>();
  // With sync=true the audio sink consumes samples at the pace of the clock, so a 3 s tone takes 3
  // s. Without it the tone would be over almost at once and the timing of the second item would
  // mean nothing. The UUID and name given here are the ones the test looks for later.
  ASSERT_TRUE(m_renderer->Start({"gmediarender", "-I", vxmtest::kVethB, "-p", "49700", "-f", kName, "-u", uuid,
                                 "--gstout-audiopipe", "fakesink sync=true", "--gstout-videosink", "fakesink",
                                 "--logfile", "stdout"},
                                log));

  // Discovery is timed from a renderer that is ready (under load its start takes a while).
  for (const auto end = Clock::now() + 30s;
       Clock::now() < end && vxmtest::ReadFile(log).find("Ready for rendering") == std::string::npos;)
    std::this_thread::sleep_for(20ms);
  CControlPoint::Options cp = CDBCtrlPoint::DefaultOptions();
  cp.addresses = {vxmtest::kAddrA};
  // A short answer window and a search every 5 s leave room for a second search within the 7 s
  // limit checked below: if the first is lost, 5 s plus 1 s is still in time.
  cp.mx = 1;
  cp.search_repeat = 5000ms;
  // The whole suite announces from the same two addresses at once.
  cp.max_devices_per_address = 64;
  cp.new_devices_per_minute = 1000;
  int questions = 0;
  // The callback counts how often it is asked and always gives the same answer. The test expects
  // the count to stay 0.
  m_point = std::make_unique<CDBCtrlPoint>(cp, [&](int) { return ++questions, CDBCtrlPoint::kTryAnotherPort; });
  m_listener = std::make_unique<CDBMediaServerListener>(*m_devices, false);
  // Only the listener is told to ignore our own server. The controller must still see it, because
  // the player needs it as the source of the files.
  m_listener->IgnoreDevice(serverUuid);
  // The stub reports 0 without fetching anything, so no icon request mixes with the traffic under
  // test.
  m_listener->SetIconFetcher([](const std::string&, int64_t) { return 0; });
  m_controller = std::make_unique<CVXMMediaController>(*m_point, *m_devices);
  m_controller->SetIconFetcher([](const std::string&, int64_t) { return 0; });
  m_filters.emplace_back(std::make_unique<playertest::COnlyDevices>(*m_listener, std::set<std::string>{uuid, serverUuid}));
  m_filters.emplace_back(std::make_unique<playertest::COnlyDevices>(*m_controller, std::set<std::string>{uuid, serverUuid}));
  // Both listeners are in place before Start, so a device that answers the first search right away
  // reaches them.
  for (const auto& filter : m_filters) m_point->AddListener(filter.get());
  const auto started = Clock::now();
  ASSERT_EQ(m_point->Start(), KIT_SUCCESS);

  // The renderer appears with its services.
  CUpnpDeviceRef renderer;
  // The wait is far longer than the 7 s allowed below. A slow discovery thus fails with its
  // measured time instead of as a renderer that was never found.
  while (Clock::now() - started < 40s && m_controller->FindRenderer(uuid, renderer) != KIT_SUCCESS)
    std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(renderer) << vxmtest::ReadFile(log).substr(0, 3000);
  const auto found = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  std::printf("renderer found after %lld ms\n", static_cast<long long>(found.count()));
  EXPECT_LT(found, 7s);
  for (const char* type : {CVXMMediaController::kAVTransportType, CVXMMediaController::kRenderingControlType,
                           CVXMMediaController::kConnectionManagerType})
    EXPECT_TRUE(renderer->FindServiceByType(type)) << type;
  EXPECT_EQ(questions, 0);

  // Once in Devices, with its name, MAC and definition.
  CDBConfig* config = CDBConfig::GetDB(true, false);
  std::unique_ptr<CDBDevice> row;
  ASSERT_TRUE(config->GetDeviceByUUID(uuid, row) && row);
  EXPECT_EQ(row->DeviceFriendlyName, kName);
  // This address can only have come from the neighbour file written in SetUp. The comparison
  // ignores case, so the spelling of the hex digits doesn't matter.
  EXPECT_TRUE(vxm::EqualsNoCase(row->MACAddress, "02:00:0a:fe:01:02")) << row->MACAddress;
  EXPECT_FALSE(row->DeviceDefinition.empty());
  EXPECT_EQ(row->IPAddress, vxmtest::kAddrB);
  // The row is counted separately because a lookup by UUID would not show a duplicate.
  CDBStatement count(config->Handle(), ("SELECT COUNT(*) FROM Devices WHERE DeviceUUID='" + uuid + "'").c_str());
  ASSERT_EQ(count.Step(), SQLITE_ROW);
  EXPECT_EQ(count.ColumnInt(0), 1);
  // The interval is stored before the player is created for this device. The limit on the gap
  // between the two tones is worked out from the same constant.
  row->ImagePlaybackInterval = kPictureInterval;
  config->UpdateDevice(*row);
  const int64_t device = row->ID;
  ASSERT_TRUE(Db().AddRemotePlayerFile(first, device, 1));
  ASSERT_TRUE(Db().AddRemotePlayerFile(second, device, 2));

  // Our server must be known before the queue starts.
  for (const auto end = Clock::now() + 20s; Clock::now() < end && m_controller->GetMediaServers().empty();)
    std::this_thread::sleep_for(20ms);
  // The player gets its URLs from a known media server. Without this check a server that was not
  // found would show up only later, as playback that never starts.
  ASSERT_FALSE(m_controller->GetMediaServers().empty());

  // Set before the player thread starts, so that the end of the queue is already governed by it.
  // With looping on, the "Not looping" message awaited below would not be expected.
  m_notifier.loop = false;
  m_player = std::make_unique<CThreadRemotePlayer>(device, m_controller.get(), m_notifier);
  ASSERT_EQ(m_player->Start(), 0);
  // Statuses read device/file=state. For device 7 and file 12, the text awaited for a playing item
  // is "7/12=2".
  const std::string prefix = std::to_string(device) + "/";
  auto begin = Clock::now();
  // Zero is not the ID of a tone; the player is expected to begin with the first file of the
  // queue.
  m_player->PostPlayFile(0);
  ASSERT_TRUE(WaitStatus(prefix + std::to_string(first) + "=2", 10s)) << LastLines(60) << vxmtest::ReadFile(log).substr(0, 4000);
  const auto firstPlaying = Clock::now();
  std::printf("first item PLAYING after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(firstPlaying - begin).count()));
  EXPECT_TRUE(Logged("Using server: Player Test Server"));
  // The renderer fetches the first item from our server.
  const auto served = [&] {
    // Both phrases must stand in the same record. Otherwise a native answer for one file and a
    // mention of the other could pass together.
    for (const CLogRecord& record : m_log->Records())
      if (record.message.find("Responding with native file") != std::string::npos &&
          record.message.find("first.wav") != std::string::npos)
        return true;
    return false;
  };
  for (const auto end = Clock::now() + 5s; Clock::now() < end && !served();) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(served()) << RendererLines(log);
  // The second follows the first's three seconds within the picture interval plus 2 s.
  ASSERT_TRUE(WaitStatus(prefix + std::to_string(second) + "=2", 3s + std::chrono::milliseconds(kPictureInterval) + 2s + 3s))
      << LastLines(40) << RendererLines(log);
  // The tone's own 3 s are taken off, so only the pause between the items is left. If the second
  // starts 3800 ms after the first, the gap is 800 ms, against a limit of 1000 + 2000 = 3000 ms.
  // The wait above runs 3 s longer than that limit allows, so a late start is still measured.
  const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - firstPlaying) - 3s;
  std::printf("second item PLAYING %lld ms after the first ended\n", static_cast<long long>(gap.count()));
  EXPECT_LT(gap, std::chrono::milliseconds(kPictureInterval) + 2s);
  // Looping off: nothing follows the second.
  for (const auto end = Clock::now() + 12s; Clock::now() < end && !Logged("Not looping: " + std::to_string(second));)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(Logged("Not looping: " + std::to_string(second)));

  // The thread's CPU while the renderer plays, over 10 s.
  m_player->PostPlayFile(long_);
  ASSERT_TRUE(WaitStatus(prefix + std::to_string(long_) + "=2", 10s));
  // The thread is found by its name, and -1 means it wasn't. The check that follows keeps a -1
  // from being used as the base of the difference.
  const long before = ThreadTicks(CThreadRemotePlayer::kThreadName);
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(10s);
  const long used = ThreadTicks(CThreadRemotePlayer::kThreadName) - before;
  // Ticks become seconds through the system's tick rate and are then set against the 10 s slept.
  // At 100 ticks per second, 20 ticks are 0.2 s, or 2.0 %, which already fails the check.
  const double percent = 100.0 * static_cast<double>(used) / static_cast<double>(sysconf(_SC_CLK_TCK)) / 10.0;
  std::printf("player thread CPU while playing: %.2f %% of a core (%ld ticks in 10 s)\n", percent, used);
  EXPECT_LT(percent, 2.0);
  // The tone has to be playing still. If it had ended, the figure above would include idle time
  // and there would be nothing to pause.
  ASSERT_EQ(m_player->GetTransportState(), CThreadRemotePlayer::kPlaying);

  // Pause, resume, mute and stop: each answered.
  m_player->PostPause();
  // Each command is sent only after the state from the one before has been seen, so an answer
  // can't be credited to the wrong command.
  EXPECT_TRUE(WaitState(CThreadRemotePlayer::kPaused, 10s));
  m_player->PostResume();
  EXPECT_TRUE(WaitState(CThreadRemotePlayer::kPlaying, 10s));
  m_player->PostMute(true);
  bool muted = false;
  // The assignment inside the condition keeps the last answer, so the check after the loop doesn't
  // ask the player a second time.
  for (const auto end = Clock::now() + 10s; Clock::now() < end && !(muted = m_player->IsMuted());)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(muted);
  // Unmuting isn't waited for; stop is posted right behind it. A failure to unmute is caught by
  // the search through the log below.
  m_player->PostMute(false);
  m_player->PostStop();
  EXPECT_TRUE(WaitState(CThreadRemotePlayer::kStopped, 10s));
  EXPECT_TRUE(m_notifier.WaitFor(10s, [&] { return m_notifier.changes >= 7; }));
  // States alone don't show a command that failed and was then overtaken by another. These are
  // looked for as parts of messages, at any point of the whole run.
  for (const char* failure : {"Timeout while waiting", "Failed to pause", "Failed to resume", "Failed to mute",
                              "Failed to unmute", "Failed to stop", "Failed to set URI", "Failed to start playback"})
    EXPECT_FALSE(Logged(failure)) << failure;
  EXPECT_TRUE(m_notifier.Errors().empty());
}

}  // namespace
