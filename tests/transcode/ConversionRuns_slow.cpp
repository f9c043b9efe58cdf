// Conversions with the real ffmpeg on tiny generated clips: every command
// shape of the default device file runs, and ffprobe reads the container and
// codecs of what it made.
#include <algorithm>
#include <cstdio>

#include "core/devices/Transcoder.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBSubtitle.h"
#include "support/MediaFixtures.h"
#include "transcode/TranscodeTestEnv.h"

namespace {

// The codecs of a file's streams, then its format (each once, in order). Raw
// PCM has no header: `input` names its format.
std::string Probe(const std::string& path, const std::string& input = "") {
  // `input` is left unquoted so that the shell splits it into separate options. The path is in
  // single quotes, so it must not contain one itself; "file:" keeps a name from being read as an
  // option or a protocol.
  std::string text = vxmtest::CommandOutput("ffprobe -v error " + input +
                                            " -show_entries stream=codec_name:format=format_name -of csv=p=0 'file:" +
                                            path + "' 2>/dev/null");
  std::vector<std::string> seen;
  std::string result;
  for (std::string line : vxm::Split(text, '\n')) {
    while (!line.empty() && line.back() == ',') line.pop_back();
    // A repeated line is dropped even when one is a codec and the other the format: an MP3 file
    // gives "mp3" for both and ends up as just "mp3". When ffprobe fails the result is empty.
    if (line.empty() || std::find(seen.begin(), seen.end(), line) != seen.end()) continue;
    seen.push_back(line);
    result += (result.empty() ? "" : ",") + line;
  }
  return result;
}

// The script's picture size equals that of the clips, and its one line lasts 5 s, longer than a 3
// s clip, so the text is due on every frame.
constexpr const char* kAss =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n[V4+ Styles]\nFormat: Name, Fontsize\n"
    "Style: Default,20\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,BURNT IN TEXT\n";

class ConversionRuns : public CTranscodeTestEnv {
protected:
  void SetUp() override {
    CTranscodeTestEnv::SetUp();
    // A skip during SetUp also keeps the test's body from running.
    if (!LinkRealFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  }
  // A 3 s 320x240 clip: video `vcodec`, audio `acodec`.
  std::string Clip(const std::string& name, const char* vcodec, const char* acodec) {
    return vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
                                    "sine=frequency=440:duration=3", "-c:v", vcodec, "-b:v", "600k", "-c:a", acodec},
                                   Root(), name);
  }
  std::string Tone(const std::string& name) {
    return vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "flac"}, Root(), name);
  }
  // Converts `item` for `deviceId` at once and waits for its job to end; the output path.
  std::string Convert(CDBItemFile& item, const std::string& deviceId, const std::string& subtitles = "",
                      int64_t subtitleId = 0) {
    CDBDevice device = Device(deviceId);
    CDevicesFormatChoice choice;
    CDBForcedFile request;
    const bool video = item.Type == 11;
    const CDevicesFormat* format = video ? m_devices->FindTranscodingFormatVideo(device, item, choice, request, true, false)
                                         : m_devices->FindTranscodingFormatAudio(device, item, choice, request, false);
    EXPECT_NE(format, nullptr);
    // ASSERT can't be used in a function that returns a value, so the failure is noted above and
    // an empty path is returned, on which callers stop.
    if (!format) return {};
    if (!subtitles.empty()) {
      // Both the choice and the request carry the subtitle, since GetFilePath is given both. They
      // are set after the format was picked.
      choice.SubtitleCodec = subtitles;
      choice.SubtitleStreamID = subtitleId;
      request.SubtitleCodecID = subtitles;
      request.SubtitleIndex = subtitleId;
    }
    request.QueueOnly = false;
    const std::string path = CTranscoder(true, nullptr).GetFilePath(item, video ? 41 : 40, device, *m_devices, format,
                                                                   choice, true, request);
    // The CTranscoder above was a temporary and is gone by now, so the end of the job is seen in
    // the database. The whole table has to be empty: a row left by another job would hold this up
    // too.
    EXPECT_TRUE(WaitFor([&] { return HelperInt("SELECT count(*) FROM Transcoding") == 0; }, 60000));
    return path;
  }
};

// Three sources cover the table: each row pairs one of them with a device and names the format
// first, then the codecs in stream order.
TEST_F(ConversionRuns, EveryShapeRunsAndProbes) {
  const std::string h264 = Clip("h264.mkv", "libx264", "ac3");
  const std::string mpeg4 = Clip("mpeg4.mkv", "mpeg4", "libmp3lame");
  const std::string flac = Tone("tone.flac");
  ASSERT_FALSE(h264.empty() || mpeg4.empty() || flac.empty());
  const struct {
    std::string path;
    const char* vcodec;
    const char* acodec;
    const char* device;
    const char* expected;
  } kCases[] = {
      {h264, "h264", "ac3", "0", "mpegts,h264,aac"},
      {mpeg4, "mpeg4", "mp3", "0", "mpegts,h264,mp3"},
      {mpeg4, "mpeg4", "mp3", "dlna-mpeg2", "mpeg,mpeg2video,ac3"},
      {mpeg4, "mpeg4", "mp3", "xbox360", "asf,wmv2,wmav2"},
      {flac, nullptr, "flac", "dlna-mpeg2", "s16be,pcm_s16be"},
      {flac, nullptr, "flac", "0", "mp3"},
  };
  for (const auto& c : kCases) {
    // A row without a video codec is a music item, and Convert picks the audio path from the
    // item's type.
    auto item = c.vcodec ? Video(c.path, "matroska,webm", c.vcodec, 320, 240, c.acodec, 1)
                         : Music(c.path, "flac", c.acodec, 44100);
    const std::string output = Convert(*item, c.device);
    ASSERT_FALSE(output.empty()) << c.path << " on " << c.device;
    // Headerless PCM can't be recognised by ffprobe, so format, rate and channels have to be given
    // for the row that expects s16be.
    const bool raw = std::string(c.expected).rfind("s16be", 0) == 0;
    std::string probed = Probe(output, raw ? "-f s16be -ar 48000 -ac 2" : "");
    // ffprobe lists the format after the streams.
    const size_t last = probed.rfind(',');
    // Moves the last entry to the front: "h264,aac,mpegts" becomes "mpegts,h264,aac". A lone "mp3"
    // has no comma and stays as it is.
    if (last != std::string::npos) probed = probed.substr(last + 1) + "," + probed.substr(0, last);
    EXPECT_EQ(probed, c.expected) << c.path << " on " << c.device;
    std::remove(output.c_str());
  }
}

