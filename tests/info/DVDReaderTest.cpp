// The DVD-Video reader on a real structure made by ffmpeg and dvdauthor, and
// its path and file-name rules.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/PathUtils.h"
#include "core/info/DVD.h"
#include "core/info/FFmpegHelper.h"
#include "core/library/DBItemFile.h"
#include "info/InfoTestEnv.h"
#include "support/MediaFixtures.h"

namespace {

int64_t SizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

class DVDReaderTest : public CInfoTestEnv {
protected:
  // The VIDEO_TS folder of a 30-second PAL disc with English AC3 audio.
  static std::string Disc() {
    return Shared("dvd", [](const std::string& folder) { return vxmtest::MakeDvd(folder, 30); });
  }
  // `files` linked (or copied) from the disc into a new folder of this test.
  std::string DiscCopy(const std::string& folder, const std::vector<std::pair<const char*, const char*>>& files) {
    const std::string copy = Root() + folder + "/";
    std::filesystem::create_directories(copy);
    for (const auto& [from, to] : files) {
      std::error_code error;
      std::filesystem::create_hard_link(vxm::PathJoin(Disc(), from), copy + to, error);
      if (error) std::filesystem::copy_file(vxm::PathJoin(Disc(), from), copy + to);
    }
    return copy;
  }
};

TEST_F(DVDReaderTest, ReadsARealDisc) {
  const std::string disc = Disc();
  if (disc.empty()) GTEST_SKIP() << "no ffmpeg or dvdauthor program";
  CDVD::CDVD reader;
  ASSERT_EQ(reader.SetPath(disc), 1);
  EXPECT_EQ(reader.GetTitle(), "dvd");
  ASSERT_TRUE(reader.ReadVMG());
  ASSERT_NE(reader.VMG, nullptr);
  EXPECT_EQ(reader.VMG->TitleSetCount, 1);
  EXPECT_EQ(reader.VMG->IFOLength, SizeOf(disc + "/VIDEO_TS.IFO"));
  reader.ReadTitleSets();
  EXPECT_TRUE(reader.Messages.empty()) << reader.Messages.front();

  ASSERT_EQ(reader.Movies.size(), 1u);
  const CDVD::CMovie& movie = *reader.Movies[0];
  EXPECT_EQ(movie.Number, 1);
  EXPECT_EQ(movie.IFOLength, SizeOf(disc + "/VTS_01_0.IFO"));
  ASSERT_EQ(movie.VOBs.size(), 1u);
  EXPECT_EQ(movie.VOBs[0].FileIndex, 1);
  EXPECT_EQ(movie.TotalSize, SizeOf(disc + "/VTS_01_1.VOB"));
  // The attribute word at 0x100 is read, which a disc without menus leaves 0.
  EXPECT_EQ(movie.Video.Coding, "MPEG 1");
  EXPECT_EQ(movie.Video.AspectRatio, "4:3");
  ASSERT_EQ(movie.Audio.Streams.size(), 1u);
  EXPECT_EQ(movie.Audio.Streams[0]->Language, "English");
  EXPECT_EQ(movie.Audio.Streams[0]->StreamID, 0xBD);
  EXPECT_EQ(movie.Audio.Streams[0]->SubStream, 0x80);
  EXPECT_EQ(movie.Audio.Streams[0]->Format.substr(0, 4), "AC3(");

  // The longest title is the clip; its chapters' cells cover it.
  const CDVD::CAngle* longest = nullptr;
  for (const auto& title : movie.Video.Titles)
    for (const auto& angle : title->Angles)
      if (!longest || angle->PlaybackSeconds > longest->PlaybackSeconds) longest = angle.get();
  ASSERT_NE(longest, nullptr);
  EXPECT_NEAR(longest->PlaybackSeconds, 30.0, 0.5);
  EXPECT_NEAR(longest->TotalSeconds, 30.0, 0.5);
  EXPECT_GT(longest->CellCount, 0u);
  EXPECT_GT(longest->TotalSectors, 0u);
  EXPECT_GT(longest->AverageRate, 0u);
  EXPECT_LE(longest->LowestRate, longest->HighestRate);
}

TEST_F(DVDReaderTest, VobProbedAloneGetsItsLanguages) {
  if (Disc().empty()) GTEST_SKIP() << "no ffmpeg or dvdauthor program";
  CFFmpegHelper helper(1);
  const struct {
    const char* vob;
    const char* language;
  } cases[] = {{"VTS_01_1.VOB", "eng"}, {"vts_01_1.vob", ""}};
  for (const auto& c : cases) {
    const std::string folder =
        DiscCopy(c.vob, {{"VIDEO_TS.IFO", "VIDEO_TS.IFO"}, {"VTS_01_0.IFO", "VTS_01_0.IFO"}, {"VTS_01_1.VOB", c.vob}});
    CDBItemFile item;
    ASSERT_TRUE(helper.GetFileInformation(folder + c.vob, false, item, true)) << c.vob;
    EXPECT_EQ(item.Type, 11);
    ASSERT_EQ(item.AudioStreams.size(), 1u) << c.vob;
    EXPECT_EQ(item.AudioStreams[0]->StreamLanguage, c.language) << c.vob;
    ASSERT_EQ(item.VideoStreams.size(), 1u);
    EXPECT_EQ(item.VideoStreams[0]->AspectRatioNum, 4);
    EXPECT_EQ(item.VideoStreams[0]->AspectRatioDen, 3);
  }

  CDVD::CDVD reader;
  CDVD::CMovie* movie = nullptr;
  EXPECT_TRUE(CFFmpegHelper::GetDVDMovieForVOB(Root() + "VTS_01_1.VOB/VTS_01_1.VOB", reader, movie));
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->Number, 1);
  const std::string noManager = DiscCopy("alone", {{"VTS_01_0.IFO", "VTS_01_0.IFO"}, {"VTS_01_1.VOB", "VTS_01_1.VOB"}});
  CDVD::CDVD other;
  EXPECT_FALSE(CFFmpegHelper::GetDVDMovieForVOB(noManager + "VTS_01_1.VOB", other, movie));
  EXPECT_EQ(movie, nullptr);
}

