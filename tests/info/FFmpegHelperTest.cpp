#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/info/FFmpegHelper.h"
#include "kit/LogManager.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

namespace {

// The transcoders folder the configuration would give, and how often it was asked.
std::string g_transcoders;
int g_reads = 0;
std::string ReadTranscoders(int) {
  ++g_reads;
  return g_transcoders;
}

constexpr const char* kLoadTimeText = "Loading FFmpeg libraries and functions took";

class FFmpegHelperTest : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    g_transcoders = Root() + "transcoders/";
    std::filesystem::create_directory(g_transcoders);
    g_reads = 0;
    CFFmpegHelper::SetTranscodersPathReader(&ReadTranscoders);
    CLogManager::VXMM().SetLevel(LOG_ALL);
    CLogManager::Instance().AddHandler(m_log);
  }
  void TearDown() override {
    CLogManager::Instance().RemoveHandler(m_log);
    CLogManager::Instance().Reset();
    CFFmpegHelper::SetTranscodersPathReader(nullptr);
    CTestEnv::TearDown();
  }
  int CountLogged(const std::string& text) const {
    int count = 0;
    for (const auto& record : m_log->Records()) count += record.message.find(text) != std::string::npos;
    return count;
  }
  // The number of load-time lines at level 200 after two helpers initialised; 100 on failure.
  int InitializeTwoHelpersAndCountLoadTimeLines() const {
    CFFmpegHelper first(1);
    CFFmpegHelper second(0);
    if (!first.Initialize() || !second.Initialize() || !m_log->Contains(kLoadTimeText, LOG_FINER)) return 100;
    return CountLogged(kLoadTimeText);
  }
  std::shared_ptr<CLogCaptureHandler> m_log = std::make_shared<CLogCaptureHandler>();
};

TEST_F(FFmpegHelperTest, InitializeBindsTheSystemLibraries) {
  CFFmpegHelper helper(1);
  ASSERT_TRUE(helper.Initialize()) << "Debian's FFmpeg 5.1 libraries must load";
  for (int library = 0; library < CFFmpegHelper::kLibraryCount; ++library)
    EXPECT_TRUE(helper.IsLibraryLoaded(static_cast<CFFmpegHelper::ELibrary>(library)));
  EXPECT_TRUE(helper.Initialize());

  int num = 0, den = 0;
  EXPECT_EQ(helper.Reduce(&num, &den, 720 * 16, 576 * 15, 1048576), 1);
  EXPECT_EQ(num, 4);
  EXPECT_EQ(den, 3);
  EXPECT_STREQ(helper.GetCodecName(AV_CODEC_ID_H264), "h264");
  const AVInputFormat* mpeg = helper.FindInputFormat("mpeg");
  ASSERT_NE(mpeg, nullptr);
  EXPECT_STREQ(mpeg->name, "mpeg");
  helper.RegisterAllCodecs();
  helper.RegisterAllDevices();
  helper.RegisterAllFormats();
}

TEST_F(FFmpegHelperTest, OpensProbesAndReadsAFile) {
  const std::string mp3 = vxmtest::MakeMp3(Root());
  if (mp3.empty()) GTEST_SKIP() << "no ffmpeg program";
  CFFmpegHelper helper(0);
  AVDictionary* options = nullptr;
  ASSERT_EQ(helper.DictSet(&options, "probesize", "7000000", 0), 0);
  ASSERT_EQ(helper.DictSet(&options, "analyzeduration", "7000000", 0), 0);
  AVFormatContext* context = nullptr;
  ASSERT_EQ(helper.OpenInput(&context, mp3.c_str(), helper.FindInputFormat("mp3"), &options), 0);
  EXPECT_EQ(options, nullptr) << "both options are consumed by the open";
  ASSERT_GE(helper.FindStreamInfo(context, nullptr), 0);
  ASSERT_EQ(context->nb_streams, 1u);
  EXPECT_STREQ(helper.GetCodecName(context->streams[0]->codecpar->codec_id), "mp3");

  std::string title;
  for (const AVDictionaryEntry* tag = nullptr; (tag = helper.DictGet(context->metadata, "", tag, AV_DICT_IGNORE_SUFFIX));)
    if (std::string(tag->key) == "title") title = tag->value;
  EXPECT_EQ(title, vxmtest::kMp3Title);

  helper.CloseInput(&context);
  EXPECT_EQ(context, nullptr);
}

