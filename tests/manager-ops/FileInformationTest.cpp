// File information for the manager's dialogs: ffmpeg's own report of a file
// (the real program on clips it made, a stand-in that hangs), the worker that
// probes a network address served on 127.0.0.1, and a capture device that is
// not there.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "ManagerOpsEnv.h"
#include "core/info/FFmpegHelper.h"
#include "core/info/ThreadFileInformation.h"
#include "kit/LoopbackHttpServer.h"
#include "support/MediaFixtures.h"

namespace {

std::string g_transcoders;
std::string ReadTranscoders(int) { return g_transcoders; }

using Clock = std::chrono::steady_clock;

class FileInformationTest : public CManagerOpsTest {
protected:
  void SetUp() override {
    CManagerOpsTest::SetUp();
    g_transcoders.clear();
    CFFmpegHelper::SetTranscodersPathReader(&ReadTranscoders);
  }
  void TearDown() override {
    CFFmpegHelper::SetRunLimitForTest(0);
    CFFmpegHelper::SetTranscodersPathReader(nullptr);
    if (!m_savedPath.empty()) setenv("PATH", m_savedPath.c_str(), 1);
    CManagerOpsTest::TearDown();
  }
  // A stand-in ffmpeg running `script` (sh), alone on PATH and in the transcoders folder.
  void FakeFfmpeg(const std::string& script) {
    g_transcoders = Root() + "fake/";
    std::filesystem::create_directories(g_transcoders);
    ASSERT_TRUE(vxmtest::WriteFile(g_transcoders + "ffmpeg", "#!/bin/sh\n" + script + "\n"));
    chmod((g_transcoders + "ffmpeg").c_str(), 0700);
    const char* path = std::getenv("PATH");
    m_savedPath = path ? path : "/usr/bin:/bin";
    setenv("PATH", (Root() + "nowhere").c_str(), 1);
  }
  // A helper made now reads the transcoders folder the test set.
  std::string Report(const std::string& path) {
    CFFmpegHelper helper(0);
    std::string report = "untouched";
    EXPECT_TRUE(helper.GetFileInformation(path, report));
    return report;
  }
  // Probes `url` as the online-URL dialog does: start, then wait in steps of
  // 100 ms, at most `steps`; the worker is stopped and joined when it goes.
  bool Probe(const std::string& url, CDBItemFile& item, int limitMs, int steps) {
    CThreadFileInformation worker;
    worker.SetFile(url, &item);
    CFFmpegHelper::SURLProbeLimits limits;
    limits.limitMs = limitMs;
    worker.SetLimits(limits);
    EXPECT_EQ(worker.Start(), 0);
    for (int step = 0; step < steps; ++step)
      if (worker.Wait(100) == 0) return worker.ExitCode() == 0;
    return false;  // given up: the destructor stops and joins it
  }
  std::string m_savedPath;
};

TEST_F(FileInformationTest, ReportOfRealClips) {
  const std::string clip = vxmtest::MakeMp4(Root());
  if (clip.empty()) GTEST_SKIP() << "ffmpeg missing";
  const std::string awkward = Root() + "a \"b\" $(x) -c.mp4";
  std::filesystem::copy_file(clip, awkward);
  for (const std::string& path : {clip, awkward}) {
    SCOPED_TRACE(path);
    const std::string report = Report(path);
    EXPECT_NE(report.find("Stream #0:0"), std::string::npos) << report;
    EXPECT_NE(report.find("Stream #0:1"), std::string::npos);
    EXPECT_NE(report.find(path), std::string::npos);
    EXPECT_EQ(report.find(">=<VexmiraMedia>=<"), std::string::npos);
  }
  EXPECT_TRUE(Logged("Getting information about file: " + awkward, LOG_INFO));
  EXPECT_FALSE(std::filesystem::exists(Root() + "x"));
}

TEST_F(FileInformationTest, ReportOptionsAndEnds) {
  FakeFfmpeg("echo \"$@\"");
  const struct {
    const char* path;
    const char* arguments;
  } cases[] = {
      {"/media/disc.iso", "-probesize 1000000000 -analyzeduration 1000000000 -f mpeg -i file:/media/disc.iso"},
      {"/media/DISC.ISO", "-probesize 1000000000 -analyzeduration 1000000000 -f mpeg -i file:/media/DISC.ISO"},
      {"/media/VTS_01_1.VOB", "-probesize 220000000 -analyzeduration 220000000 -i file:/media/VTS_01_1.VOB"},
      {"/media/-y.mkv", "-probesize 7000000 -analyzeduration 7000000 -i file:/media/-y.mkv"},
  };
  for (const auto& c : cases) {
    const std::string report = Report(c.path);
    EXPECT_EQ(report.substr(0, report.find_first_of("\r\n")), c.arguments);
  }
  // Nothing written before the end: only the line break before the end text.
  FakeFfmpeg("exit 0");
  EXPECT_EQ(Report("/media/a.mkv"), "\r\n");
  // No program at all.
  g_transcoders = Root() + "none/";
  CFFmpegHelper::SetTranscodersPathReader(&ReadTranscoders);  // forgets the folder read so far
  EXPECT_NE(Report("/media/a.mkv").find("Redirect console error"), std::string::npos);
}

TEST_F(FileInformationTest, AHangingReportIsStoppedAtTheLimit) {
  FakeFfmpeg("echo started; exec /bin/sleep 30");
  CFFmpegHelper::SetRunLimitForTest(3000);
  const auto start = Clock::now();
  const std::string report = Report("/media/film.mkv");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(report.substr(0, 7), "started");  // what it wrote before it was stopped
}

TEST_F(FileInformationTest, NetworkProbeOnAWorker) {
  const std::string clip = vxmtest::MakeWithFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1", "-c:v", "mpeg2video"}, Root(), "clip.ts");
  if (clip.empty()) GTEST_SKIP() << "ffmpeg missing";
  const std::string bytes = vxmtest::ReadFile(clip);
  vxmtest::CLoopbackHttpServer server([&](const std::string& path, const std::string&) {
    if (path == "/hang") return std::string("HANG");
    if (path == "/clip.ts") return vxmtest::CLoopbackHttpServer::Answer(200, bytes);
    return vxmtest::CLoopbackHttpServer::Answer(200, std::string(4096, 'x'));
  });
  ASSERT_GT(server.Port(), 0);

  const struct {
    const char* name;
    std::string url;
    int limitMs, steps;
    bool finished;
    int type;
    std::function<bool(const CDBItemFile&)> more;
  } cases[] = {
      {"a clip served over HTTP", server.Url("/clip.ts"), 20000, 300, true, 11,
       [](const CDBItemFile& item) { return item.VideoStreams.size() == 1 && item.VideoStreams[0]->Width == 64; }},
      {"not media", server.Url("/junk"), 20000, 300, true, 0, nullptr},
      {"a server that never answers, stopped at the probe's limit", server.Url("/hang"), 1000, 300, true, 0, nullptr},
      {"no local files through an address", "file://" + clip, 20000, 300, true, 0, nullptr},
      {"a local path takes the file form", clip, 20000, 300, true, 11, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDBItemFile item;
    item.Type = 50;
    const auto start = Clock::now();
    EXPECT_EQ(Probe(c.url, item, c.limitMs, c.steps), c.finished);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(25));
    EXPECT_EQ(item.Type, c.type);
    if (c.more) {
      EXPECT_TRUE(c.more(item));
    }
  }
  EXPECT_TRUE(Logged("Failed to retrieve file information: " + server.Url("/hang"), LOG_SEVERE));
}

TEST_F(FileInformationTest, AGivenUpProbeIsStoppedAndJoined) {
  vxmtest::CLoopbackHttpServer server([](const std::string&, const std::string&) { return std::string("HANG"); });
  CDBItemFile item;
  Clock::time_point stopped;
  {
    CThreadFileInformation worker;
    worker.SetFile(server.Url("/stream"), &item);
    CFFmpegHelper::SURLProbeLimits limits;
    limits.limitMs = 120000;  // far beyond the dialog's patience
    limits.ioTimeoutMs = 120000;
    worker.SetLimits(limits);
    ASSERT_EQ(worker.Start(), 0);
    for (int i = 0; i < 200 && server.Requests() == 0; ++i) worker.Wait(50);
    ASSERT_EQ(server.Requests(), 1);
    EXPECT_NE(worker.Wait(100), 0);  // still waiting for the server
    stopped = Clock::now();
  }  // the dialog gives up: the worker is stopped and joined here
  EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(10));
  EXPECT_EQ(item.Type, 0);
}

