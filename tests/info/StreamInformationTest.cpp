// Stream information and container tags read through the FFmpeg libraries
// from files made by the ffmpeg program.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "common/PathUtils.h"
#include "core/info/FFmpegHelper.h"
#include "core/library/DBItemFile.h"
#include "info/InfoTestEnv.h"
#include "support/MediaFixtures.h"

namespace {

// Two cues of one second each, which together span the two-second clip.
constexpr const char* kSubtitles = "1\n00:00:00,000 --> 00:00:01,000\nHallo\n\n2\n00:00:01,000 --> 00:00:02,000\nWelt\n";

// Two seconds: MPEG-2 720x576 at 4:3, AAC 48 kHz stereo, SRT in German; container tags.
std::string MakeClip(const std::string& folder) {
  // The subtitle file must exist before ffmpeg runs, since it is the third input.
  const std::string srt = vxm::PathJoin(folder, "clip.srt");
  if (!vxmtest::WriteFile(srt, kSubtitles)) return "";
  // The order of the -map options fixes the stream indexes the tests expect: video 0, audio 1,
  // subtitles 2. Several tag values are awkward by design: an empty and a repeated artist, blanks
  // around the album and a track with a total. Changing one means changing the expectations in
  // ContainerTagsMapToTheItem.
  return vxmtest::MakeWithFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:d=2", "-f", "lavfi", "-i", "sine=d=2:sample_rate=48000",
       "-i", srt, "-map", "0", "-map", "1", "-map", "2", "-c:v", "mpeg2video", "-aspect", "4:3", "-c:a", "aac",
       "-ac", "2", "-ar", "48000", "-c:s", "srt", "-metadata:s:s:0", "language=ger", "-metadata:s:s:0",
       "title=Deutsch", "-metadata", "title=Clip", "-metadata", "artist=A;B;;A", "-metadata", "album_artist=X, Y",
       "-metadata", "genre=Rock/Pop", "-metadata", "composer=C", "-metadata", "track=3/12", "-metadata",
       "date=2020", "-metadata", "album= Album ", "-metadata", "comment=Note", "-metadata",
       "creation_time=2021-03-04T05:06:07Z"},
      folder, "clip.mkv");
}

// One second of AAC with a PNG cover (an attached picture stream).
std::string MakeCovered(const std::string& folder) {
  const std::string cover = vxmtest::MakePng(folder, "cover.png");
  if (cover.empty()) return "";
  // The attached_pic disposition marks the PNG stream as a cover rather than as moving video.
  return vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "sine=d=1", "-i", cover, "-map", "0", "-map", "1", "-c:a",
                                  "aac", "-c:v", "png", "-disposition:v", "attached_pic"},
                                 folder, "covered.m4a");
}

// The clip is made once and shared by the tests, so they must only read it. A test that needs
// another file name works on a copy in its own folder.
class StreamInformationTest : public CInfoTestEnv {
protected:
  // Empty when the clip could not be made, which the tests turn into a skip.
  std::string Clip() { return Shared("clip", MakeClip); }
  // A copy of a shared file under another name in this test's folder.
  std::string CopyAs(const std::string& path, const std::string& name) {
    const std::string copy = Root() + name;
    // Throws if the target exists, so a test must use each name once.
    std::filesystem::copy_file(path, copy);
    return copy;
  }
  CFFmpegHelper m_helper{1};
};