TEST_F(FFmpegHelperTest, MissingLibraryFailsAndKeepsWhatLoaded) {
  CFFmpegHelper helper(1);
  helper.SetLibraryFileName(CFFmpegHelper::kAvDevice, "libavdevice-vxm-absent.so.59");
  EXPECT_FALSE(helper.Initialize());
  EXPECT_TRUE(m_log->Contains("Missing libavdevice.so.59!", LOG_SEVERE));
  EXPECT_TRUE(helper.IsLibraryLoaded(CFFmpegHelper::kAvCodec));
  EXPECT_FALSE(helper.IsLibraryLoaded(CFFmpegHelper::kAvFormat));

  // A second attempt does not load libavcodec again: hiding it changes nothing.
  helper.SetLibraryFileName(CFFmpegHelper::kAvCodec, "libavcodec-vxm-absent.so.59");
  m_log->Clear();
  EXPECT_FALSE(helper.Initialize());
  EXPECT_TRUE(m_log->Contains("Missing libavdevice.so.59!", LOG_SEVERE));
  EXPECT_FALSE(m_log->Contains("Missing libavcodec.so.59!"));

  // Every wrapper gives its unbound result.
  int num = 0, den = 0;
  AVFormatContext* context = nullptr;
  AVDictionary* options = nullptr;
  EXPECT_EQ(helper.Reduce(&num, &den, 4, 2, 100), -1);
  EXPECT_EQ(helper.OpenInput(&context, "/nonexistent.mp3", nullptr, nullptr), -1);
  EXPECT_EQ(helper.FindStreamInfo(context, nullptr), -1);
  helper.CloseInput(&context);
  EXPECT_EQ(helper.GetCodecName(AV_CODEC_ID_MP3), nullptr);
  EXPECT_EQ(helper.DictGet(nullptr, "", nullptr, 0), nullptr);
  EXPECT_EQ(helper.FindInputFormat("mp3"), nullptr);
  EXPECT_EQ(helper.DictSet(&options, "probesize", "1", 0), -1);
  helper.RegisterAllFormats();
}

// File work loads libavcodec, libavformat and libavutil only, also across a
// reload; a capture input brings libavdevice in. Without the device library's
// file the file calls fail as a full load does.
TEST_F(FFmpegHelperTest, DeviceLibraryWaitsForACaptureInput) {
  CFFmpegHelper helper(1);
  EXPECT_STREQ(helper.GetCodecName(AV_CODEC_ID_MP3), "mp3");
  ASSERT_NE(helper.FindInputFormat("mpeg"), nullptr);
  for (int library : {CFFmpegHelper::kAvCodec, CFFmpegHelper::kAvFormat, CFFmpegHelper::kAvUtil})
    EXPECT_TRUE(helper.IsLibraryLoaded(static_cast<CFFmpegHelper::ELibrary>(library))) << library;
  EXPECT_FALSE(helper.IsLibraryLoaded(CFFmpegHelper::kAvDevice));
  const auto reload = [&helper] {
    for (int i = 0; i <= CFFmpegHelper::kReloadAfter && CFFmpegHelper::CallsSinceLoad() != 0; ++i)
      helper.ReloadLibrariesIfDue();
    for (int i = 0; i <= CFFmpegHelper::kReloadAfter; ++i) helper.ReloadLibrariesIfDue();
  };
  reload();
  ASSERT_EQ(CFFmpegHelper::CallsSinceLoad(), 0);
  EXPECT_STREQ(helper.GetCodecName(AV_CODEC_ID_AAC), "aac");
  EXPECT_FALSE(helper.IsLibraryLoaded(CFFmpegHelper::kAvDevice));

  const AVInputFormat* v4l2 = helper.FindInputFormat("v4l2");
  ASSERT_NE(v4l2, nullptr);
  EXPECT_NE(std::string(v4l2->name).find("v4l2"), std::string::npos);
  EXPECT_TRUE(helper.IsLibraryLoaded(CFFmpegHelper::kAvDevice));
  // A reload keeps what the helper held.
  reload();
  EXPECT_TRUE(helper.IsLibraryLoaded(CFFmpegHelper::kAvDevice));
  EXPECT_NE(helper.FindInputFormat("alsa"), nullptr);

  CFFmpegHelper without(1);
  without.SetLibraryFileName(CFFmpegHelper::kAvDevice, "libavdevice-vxm-absent.so.59");
  EXPECT_EQ(without.GetCodecName(AV_CODEC_ID_MP3), nullptr);
  EXPECT_TRUE(m_log->Contains("Missing libavdevice.so.59!", LOG_SEVERE));
}

TEST_F(FFmpegHelperTest, LibraryWithoutAnUnusedFunctionFailsTheBinding) {
  // The transcoders folder comes first: a libavutil there that lacks av_log_set_callback.
  std::filesystem::copy_file(VXM_FAKE_AVUTIL, g_transcoders + "libavutil.so.57");
  CFFmpegHelper helper(1);
  EXPECT_FALSE(helper.Initialize());
  EXPECT_TRUE(m_log->Contains("Unable to load function: av_log_set_callback", LOG_SEVERE));
  EXPECT_EQ(CountLogged("Unable to load function"), 1);
}

