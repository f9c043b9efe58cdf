// The rules of the native and conversion searches on a small definition.
#include "core/db/DBDevice.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBSubtitle.h"
#include "devices/DevicesTestEnv.h"

namespace {

// Tests the native and conversion searches one rule at a time, on a definition whose targets
// differ by a single limit each. SetUp writes and loads that definition and binds m_device to its
// device "0"; Film makes an item, and Convert and Native run a search and leave its details in
// m_choice. The tests change the device, the item or the forced settings between calls, and since
// these persist within a test, each step must undo what the next one should not see. Music,
// pictures, MIME types, subtitles and folder names follow the same pattern.
class FormatRulesTest : public CDevicesTestEnv {
protected:
  void SetUp() override {
    // Must come first: the base fixture prepares the folder that LoadText writes into.
    CDevicesTestEnv::SetUp();
    vxmtest::CDeviceFile file;
    file.mimeTypes += R"(<Set mime="video/x-matroska" format="matroska,webm"/><Set mime="audio/wav" format="wav"/>)";
    file.extensions += R"(<Set format="wav" extension="wav"/><Set format="jpeg" extension="jpg"/>)";
    // The first entry has a default rate of 6000000 beside its limit of 8000000, and h264nd has
    // the limit alone. The h264hd entry fixes both dimensions and h264w only the width.
    file.video = R"(<Codec id="h264" codec="h264" encode="1" level="41" profile="100"><Bitrate def="6000000">8000000</Bitrate></Codec>)"
                 R"(<Codec id="h264nd" codec="h264" encode="1"><Bitrate>8000000</Bitrate></Codec>)"
                 R"(<Codec id="h264hd" codec="h264" encode="1"><Dimensions width="1280" height="720"/></Codec>)"
                 R"(<Codec id="h264w" codec="h264" encode="1"><Dimensions width="1280"/><Framerate>23.976|25</Framerate></Codec>)";
    file.audio = R"(<Codec id="aac" codec="aac" encode="1"><Channels>6</Channels></Codec>)"
                 R"(<Codec id="ac3" codec="ac3" encode="1"><Channels>6</Channels></Codec>)"
                 R"(<Codec id="wav" codec="pcm_s16le" encode="1"><Samplerate>44100|48000</Samplerate></Codec>)";
    file.image = R"(<Codec id="jpeg" codec="jpeg" encode="1"/>)";
    // Several tests rest on the three zeros in Advanced: no multiple streams, no forced streams,
    // no rotated pictures. The mkv format has encode off, so it can match natively but is never a
    // conversion target, which makes ts the first target.
    file.devices =
        R"(<Device ID="0"><Description manufacturer="M"><Advanced multiplestreams="0" forced="0" canrotateimages="0"/></Description>)"
        R"(<Video><Format id="mkv" format="matroska,webm" encode="0"><Codec id="h264|aac"/></Format>)"
        R"(<Format id="ts" format="mpegts" encode="1"><Codec id="h264|aac|ac3"/></Format>)"
        R"(<Format id="tsnd" format="mpegts" encode="1"><Codec id="h264nd|aac"/></Format>)"
        R"(<Format id="tshd" format="mpegts" encode="1"><Codec id="h264hd|aac"/></Format>)"
        R"(<Format id="tsw" format="mpegts" encode="1"><Codec id="h264w|aac"/></Format></Video>)"
        R"(<Audio><Format id="wav" format="wav" encode="1"><Codec id="wav"/></Format></Audio>)"
        R"(<Image><Format id="jpeg" format="jpeg" encode="1"><Codec id="jpeg"/></Format></Image>)"
        R"(<TranscodingPreference><Set from="flac" to="wav"/><Set from="avi" to="missing"/></TranscodingPreference></Device>)";
    m_devices = LoadText(file.Text());
    // Fatal on failure, so the test bodies do not run against a definition that was not loaded.
    ASSERT_TRUE(m_devices->Loaded);
    m_device.Definition = m_devices->DevicesById.at("0");
  }