TEST_F(StreamInformationTest, VideoWithAudioAndSubtitles) {
  const std::string clip = Clip();
  if (clip.empty()) GTEST_SKIP() << "no ffmpeg program";
  CDBItemFile item;
  // The second argument asks for the container tags, the last one for the stream information.
  ASSERT_TRUE(m_helper.GetFileInformation(clip, false, item, true));
  // Type 11 stands for video and 10 for audio, on the item as well as on its streams.
  EXPECT_EQ(item.Type, 11);
  EXPECT_EQ(item.ContainerName, "matroska,webm");
  // The duration is in microseconds, so two seconds are 2000000, with 50 ms allowed either way.
  EXPECT_NEAR(static_cast<double>(item.Duration), 2000000.0, 50000.0);
  EXPECT_GT(item.Bitrate, 0);
  EXPECT_TRUE(item.Artists.empty()) << "no tags without the flag";

  ASSERT_EQ(item.VideoStreams.size(), 1u);
  const CDBStream& video = *item.VideoStreams[0];
  EXPECT_EQ(video.Type, 11);
  EXPECT_EQ(video.Codec, "mpeg2video");
  EXPECT_EQ(video.CodecID, AV_CODEC_ID_MPEG2VIDEO);
  EXPECT_EQ(video.Width, 720);
  EXPECT_EQ(video.Height, 576);
  // The frame rate is kept in thousandths: 25 frames per second give 25000.
  EXPECT_EQ(video.Framerate, 25000);
  // This is the display ratio set by -aspect. The frame size alone, 720 to 576, would give 5:4.
  EXPECT_EQ(video.AspectRatioNum, 4);
  EXPECT_EQ(video.AspectRatioDen, 3);
  EXPECT_EQ(video.PixelFormat, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(video.StreamIndex, 0);
  EXPECT_EQ(video.Flags, 0);

  ASSERT_EQ(item.AudioStreams.size(), 1u);
  const CDBStream& audio = *item.AudioStreams[0];
  EXPECT_EQ(audio.Type, 10);
  EXPECT_EQ(audio.Codec, "aac");
  EXPECT_EQ(audio.Channels, 2);
  EXPECT_EQ(audio.Samplerate, 48000);
  // FFmpeg's AAC decoder delivers planar float samples, whatever the source had.
  EXPECT_EQ(audio.SampleFormat, AV_SAMPLE_FMT_FLTP);
  EXPECT_EQ(audio.StreamIndex, 1);

  ASSERT_EQ(item.SubtitleStreams.size(), 1u);
  const CDBStream& subtitle = *item.SubtitleStreams[0];
  EXPECT_EQ(subtitle.Type, 14);
  EXPECT_EQ(subtitle.Codec, "subrip");
  EXPECT_EQ(subtitle.StreamLanguage, "ger");
  EXPECT_EQ(subtitle.Description, "Deutsch");
  EXPECT_TRUE(Logged("Finished getting FFmpeg information for: " + clip, LOG_INFO));
}

TEST_F(StreamInformationTest, ContainerTagsMapToTheItem) {
  const std::string clip = Clip();
  if (clip.empty()) GTEST_SKIP() << "no ffmpeg program";
  CDBItemFile item;
  ASSERT_TRUE(m_helper.GetFileInformation(clip, true, item, true));
  EXPECT_EQ(item.Title, "Clip");
  // The clip has no sort tag of its own, so the sort title equals the title.
  EXPECT_EQ(item.SortTitle, "Clip");
  // The tag is " Album " with a blank on each side; both are trimmed.
  EXPECT_EQ(item.AlbumName, "Album");
  EXPECT_EQ(item.Description, "Note");
  // From "3/12" only the number before the slash is kept.
  EXPECT_EQ(item.TrackOrder, 3);
  // "A;B;;A" splits into A, B, an empty part and A again. The empty part and the repeat are
  // dropped, which leaves two in their first order.
  ASSERT_EQ(item.Artists.size(), 2u);
  EXPECT_EQ(item.Artists[0]->Data, "A");
  EXPECT_EQ(item.Artists[1]->Data, "B");
  ASSERT_EQ(item.AlbumArtists.size(), 2u);
  // "X, Y" is split at the comma as well, and the blank before Y is gone.
  EXPECT_EQ(item.AlbumArtists[1]->Data, "Y");
  // A slash does not split a genre, so "Rock/Pop" stays one entry.
  ASSERT_EQ(item.Genres.size(), 1u);
  EXPECT_EQ(item.Genres[0]->Data, "Rock/Pop");
  ASSERT_EQ(item.Creators.size(), 1u);
  // Year and month come from creation_time, 2021-03-04.
  EXPECT_EQ(item.Year, 2021);
  EXPECT_EQ(item.Month, 3);
  EXPECT_TRUE(item.DateCreated.Valid);
  EXPECT_TRUE(Logged("Found stream metadata: DATE = 2020", LOG_INFO)) << "a date tag has no effect of its own";
}

TEST_F(StreamInformationTest, TagsOnlyFormReadsNoStreams) {
  const std::string clip = Clip();
  if (clip.empty()) GTEST_SKIP() << "no ffmpeg program";
  CDBItemFile item;
  // Set beforehand to show that the tags-only form leaves the type as it was, while a failed read
  // sets it to 0 (see UnreadableFilesGiveNoItem).
  item.Type = 11;
  // Without the last argument only tags are read, so the duration stays 0 and the stream lists
  // stay empty.
  ASSERT_TRUE(m_helper.GetFileInformation(clip, true, item));
  EXPECT_EQ(item.Type, 11);
  EXPECT_EQ(item.Duration, 0);
  EXPECT_TRUE(item.VideoStreams.empty() && item.AudioStreams.empty() && item.SubtitleStreams.empty());
  EXPECT_EQ(item.Title, "Clip");
}

TEST_F(StreamInformationTest, SubtitleReaderAppendsSubtitleStreams) {
  const std::string clip = Clip();
  if (clip.empty()) GTEST_SKIP() << "no ffmpeg program";
  std::vector<std::unique_ptr<CDBStream>> streams;
  ASSERT_TRUE(m_helper.GetFileInformationSubtitles(clip, streams));
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0]->Type, 14);
  // The index is the position in the container, behind video and audio, not the position in the
  // list, which is 0 here.
  EXPECT_EQ(streams[0]->StreamIndex, 2);
  EXPECT_EQ(streams[0]->StreamLanguage, "ger");
}