TEST_F(FFmpegHelperTest, UnusableCopiesInTheTranscodersFolderFallBackToTheSystem) {
  vxmtest::WriteFile(g_transcoders + "libavdevice.so.59", "not a library");
  std::filesystem::copy_file(VXM_FAKE_AVUTIL, g_transcoders + "libavcodec.so.59");  // no avcodec_version
  CFFmpegHelper helper(1);
  EXPECT_TRUE(helper.Initialize());
  EXPECT_TRUE(m_log->Contains("libavcodec.so.59: version 0.0.0, expected 59"));
}

TEST_F(FFmpegHelperTest, LoadTimeIsLoggedOncePerProcess) {
  // In a fresh process, so that no earlier test has logged it already.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(InitializeTwoHelpersAndCountLoadTimeLines()), testing::ExitedWithCode(1), "");
}

TEST_F(FFmpegHelperTest, TranscodersFolderIsReadOnce) {
  CFFmpegHelper first(1);
  CFFmpegHelper second(1);
  EXPECT_EQ(g_reads, 1);
  EXPECT_EQ(CFFmpegHelper::TranscodersPath(), g_transcoders);

  // An empty setting is asked again by the next helper.
  g_transcoders.clear();
  CFFmpegHelper::SetTranscodersPathReader(&ReadTranscoders);
  g_reads = 0;
  CFFmpegHelper third(1);
  CFFmpegHelper fourth(0);
  EXPECT_EQ(g_reads, 2);
}

TEST_F(FFmpegHelperTest, ReloadsAfterFiveHundredOperations) {
  CFFmpegHelper helper(1);
  ASSERT_TRUE(helper.Initialize());
  for (int i = 0; i <= CFFmpegHelper::kReloadAfter && CFFmpegHelper::CallsSinceLoad() != 0; ++i)
    helper.ReloadLibrariesIfDue();
  ASSERT_EQ(CFFmpegHelper::CallsSinceLoad(), 0);

  for (int i = 0; i < CFFmpegHelper::kReloadAfter; ++i) helper.ReloadLibrariesIfDue();
  EXPECT_EQ(CFFmpegHelper::CallsSinceLoad(), 500);
  helper.ReloadLibrariesIfDue();
  EXPECT_EQ(CFFmpegHelper::CallsSinceLoad(), 0);
  EXPECT_TRUE(helper.IsLibraryLoaded(CFFmpegHelper::kAvFormat));
  EXPECT_STREQ(helper.GetCodecName(AV_CODEC_ID_AAC), "aac");
}

TEST_F(FFmpegHelperTest, HelpersOnSeveralThreadsShareTheLibraries) {
  constexpr int kThreads = 4;
  constexpr int kOperations = 400;  // 1600 in all: at least three reloads
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      CFFmpegHelper helper(1);
      for (int i = 0; i < kOperations; ++i) {
        int num = 0, den = 0;
        helper.Reduce(&num, &den, 1920 * (i + 1), 1080 * (i + 1), 1048576);
        const char* name = helper.GetCodecName(AV_CODEC_ID_MP3);
        if (num != 16 || den != 9 || name == nullptr || std::string(name) != "mp3") ++failures[t];
        helper.ReloadLibrariesIfDue();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// A helper whose open waits on its input (a pipe no one writes yet) holds up
// no other helper's open and probe.
TEST_F(FFmpegHelperTest, HelpersProbeAtTheSameTime) {
  const std::string mp3 = vxmtest::MakeMp3(Root());
  if (mp3.empty()) GTEST_SKIP() << "no ffmpeg program";
  const std::string pipe = Root() + "pipe.mp3";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::atomic<bool> ready{false}, probed{false};
  std::thread waiting([&] {
    CFFmpegHelper helper(0);
    ready = helper.Initialize();
    AVFormatContext* context = nullptr;
    if (helper.OpenInput(&context, pipe.c_str(), nullptr, nullptr) == 0) helper.CloseInput(&context);
  });
  for (int i = 0; i < 1000 && !ready; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // inside its open
  std::thread probing([&] {
    CFFmpegHelper helper(0);
    AVFormatContext* context = nullptr;
    if (helper.OpenInput(&context, mp3.c_str(), nullptr, nullptr) != 0) return;
    probed = helper.FindStreamInfo(context, nullptr) >= 0;
    helper.CloseInput(&context);
  });
  for (int i = 0; i < 1000 && !probed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(probed);
  // A writer that opens and closes the pipe ends the waiting open.
  int writer = -1;
  for (int i = 0; i < 1000 && writer < 0; ++i) {
    writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (writer >= 0) close(writer);
  probing.join();
  waiting.join();
}

}  // namespace