  // An H.264 1920x1080 MKV at `bitrate` with the audio streams given as codec/language pairs.
  static std::unique_ptr<CDBItemFile> Film(int bitrate, std::vector<std::pair<const char*, const char*>> audio = {{"aac", ""}}) {
    auto item = std::make_unique<CDBItemFile>();
    item->ID = 5;
    item->Type = 11;
    item->Path = "/m/film.mkv";
    item->ContainerName = "matroska,webm";
    auto v = std::make_unique<CDBStream>();
    v->ID = 50;
    v->Codec = "h264";
    v->Width = 1920;
    v->Height = 1080;
    v->Bitrate = bitrate;
    v->Level = 40;
    // Level 40 and profile 100 fit the h264 entry, which allows 41 and 100. The extra bit checks
    // that flags are masked off before the comparison.
    v->Profile = 100 | 0x200;
    v->Framerate = 23976;
    v->StreamIndex = 0;
    item->VideoStreams.push_back(std::move(v));
    int index = 1;
    for (const auto& [codec, language] : audio) {
      auto a = std::make_unique<CDBStream>();
      // Audio ids start at 51, after the video stream's 50. The index is used here before it is
      // advanced below, so the id and the stream index stay in step.
      a->ID = 50 + index;
      a->Codec = codec;
      a->Channels = 2;
      a->Samplerate = 48000;
      a->StreamLanguage = language;
      a->StreamIndex = index++;
      item->AudioStreams.push_back(std::move(a));
    }
    return item;
  }

  const CDevicesFormat* Convert(CDBItemFile& item, CDBForcedFile& forced) {
    // Starts from an empty choice, so that values of an earlier search cannot pass for results of
    // this one.
    m_choice = CDevicesFormatChoice();
    return m_devices->FindTranscodingFormatVideo(m_device, item, m_choice, forced, true, false);
  }
  // Takes the forced settings by value, so the caller's copy is the same after the call.
  const CDevicesFormat* Native(CDBItemFile& item, CDBForcedFile forced = CDBForcedFile()) {
    m_choice = CDevicesFormatChoice();
    const CDBStream* v = nullptr;
    const CDBStream* a = nullptr;
    return m_devices->FindNativeFormatVideo(m_device, item, v, a, m_choice, forced, true);
  }