TEST_F(StreamInformationTest, PixelFormatOfAPicture) {
  const std::string jpeg = Shared("jpeg", [](const std::string& folder) { return vxmtest::MakeJpeg(folder); });
  if (jpeg.empty()) GTEST_SKIP() << "no ffmpeg program";
  int format = -1;
  ASSERT_TRUE(m_helper.GetFilePixelFormat(jpeg, format));
  EXPECT_EQ(format, AV_PIX_FMT_YUVJ420P);
  EXPECT_TRUE(Logged("Finished getting FFmpeg color space for: " + jpeg, LOG_FINE));
}

// One audio and one picture stream: music with an audio extension, video otherwise.
TEST_F(StreamInformationTest, CoverPictureKeepsAMusicFileMusic) {
  const std::string covered = Shared("covered", MakeCovered);
  if (covered.empty()) GTEST_SKIP() << "no ffmpeg program";
  const struct {
    const char* name;
    int type;
  } cases[] = {{"song.m4a", 10}, {"song.M4A", 10}, {"song.mp4", 11}};
  for (const auto& c : cases) {
    CDBItemFile item;
    // The bytes are the same under the three names, so only the extension can change the type. The
    // upper-case name shows that case does not count.
    ASSERT_TRUE(m_helper.GetFileInformation(CopyAs(covered, c.name), false, item, true)) << c.name;
    EXPECT_EQ(item.AudioStreams.size(), 1u) << c.name;
    EXPECT_EQ(item.VideoStreams.size(), 1u) << c.name;
    EXPECT_EQ(item.Type, c.type) << c.name;
  }
}

TEST_F(StreamInformationTest, UncompressedPcmGetsItsBitrate) {
  for (const char* name : {"pcm.mkv", "pcm.wav"}) {
    // The name serves as cache key and as file name, so the Matroska and the WAV file are kept
    // apart.
    const std::string pcm = Shared(name, [name](const std::string& folder) {
      return vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "pcm_s16le", "-ac", "2", "-ar", "48000"},
                                     folder, name);
    });
    if (pcm.empty()) GTEST_SKIP() << "no ffmpeg program";
    CDBItemFile item;
    ASSERT_TRUE(m_helper.GetFileInformation(pcm, false, item, true)) << name;
    EXPECT_EQ(item.Type, 10) << name;
    ASSERT_EQ(item.AudioStreams.size(), 1u) << name;
    // 48000 samples x 2 channels x 16 bits = 1536000 bits per second.
    EXPECT_EQ(item.AudioStreams[0]->Bitrate, 1536000) << name;
  }
}

// A stream whose frames are larger than the probe decodes keeps the size
// its header declares, and the probe holds no memory for its frames.
TEST_F(StreamInformationTest, LargerFramesAreNotDecodedByTheProbe) {
  const std::string declared = DeclaredLargeFrame(), clip = Clip();
  if (declared.empty() || clip.empty()) GTEST_SKIP() << "no ffmpeg program";
  CDBItemFile first;
  ASSERT_TRUE(m_helper.GetFileInformation(clip, false, first, true));  // loads the libraries
  CDBItemFile item;
  bool read = false;
  // The read's result leaves the lambda through a captured flag, because the measuring call
  // returns the growth in memory.
  const long growth = vxmtest::PeakGrowthKb([&] { read = m_helper.GetFileInformation(declared, false, item, true); });
  ASSERT_TRUE(read);
  ASSERT_EQ(item.VideoStreams.size(), 1u);
  EXPECT_EQ(item.VideoStreams[0]->Width, 6144);
  EXPECT_EQ(item.VideoStreams[0]->Height, 6144);
  EXPECT_EQ(item.VideoStreams[0]->Codec, "h264");
  // The luma plane of one decoded frame takes 6144 x 6144 bytes, or 36864 KB. That is already
  // above the limit of 24576 KB, so decoding a single frame would fail here.
  EXPECT_LT(growth, 24 * 1024);
}