TEST_F(DVDReaderTest, PathsAndTitles) {
  std::filesystem::create_directories(Root() + "Film/VIDEO_TS");
  const struct {
    std::string path;
    int result;
    const char* title;
    std::string read;
  } cases[] = {
      {"", 0, "Movie", ""},
      {Root() + "Film/VIDEO_TS", 1, "Film", Root() + "Film/VIDEO_TS"},
      {Root() + "Film/video_ts/", 1, "Film", Root() + "Film/video_ts/"},
      {Root() + "Film", 1, "Film", Root() + "Film"},
      {"/proc", 1, "proc", "/proc/VIDEO_TS"},  // a mount point stands for a drive
  };
  for (const auto& c : cases) {
    CDVD::CDVD reader;
    EXPECT_EQ(reader.SetPath(c.path), c.result) << c.path;
    EXPECT_EQ(reader.GetTitle(), c.title) << c.path;
    EXPECT_EQ(reader.GetPath(), c.read) << c.path;
  }
}

TEST_F(DVDReaderTest, VobFilesUpToTheFirstGap) {
  const struct {
    std::vector<const char*> files;
    std::vector<int> indexes;  // of title set 1; none when it is not read
  } cases[] = {
      {{"vts_01_1.vob", "VTS_01_2.VOB"}, {1, 2}},
      {{"vts_01_0.vob", "vts_01_2.vob"}, {0}},
      {{"vts_01_0.vob", "vts_01_1.vob", "vts_01_3.vob"}, {0, 1}},
      {{"VTS_01_0.IFO"}, {}},
      {{"vts_24_1.vob"}, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string folder = Root() + "set" + std::to_string(++n) + "/";
    std::filesystem::create_directories(folder);
    for (const char* file : c.files) ASSERT_TRUE(vxmtest::WriteFile(folder + file, "0123456789"));
    CDVD::CDVD reader;
    ASSERT_EQ(reader.SetPath(folder), 1);
    reader.ReadTitleSets();
    std::vector<int> indexes;
    for (const auto& movie : reader.Movies)
      for (const CDVD::t_VOB& vob : movie->VOBs) indexes.push_back(vob.FileIndex);
    EXPECT_EQ(indexes, c.indexes) << folder;
    if (!reader.Movies.empty()) {
      EXPECT_EQ(reader.Movies[0]->TotalSize, 10 * static_cast<int64_t>(indexes.size()));
    }
  }
}

}  // namespace