  // Declared before m_device and so destroyed after it, because m_device.Definition points into
  // this object.
  std::unique_ptr<CDevices> m_devices;
  CDBDevice m_device;
  CDevicesFormatChoice m_choice;
};

TEST_F(FormatRulesTest, NativeVideo) {
  // At 5000000 bit/s the film fits the mkv format in every respect. Each step below changes one
  // thing that rules it out and then puts it back.
  auto film = Film(5000000);
  EXPECT_EQ(Native(*film)->Id, "mkv");  // the constrained flag of the profile is ignored
  EXPECT_EQ(film->VideoStreams[0]->Profile, 100 | 0x200);  // the item is only read
  // A disc image is not played natively whatever its streams are, and the capitals show that
  // letter case is ignored.
  film->Path = "/m/FILM.ISO";
  EXPECT_EQ(Native(*film), nullptr);
  film->Path = "/m/film.mkv";
  CDBForcedFile forced;
  // The forced target is not mkv, the one format here with the container of the film, so no native
  // match is left.
  forced.ContainerID = "ts";
  EXPECT_EQ(Native(*film, forced), nullptr);
  m_device.MaximumBitrate = 4000;  // kbit/s: 4096000 is below the stream
  EXPECT_EQ(Native(*film), nullptr);
  m_device.MaximumBitrate = 0;
  film->VideoStreams[0]->StreamDisposition = 0x40;  // forced, on a definition without "forced"
  EXPECT_EQ(Native(*film), nullptr);
  film->VideoStreams[0]->StreamDisposition = 0;

  // Two audio streams, eng then ger, with ger listed first and no multiple streams.
  auto two = Film(5000000, {{"aac", "eng"}, {"aac", "ger"}});
  // The wanted German track is second, and this device cannot be sent a file with several streams
  // to choose from. Playing the file as it is would give the wrong language, so it has to be
  // converted.
  m_device.TranscodingLanguage = "ger,eng";
  EXPECT_EQ(Native(*two), nullptr);
  m_device.TranscodingLanguage = "";
  EXPECT_EQ(Native(*two)->Id, "mkv");  // the first stream decides before the second is met
  // A film without sound has no audio stream to test and still matches.
  auto silent = Film(5000000, {});
  EXPECT_EQ(Native(*silent)->Id, "mkv");
}

TEST_F(FormatRulesTest, ConversionRates) {
  auto film = Film(5000000);
  CDBForcedFile forced;
  EXPECT_EQ(Convert(*film, forced)->Id, "ts");  // the first target the video can be copied into
  EXPECT_TRUE(m_choice.CopyVideo);
  // A copied video stream needs no target rate, so the field stays 0.
  EXPECT_EQ(m_choice.Bitrate, 0);
  EXPECT_TRUE(m_choice.CopyAudio);
  EXPECT_EQ(film->VideoStreams[0]->Profile, 100 | 0x200);

  // Reset before use, since Convert passes this object on by reference and the search may write to
  // it.
  forced = CDBForcedFile();
  forced.IsRemuxing = true;  // nothing copied: the default target, re-encoded
  EXPECT_EQ(Convert(*film, forced)->Id, "ts");
  EXPECT_FALSE(m_choice.CopyVideo);
  // The default rate of the codec entry is taken, although the source itself has only 5000000.
  EXPECT_EQ(m_choice.Bitrate, 6000000);

  auto fast = Film(20000000);
  const CDevicesFormat* ts = m_device.Definition->VideoFormatsById.at("ts");
  const CDevicesFormat* tsnd = m_device.Definition->VideoFormatsById.at("tsnd");
  const CDevicesFormat* result = nullptr;
  forced = CDBForcedFile();
  m_choice = CDevicesFormatChoice();
  // Called directly with one target, so the result shows the rates of that format and not which
  // target the search would prefer. The source is over the limit of 8000000 and cannot be copied.
  CDevices::FillVideoChoice(*ts, *fast, m_choice, result, m_device, forced);
  EXPECT_EQ(m_choice.Bitrate, 6000000);
  EXPECT_FALSE(m_choice.CopyVideo);
  m_choice = CDevicesFormatChoice();
  CDevices::FillVideoChoice(*tsnd, *fast, m_choice, result, m_device, forced);
  // Without a default rate the entry falls back on its list, and 20000000 is cut to 8000000.
  EXPECT_EQ(m_choice.Bitrate, 8000000);

  auto eight = Film(8000000);
  m_device.MaximumBitrate = 4000;
  m_choice = CDevicesFormatChoice();
  CDevices::FillVideoChoice(*tsnd, *eight, m_choice, result, m_device, forced);
  // The stream would fit the 8000000 of the entry, so it is the device limit that prevents the
  // copy: 4000 times 1024 is 4096000, and the new rate is cut to that.
  EXPECT_EQ(m_choice.Bitrate, 4096000);
  EXPECT_FALSE(m_choice.CopyVideo);
}

TEST_F(FormatRulesTest, ConversionSizeFrameRateAndLanguage) {
  auto film = Film(5000000);
  CDBForcedFile forced;
  const CDevicesFormat* result = nullptr;
  CDevices::FillVideoChoice(*m_device.Definition->VideoFormatsById.at("tshd"), *film, m_choice, result, m_device, forced);
  // The source is 1920x1080, larger than the entry allows, so it is scaled down and can no longer
  // be copied.
  EXPECT_EQ(m_choice.Width, 1280);
  EXPECT_EQ(m_choice.Height, 720);
  EXPECT_FALSE(m_choice.CopyVideo);
  m_choice = CDevicesFormatChoice();
  forced.FrameRate = 25000;
  CDevices::FillVideoChoice(*m_device.Definition->VideoFormatsById.at("tsw"), *film, m_choice, result, m_device, forced);
  EXPECT_EQ(m_choice.Width, 1280);
  // This entry gives only a width. The height follows from the shape of the source: 1080 times
  // 1280 / 1920 is 720.
  EXPECT_EQ(m_choice.Height, 720);
  EXPECT_EQ(m_choice.Framerate, 23976);  // a source below the forced rate keeps its own pick
  film->VideoStreams[0]->Framerate = 29970;
  // The choice is not cleared first, so the rate of the previous call has to be overwritten. The
  // source is now 29970, above the forced 25000, and the forced rate takes effect.
  CDevices::FillVideoChoice(*m_device.Definition->VideoFormatsById.at("tsw"), *film, m_choice, result, m_device, forced);
  EXPECT_EQ(m_choice.Framerate, 25000);

  auto languages = Film(5000000, {{"ac3", "eng"}, {"aac", "fre"}});
  // The target accepts both codecs, so only the language order can make the second stream win over
  // the first.
  m_device.TranscodingLanguage = "fre,eng";
  // A fresh object, so the forced frame rate from above plays no part here.
  CDBForcedFile plain;
  m_choice = CDevicesFormatChoice();
  CDevices::FillVideoChoice(*m_device.Definition->VideoFormatsById.at("ts"), *languages, m_choice, result, m_device, plain);
  EXPECT_EQ(m_choice.AudioCodecID, "aac");
  EXPECT_EQ(m_choice.AudioStreamID, languages->AudioStreams[1]->ID);
  EXPECT_TRUE(m_choice.CopyAudio);
}

TEST_F(FormatRulesTest, PreferencesAndMusic) {
  auto avi = Film(5000000);
  // Brings in the preference set for avi. The same film as MKV is convertible, so the null result
  // comes from that preference alone.
  avi->ContainerName = "avi";
  CDBForcedFile forced;
  EXPECT_EQ(Convert(*avi, forced), nullptr);  // the preferred "missing" is no format of the definition
  EXPECT_TRUE(Logged("Unable to find transcoding format for: missing, so trying again", LOG_WARNING));
  EXPECT_TRUE(Logged("Transcoding format not found for file: 5", LOG_INFO));

  auto flac = std::make_unique<CDBItemFile>();
  flac->Type = 10;
  flac->ContainerName = "flac";
  auto a = std::make_unique<CDBStream>();
  a->Codec = "flac";
  a->Channels = 2;
  a->Samplerate = 96000;
  flac->AudioStreams.push_back(std::move(a));
  CDBForcedFile none;
  m_choice = CDevicesFormatChoice();
  // The preference for flac leads to wav. Its entry allows 44100 and 48000, and the source has
  // 96000.
  EXPECT_EQ(m_devices->FindTranscodingFormatAudio(m_device, *flac, m_choice, none, false)->Id, "wav");
  EXPECT_EQ(m_choice.Samplerate, 48000);  // PCM takes the largest allowed rate
  // This is the encoder's codec name, not the id "wav" of the entry.
  EXPECT_EQ(m_choice.AudioCodec, "pcm_s16le");
  EXPECT_TRUE(Logged("Found transcoding preference for: flac (wav) 0"));
}

TEST_F(FormatRulesTest, PicturesAndMime) {
  auto picture = std::make_unique<CDBItemFile>();
  picture->Type = 12;
  picture->ContainerName = "jpeg";
  auto p = std::make_unique<CDBStream>();
  p->Width = 800;
  p->Height = 600;
  p->Rotation = 6;  // turned by the camera, on a definition that cannot rotate
  picture->VideoStreams.push_back(std::move(p));
  CDBForcedFile forced;
  forced.TranscodeNative = true;
  // Starts as true so that the check below proves the call wrote false.
  bool native = true;
  const CDBStream* stream = nullptr;
  EXPECT_EQ(m_devices->GetFormatImage(m_device, *picture, native, stream, m_choice, forced)->Id, "jpeg");
  EXPECT_FALSE(native);
  // Only the rotation changes between the two calls, so it alone decides whether the picture is
  // native.
  picture->VideoStreams[0]->Rotation = 0;
  EXPECT_EQ(m_devices->GetFormatImage(m_device, *picture, native, stream, m_choice, forced)->Id, "jpeg");
  EXPECT_TRUE(native);  // a native picture is taken even when conversion is forced

  auto film = Film(5000000);
  film->Path = "/m/film.iso";
  CDBForcedFile plain;
  // Type 11 is answered from the container of the item, even though the .iso path rules out native
  // playing.
  EXPECT_EQ(m_devices->GetMime(m_device, *film, 11, plain), "video/x-matroska");
  // Type 41 is answered from the conversion target instead, here the MPEG-TS format.
  EXPECT_EQ(m_devices->GetMime(m_device, *film, 41, plain), "video/mpeg");
  // An unknown type is logged and then gets the same answer as type 11.
  EXPECT_EQ(m_devices->GetMime(m_device, *film, 99, plain), "video/x-matroska");
  EXPECT_TRUE(Logged("Unknown file type: 99", LOG_SEVERE));
}

TEST_F(FormatRulesTest, SubtitlePicks) {
  CDBItemFile item;
  auto add = [&](int codecId, const char* language, int64_t id) {
    auto s = std::make_unique<CDBStream>();
    s->ID = id;
    s->CodecID = codecId;
    s->StreamLanguage = language;
    item.SubtitleStreams.push_back(std::move(s));
  };
  add(0x17005, "eng", 1);  // a text subtitle: not laid over the picture
  add(0x17001, "fre", 2);  // DVB
  add(0x17006, "eng", 3);  // PGS
  m_device.SubtitlesLanguage = "eng";
  // Stream 1 is also English and comes first, but it is text, so the search goes on to stream 3.
  EXPECT_EQ(CDevices::FindPictureSubtitle(m_device, item), 3);
  m_device.SubtitlesLanguage = "";
  // Without a wanted language the first picture subtitle is taken, here stream 2.
  EXPECT_EQ(CDevices::FindPictureSubtitle(m_device, item), 2);

  CDevices::SubtitleList rows;
  for (auto [id, language] : {std::pair<int64_t, const char*>{10, "eng"}, {11, "ger"}}) {
    auto row = std::make_unique<CDBSubtitle>();
    row->ID = id;
    row->SubtitleLanguage = language;
    rows.push_back(std::move(row));
  }
  m_device.SubtitlesLanguage = "ger,eng";
  // The order of the language list counts before the order of the rows: German is listed first, so
  // the second row wins.
  EXPECT_EQ(CDevices::PickSubtitleByLanguage(m_device, rows), 11);
  m_device.SubtitlesLanguage = "";
  EXPECT_EQ(CDevices::PickSubtitleByLanguage(m_device, rows), 10);
  // With no rows the result is 0, which means no subtitle.
  EXPECT_EQ(CDevices::PickSubtitleByLanguage(m_device, {}), 0);
  EXPECT_EQ(m_devices->GetBurnSubtitlesID(m_device, item, true), -1);  // burning is off for the device
}

TEST_F(FormatRulesTest, FolderNames) {
  const CDevicesFormat* ts = m_device.Definition->VideoFormatsById.at("ts");
  CDevicesFormatChoice c;
  c.ImageCodecID = "jpeg";
  c.AudioCodecID = "aac";
  // The folder name starts with the id of the format. Type 13 adds the image codec and type 40 the
  // audio codec, both taken from the choice.
  EXPECT_EQ(m_devices->GetFolderName(13, ts, c, true), "ts_jpeg");
  EXPECT_EQ(m_devices->GetFolderName(40, ts, c, true), "ts_aac");
  c.SubtitleCodec = "LIBASS";
  c.SubtitleStreamID = 7;
  c.AspectRatio = 1;
  c.Upscale = true;
  // AudioCodecID is still "aac", yet the name says noaudio: for type 41 the codec id alone does
  // not count without a stream. The chosen subtitle stream is part of the name, so versions with
  // different subtitles get different folders.
  EXPECT_EQ(m_devices->GetFolderName(41, ts, c, true), "ts_novideo_noaudio_11_s7");  // no stream rows to name
  // Without a format there is nothing to build a name from, so the result is empty and callers
  // have to expect that.
  EXPECT_EQ(m_devices->GetFolderName(41, nullptr, c, true), "");
  EXPECT_TRUE(Logged("Could not find any suitable transcoding formats from the device definiton!", LOG_SEVERE));
  // Type 12 has no folder name, even with a valid format.
  EXPECT_EQ(m_devices->GetFolderName(12, ts, c, true), "");
  EXPECT_TRUE(Logged("Unknown file type: 12", LOG_SEVERE));
}

}  // namespace