TEST_F(ConversionRuns, AwkwardFileNameConverts) {
  // The name holds blanks, double quotes and a piece that looks like ffmpeg's -y option; badly
  // split, it would become several arguments.
  const std::string awkward = Clip("a \"b\" -y.mkv", "mpeg4", "libmp3lame");
  ASSERT_FALSE(awkward.empty());
  auto item = Video(awkward, "matroska,webm", "mpeg4", 320, 240, "mp3", 2);
  const std::string output = Convert(*item, "0");
  EXPECT_NE(Probe(output).find("h264"), std::string::npos);
  // The source has to survive its own conversion.
  EXPECT_TRUE(Exists(awkward));
}

TEST_F(ConversionRuns, BurntInSubtitlesMakeTheirOwnOutput) {
  const std::string clip = Clip("film.mkv", "mpeg4", "libmp3lame");
  ASSERT_FALSE(clip.empty());
  auto item = Video(clip, "matroska,webm", "mpeg4", 320, 240, "mp3", 2);
  // Converted without the subtitle first, to have an output of the same item to compare with.
  const std::string plain = Convert(*item, "0");
  m_db->AddSubtitle(item->ID, 1, "eng", Root() + "film.srt", kAss, static_cast<uint32_t>(strlen(kAss)));
  const int64_t subtitle = m_db->GetSubtitleID(item->ID, Root() + "film.srt");
  m_db->DeleteForcedFileDevice(item->ID, 7);
  const std::string burnt = Convert(*item, "0", "libass", subtitle);
  ASSERT_FALSE(plain.empty() || burnt.empty());
  // With one path for both, the second conversion would collide with the first or pass off its
  // output as the subtitled one.
  EXPECT_NE(plain, burnt);
  // Prints a hash for each of the first ten decoded video frames. At 25 frames a second that is
  // 0.4 s, well inside the time the subtitle is shown.
  const auto frames = [](const std::string& path) {
    return vxmtest::CommandOutput("ffmpeg -v error -i 'file:" + path +
                                  "' -map 0:v -frames:v 10 -f framemd5 - 2>/dev/null");
  };
  // Without this, a plain output that can't be decoded would give an empty text, which differs
  // from real hashes and would let the next check pass.
  EXPECT_FALSE(frames(plain).empty());
  EXPECT_NE(frames(plain), frames(burnt));
}

// A one-part DVD title converts from its VOB under the name it is stored
// with, whatever its letter case.
TEST_F(ConversionRuns, OnePartDvdTitleConvertsWhateverTheCaseOfItsVob) {
  const std::string made = vxmtest::MakeDvd(Root(), 2);
  if (made.empty()) GTEST_SKIP() << "no dvdauthor";
  // Only the VOB's spelling changes; the IFO files keep their capitals.
  for (const char* vob : {"VTS_01_1.VOB", "vts_01_1.vob", "Vts_01_1.Vob"}) {
    // Each spelling gets a folder of its own, such as "vts_01_1.vob/VIDEO_TS/", so that no VOB
    // from an earlier round can be picked up instead.
    const std::string folder = Root() + vob + "/VIDEO_TS/";
    std::filesystem::create_directories(folder);
    for (const char* name : {"VIDEO_TS.IFO", "VTS_01_0.IFO"})
      std::filesystem::copy_file(vxm::PathJoin(made, name), folder + name);
    std::filesystem::copy_file(vxm::PathJoin(made, "VTS_01_1.VOB"), folder + vob);
    CDBItemFile title;
    title.Type = 11;
    title.Subtype = 12;
    // The item names the IFO, not the VOB, so the conversion has to find the VOB beside it by
    // itself.
    title.Path = folder + "VTS_01_0.IFO";
    title.Title = vob;
    title.ContainerName = "mpeg";
    title.Duration = 2000000;
    auto video = Stream(11, "mpeg2video", 1);
    video->Width = 720;
    video->Height = 576;
    video->Framerate = 25000;
    title.VideoStreams.push_back(std::move(video));
    auto audio = Stream(10, "ac3", 2);
    audio->Channels = 1;
    audio->Samplerate = 48000;
    title.AudioStreams.push_back(std::move(audio));
    auto item = Store(title);
    const std::string output = Convert(*item, "0");
    ASSERT_FALSE(output.empty()) << vob;
    // Compared as Probe gives it, with the format last, unlike the table of
    // EveryShapeRunsAndProbes.
    EXPECT_EQ(Probe(output), "mpeg2video,ac3,mpeg") << vob;
  }
}

}  // namespace