// Refused files log by the error table and give no item; every reader counts
// one operation for the reload rule, whatever its outcome.
TEST_F(StreamInformationTest, UnreadableFilesGiveNoItem) {
  std::string garbage(4096, '\0');
  // A fixed formula, so the bytes are the same in each run. The values stay between 0 and 250.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919 + 13) % 251);
  ASSERT_TRUE(vxmtest::WriteFile(Root() + "garbage.mp4", garbage));
  ASSERT_TRUE(vxmtest::WriteFile(Root() + "empty.mkv", ""));
  const struct {
    std::string path;
    const char* logged;
  } cases[] = {
      {Root() + "garbage.mp4", "FFmpeg: AVERROR_INVALIDDATA (-1094995529)"},
      {Root() + "empty.mkv", "FFmpeg: AVERROR_INVALIDDATA (-1094995529)"},
      {Root() + "missing.mp3", "FFmpeg: ENOENT (-2)"},
      {Root(), "FFmpeg: UNKNOWN ("},
  };
  // The call count belongs to the process, and earlier tests may have raised it. The loop repeats
  // until it reads 0, and its bound of kReloadAfter + 1 rounds keeps it from running forever.
  for (int i = 0; i <= CFFmpegHelper::kReloadAfter && CFFmpegHelper::CallsSinceLoad() != 0; ++i)
    m_helper.ReloadLibrariesIfDue();
  int operations = 0;
  for (const auto& c : cases) {
    // Cleared for each case, so that a message of the case before cannot satisfy the checks.
    m_log->Clear();
    CDBItemFile item;
    // Starts as 11, so the 0 expected below proves that the failed read reset it.
    item.Type = 11;
    EXPECT_FALSE(m_helper.GetFileInformation(c.path, true, item, true)) << c.path;
    EXPECT_EQ(item.Type, 0) << c.path;
    EXPECT_TRUE(Logged(c.logged, LOG_SEVERE)) << c.path;
    EXPECT_FALSE(Logged("Finished getting FFmpeg information")) << c.path;
    int format = -1;
    std::vector<std::unique_ptr<CDBStream>> streams;
    EXPECT_FALSE(m_helper.GetFileInformation(c.path, true, item));
    EXPECT_FALSE(m_helper.GetFilePixelFormat(c.path, format));
    EXPECT_FALSE(m_helper.GetFileInformationSubtitles(c.path, streams));
    // One full read, one tags-only read, one pixel format and one subtitle read per case. The sum
    // runs on across the cases: 4, 8, 12, 16.
    operations += 4;
    EXPECT_EQ(CFFmpegHelper::CallsSinceLoad(), operations) << c.path;
  }
}

// FFmpeg's own messages reach the "Transcoder" logger at its finest level.
TEST_F(StreamInformationTest, FFmpegMessagesGoToTheTranscoderLogger) {
  const std::string truncated = Root() + "truncated.mp4";
  const std::string mp4 = Shared("mp4", [](const std::string& folder) { return vxmtest::MakeMp4(folder); });
  if (mp4.empty()) GTEST_SKIP() << "no ffmpeg program";
  const std::string bytes = vxmtest::ReadFile(mp4);
  // The first 64 bytes keep the start of the MP4 but not its index, so FFmpeg knows the format and
  // then reports the missing moov atom.
  ASSERT_TRUE(vxmtest::WriteFile(truncated, bytes.substr(0, 64)));
  CDBItemFile item;
  EXPECT_FALSE(m_helper.GetFileInformation(truncated, false, item, true));
  EXPECT_TRUE(LoggedBy("Transcoder", "moov atom not found", LOG_FINEST));
}

// A playlist that names a network address is not followed: probes read local files only.
TEST_F(StreamInformationTest, ProbesStayOnLocalFiles) {
  const std::string playlist = Root() + "remote.m3u8";
  // The playlist itself is a local file; only its one segment has a network address.
  ASSERT_TRUE(vxmtest::WriteFile(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nhttp://127.0.0.1:9/seg.ts\n#EXT-X-ENDLIST\n"));
  const std::string named = Root() + "http:clip.mkv";  // a path is never read as a URL
  const std::string clip = Clip();
  if (clip.empty()) GTEST_SKIP() << "no ffmpeg program";
  std::filesystem::copy_file(clip, named);
  CDBItemFile item;
  EXPECT_FALSE(m_helper.GetFileInformation(playlist, false, item, true));
  // The message shows that the protocol was refused, not that a connection was tried and failed.
  EXPECT_TRUE(LoggedBy("Transcoder", "not on whitelist", LOG_FINEST));
  CDBItemFile local;
  EXPECT_TRUE(m_helper.GetFileInformation(named, false, local, true));
}

}  // namespace