TEST_F(FileInformationTest, ACaptureDeviceThatIsNotThere) {
  CDBItemFile item;
  item.Subtype = 7;
  EXPECT_FALSE(Main().FFmpeg()->GetCaptureInformation(Root() + "video-none", 11, item));
  EXPECT_TRUE(Logged("FFmpeg: ENOENT (-2)", LOG_SEVERE));
  EXPECT_EQ(item.Subtype, 7);
  EXPECT_TRUE(item.VideoStreams.empty());
}

// ALSA's "null" device captures silence on any machine: the probe writes the
// item's container, duration and bit rate and its audio stream.
TEST_F(FileInformationTest, ACaptureDeviceGivesItsContainerDurationAndBitrate) {
  if (std::system("ffmpeg -hide_banner -loglevel error -f alsa -i null -t 0.1 -f null - >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no ALSA capture here";
  CDBItemFile item;
  item.Duration = 77;
  ASSERT_TRUE(Main().FFmpeg()->GetCaptureInformation("null", 10, item));
  EXPECT_EQ(item.ContainerName, "alsa");
  EXPECT_GT(item.Bitrate, 0);
  EXPECT_EQ(item.Duration, 0);  // a live source has none
  ASSERT_EQ(item.AudioStreams.size(), 1u);
  EXPECT_EQ(item.Subtype, 20);
}

}  // namespace
