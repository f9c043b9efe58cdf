// The ffmpeg program runs: real conversions and thumbnails, and a stand-in
// ffmpeg script for the time limit and the position rule.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/StringUtils.h"
#include "core/info/FFmpegHelper.h"
#include "info/FFmpegRunsEnv.h"
#include "kit/LogManager.h"
#include "platform/TempFolder.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

namespace {

// A failed stat gives -1, so a missing file cannot pass for an empty one and fails the lower bound
// on its size.
int64_t SizeOf(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Names in the process's temporary folder.
std::vector<std::string> TempNames() {
  std::vector<std::string> names;
  const std::string folder = vxm::ProcessTempFolder();
  // A folder that cannot be opened gives the same empty list as one without visible names.
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

// Zombie children of this process.
int Zombies() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries of /proc that are no process, and processes gone since the listing, give no line and
    // are skipped.
    if (!std::getline(stat, line)) continue;
    // The program name stands in parentheses and may hold spaces or ")" itself, so the fields are
    // read after the last one: "42 (a) b) Z 7" gives state Z and parent 7.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && state == 'Z' && ppid == getpid())
      ++count;
  }
  return count;
}

class FFmpegRunsTest : public CFFmpegRunsEnv {};

TEST_F(FFmpegRunsTest, EmbeddedSubtitlesOfAnAwkwardNameConvert) {
  // The quotes, the spaces and the "-y" that looks like an option must all reach the program as
  // part of one file name.
  const std::string media = vxmtest::MakeMkvWithSubtitles(Root(), "a \"b\" -y.mkv");
  if (media.empty()) GTEST_SKIP() << "ffmpeg missing";
  CFFmpegHelper helper(1);
  for (int stream : {1, 2}) {
    // Declared anew for each stream, so a path left by the first conversion cannot pass for the
    // second one's result.
    std::string ass;
    helper.ConvertSubtitlesByProgram(ass, stream, media);
    ASSERT_FALSE(ass.empty());
    EXPECT_GE(SizeOf(ass), 1024);
    EXPECT_NE(vxmtest::ReadFile(ass).find("Dialogue:"), std::string::npos);
    std::remove(ass.c_str());
  }
  EXPECT_TRUE(m_log->Contains("Read in subtitles in", LOG_INFO));
}

TEST_F(FFmpegRunsTest, ExternalSubtitlesConvertFromTheirCodePage) {
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  std::string text = vxmtest::SrtText(20);
  // The lone byte F6 is not valid UTF-8, so the C3 B6 expected below appears only if the text was
  // converted from code page 1252.
  text.replace(text.find("words"), 5, "w\xf6rds");  // WINDOWS-1252 o-umlaut
  const std::string srt = Root() + "-Film.srt";
  ASSERT_TRUE(vxmtest::WriteFile(srt, text));
  CFFmpegHelper helper(1);
  std::string ass;
  helper.ConvertSubtitlesByProgram(ass, srt, 1, false, 1252);
  ASSERT_FALSE(ass.empty());
  EXPECT_NE(vxmtest::ReadFile(ass).find("w\xc3\xb6rds"), std::string::npos);
  std::remove(ass.c_str());
  EXPECT_EQ(CommandLines("Trying to read in subtitles: ").at(0).find(" -f srt "), std::string::npos);
  // Only the command line of this run is checked, since SRT text read as microdvd may or may not
  // give a file. The log is not cleared between the runs, hence index 0 for the first and 1 for
  // this one.
  helper.ConvertSubtitlesByProgram(ass, srt, 256, true, 0);
  if (!ass.empty()) std::remove(ass.c_str());
  EXPECT_NE(CommandLines("Trying to read in subtitles: ").at(1).find("-y -f microdvd -sub_charenc WINDOWS-1252"),
            std::string::npos);
  EXPECT_TRUE(TempNames().empty());
}

TEST_F(FFmpegRunsTest, AutomaticThumbnailOfASeventySecondClip) {
  const std::string media = vxmtest::MakeVideo(Root(), "clip.avi", 70);
  if (media.empty()) GTEST_SKIP() << "ffmpeg missing";
  CFFmpegHelper helper(1);
  std::string png;
  helper.GetFileThumbnail(png, media, 11, 70LL * 1000000, -1, -1, false);
  ASSERT_FALSE(png.empty());
  EXPECT_EQ(vxmtest::ReadFile(png).substr(1, 3), "PNG");
  const auto lines = CommandLines("Trying to creating a thumbnail: ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" -loglevel 0 -ss 10 -threads 2 -i file:"), std::string::npos) << lines[0];
  EXPECT_TRUE(m_log->Contains("Created video thumbnail (OK)", LOG_INFO));
  std::remove(png.c_str());
}

// The stand-in fails every try, so each position of the rule is tried in turn.
TEST_F(FFmpegRunsTest, ThumbnailPositionRule) {
  FakeFfmpeg("exit 1");
  // Without a position (-1), a long clip is tried at shares of its length first: 72 and 360 are 1%
  // and 5% of 7200, and 35 is 5% of 700. Then come 10, 1 and a verbose try at 0. A given position
  // gets one try with no fallback, and 100 in a clip of 50 seconds becomes 50.
  struct {
    int type;
    int64_t seconds;
    int position;
    std::vector<std::string> expected;  // "-ss N", "!" marks a verbose try
  } cases[] = {
      {11, 7200, -1, {"72", "360", "10", "1", "0!"}},
      {11, 700, -1, {"35", "10", "1", "0!"}},
      {11, 0, -1, {"0!"}},
      {11, 7200, 1200, {"120"}},
      {11, 50, 100, {"50"}},
      {10, 300, -1, {"0"}},
      {12, 300, -1, {}},
  };
  CFFmpegHelper helper(1);
  for (const auto& c : cases) {
    // Leaves only this case's tries in the log, so they can be compared as a whole list.
    m_log->Clear();
    std::string png;
    helper.GetFileThumbnail(png, "/media/x.mkv", c.type, c.seconds * 1000000, c.position, 1, false);
    EXPECT_TRUE(png.empty());
    std::vector<std::string> tried;
    for (const std::string& line : CommandLines("Trying to creating a thumbnail: ")) {
      // The 5 is the length of " -ss ", so the number starts at this index and ends before the
      // next space: " -ss 72 -threads" gives "72".
      const size_t at = line.find(" -ss ") + 5;
      tried.push_back(line.substr(at, line.find(' ', at) - at) + (line.find("-loglevel") == std::string::npos ? "!" : ""));
      // Every case passes stream 1 and no filter, yet the stream is mapped for type 11 alone and
      // the filter is used for type 10 alone. Comparing with == checks presence and absence
      // together.
      EXPECT_EQ(line.find("-map 0:1") != std::string::npos, c.type == 11) << line;
      EXPECT_EQ(line.find("yadif, thumbnail") != std::string::npos, c.type == 10) << line;
    }
    EXPECT_EQ(tried, c.expected) << c.seconds << " " << c.position;
  }
  EXPECT_TRUE(TempNames().empty());
}

// A run ends when its program does, not at the next look of a poll: the
// median of five quick runs of the stand-in stays well under 100 ms.
TEST_F(FFmpegRunsTest, RunEndsWhenItsProgramEnds) {
  FakeFfmpeg("exit 1");
  CFFmpegHelper helper(1);
  std::vector<long long> elapsed;
  for (int i = 0; i < 5; ++i) {
    m_log->Clear();
    std::string png;
    // A length of 0 allows a single try, so each run measures one start of the program.
    helper.GetFileThumbnail(png, "/media/x.mkv", 11, 0, -1, 1, false);
    const std::vector<std::string> lines = CommandLines("Created video thumbnail (FAIL) in ");
    ASSERT_EQ(lines.size(), 1u);
    elapsed.push_back(std::atoll(lines[0].c_str()));
  }
  // Once sorted, index 2 of five is the median, so up to two slow runs on a busy machine do not
  // fail the test.
  std::sort(elapsed.begin(), elapsed.end());
  EXPECT_LT(elapsed[2], 60) << elapsed[0] << " " << elapsed[4];
}

TEST_F(FFmpegRunsTest, HangingProgramIsStoppedAtTheLimit) {
  // With exec the sleep replaces the shell, so stopping the started process stops the sleep itself
  // and leaves no child of the shell behind.
  FakeFfmpeg("exec /bin/sleep 30");
  CFFmpegHelper::SetRunLimitForTest(300);
  CFFmpegHelper helper(1);
  const auto start = std::chrono::steady_clock::now();
  std::string ass;
  helper.ConvertSubtitlesByProgram(ass, 2, "/media/film.mkv");
  EXPECT_TRUE(ass.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_TRUE(m_log->Contains("Failed to read in subtitles for: /media/film.mkv (2)", LOG_SEVERE));
  // A stopped child stays a zombie until its parent waits for it, so zero shows that the run also
  // collected it.
  EXPECT_EQ(Zombies(), 0);
  EXPECT_TRUE(TempNames().empty());
}

TEST_F(FFmpegRunsTest, CancelFlagEndsTheRunAndStartsNoOther) {
  // Each start appends its process id as one line, which makes the starts countable afterwards.
  FakeFfmpeg("echo $$ >> '" + Root() + "pids'\ntrap '' TERM\nwhile :; do sleep 0.1; done");
  CFFmpegHelper helper(1);
  std::atomic<bool> stop{false};
  helper.SetCancelFlag(&stop);
  std::thread stopper([&] {
    // Waits until the script has written its id, so the cancel meets a running program. After 500
    // rounds of 10 ms the flag is set regardless, so the join below cannot hang.
    for (int i = 0; i < 500 && vxmtest::ReadFile(Root() + "pids").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
  });
  const auto start = std::chrono::steady_clock::now();
  std::string ass;
  helper.ConvertSubtitlesByProgram(ass, 2, "/media/film.mkv");  // a limit of 300 s
  stopper.join();
  // SIGTERM is ignored: SIGKILL follows after 2 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(ass.empty());
  // The flag is still set, so this call must not start the script: the file keeps its one line.
  helper.ConvertSubtitlesByProgram(ass, 3, "/media/film.mkv");
  const std::string pids = vxmtest::ReadFile(Root() + "pids");
  EXPECT_EQ(std::count(pids.begin(), pids.end(), '\n'), 1);
  EXPECT_EQ(Zombies(), 0);
  EXPECT_TRUE(TempNames().empty());
}

TEST_F(FFmpegRunsTest, MissingProgramFailsAtOnce) {
  HideProgram();
  CFFmpegHelper helper(1);
  EXPECT_EQ(CFFmpegHelper::FfmpegProgram(), "");
  const auto start = std::chrono::steady_clock::now();
  std::string ass;
  helper.ConvertSubtitlesByProgram(ass, Root() + "Film.srt", 1, false, 65001);
  EXPECT_TRUE(ass.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_NE(helper.m_strOutput.find("Redirect console error: 2"), std::string::npos);
  EXPECT_TRUE(TempNames().empty());
}

}  // namespace
