// The format choice: the list rule, four-character codes, and one golden table
// of representative items against the default file's main families.
#include <sstream>

#include "core/db/DBDevice.h"
#include "core/library/DBForcedFile.h"
#include "devices/DevicesTestEnv.h"

namespace {

// Covers the value-list rule, the four-character codes and the complete choice of what a device is
// sent. For the last of these, GoldenTable builds a media item by name, runs it through the search
// for its kind against the definition file a default-constructed CDevices reads, and turns the
// answer into one line of text to compare with an included table. The builders above Decide only
// fill in item rows in memory; no media file is opened.
TEST(ValueListTest, AcceptsAndPicks) {
  int out = -7;
  // An empty list accepts any value and leaves the output alone, which the odd starting value of
  // -7 makes visible.
  EXPECT_TRUE(ValueListAccepts({}, 5, out));
  EXPECT_EQ(out, -7);
  // A single value is an upper limit: 6000000 passes under 8000000, while 9000000 is refused and
  // sets the output to 0.
  EXPECT_TRUE(ValueListAccepts({8000000}, 6000000, out));
  EXPECT_EQ(out, 6000000);
  EXPECT_FALSE(ValueListAccepts({8000000}, 9000000, out));
  EXPECT_EQ(out, 0);
  // Two or more values are a list of exact choices, so 32000 is refused although it lies below
  // both.
  EXPECT_TRUE(ValueListAccepts({44100, 48000}, 44100, out));
  EXPECT_FALSE(ValueListAccepts({44100, 48000}, 32000, out));

  const std::vector<int> rates{128000, 192000, 320000};
  // Picks the largest entry that does not exceed the wanted value, so 256000 gives 192000. When
  // all entries are larger, the smallest is taken, as 96000 shows.
  EXPECT_EQ(ValueListPick(rates, 256000), 192000);
  EXPECT_EQ(ValueListPick(rates, 96000), 128000);
  EXPECT_EQ(ValueListPick(rates, 320000), 320000);
  EXPECT_EQ(ValueListPick({2}, 6), 2);
  // A single entry is again only a limit: 2 is under 6 and stays 2, where a longer list would have
  // raised it to its smallest entry.
  EXPECT_EQ(ValueListPick({6}, 2), 2);
  EXPECT_EQ(ValueListPick({}, 5), 5);
}

TEST(FourCCTest, CodesAndText) {
  EXPECT_EQ(CDevices::FourCCTag("xvid"), CDevices::FourCCTag("XVID"));
  // The letters are put in upper case and the first one goes in the lowest byte.
  EXPECT_EQ(CDevices::FourCCTag("xvid"), 'X' | 'V' << 8 | 'I' << 16 | 'D' << 24);
  // The cast keeps the shift from copying a sign bit, so this looks at the fourth byte alone,
  // which stays 0 for a three-letter code.
  EXPECT_EQ(static_cast<uint32_t>(CDevices::FourCCTag("dx5")) >> 24, 0u);
  EXPECT_EQ(CDevices::FourCCTag(""), 0);
  char text[32];
  EXPECT_EQ(FourCCToText(text, 'a' | 'v' << 8 | 'c' << 16 | '1' << 24), 4);
  EXPECT_STREQ(text, "avc1");
  FourCCToText(text, CDevices::FourCCTag("dx5"));
  // A zero byte is written out as [0], so the text can be longer than four characters and the
  // buffer needs room for that.
  EXPECT_STREQ(text, "DX5[0]");
}

// ---- Items of the golden table.

std::unique_ptr<CDBStream> Stream(int type, const char* codec, int width, int height, int bitrate) {
  auto s = std::make_unique<CDBStream>();
  // Counts on across all items, so a stream id depends on how many streams were made before it and
  // does not belong in an expected text.
  static int64_t next = 100;
  s->ID = ++next;
  s->Type = type;
  s->Codec = codec;
  s->Width = width;
  s->Height = height;
  s->Bitrate = bitrate;
  return s;
}

std::unique_ptr<CDBItemFile> Video(const char* container, const char* codec, int w, int h, int bitrate, int level,
                                   int profile, int fps) {
  auto item = std::make_unique<CDBItemFile>();
  item->ID = 1;
  item->Type = 11;
  item->Path = "/media/film";
  item->ContainerName = container;
  auto v = Stream(11, codec, w, h, bitrate);
  v->Level = level;
  v->Profile = profile;
  // In thousandths of a frame per second, like the frame rates of the definitions.
  v->Framerate = fps;
  v->StreamIndex = 0;
  v->BitsPerPixel = 12;
  item->VideoStreams.push_back(std::move(v));
  return item;
}

void AddAudio(CDBItemFile& item, const char* codec, int channels, int rate, int bitrate, const char* language = "") {
  auto a = Stream(10, codec, 0, 0, bitrate);
  a->Channels = channels;
  a->Samplerate = rate;
  a->StreamLanguage = language;
  // Counts the streams already in the item, so it has to be worked out before the push: the first
  // audio stream is 1 after a video stream and 0 in a music item.
  a->StreamIndex = static_cast<int>(item.VideoStreams.size() + item.AudioStreams.size());
  item.AudioStreams.push_back(std::move(a));
}

std::unique_ptr<CDBItemFile> Music(const char* container, const char* codec, int channels, int rate, int bitrate) {
  auto item = std::make_unique<CDBItemFile>();
  item->Type = 10;
  item->ContainerName = container;
  AddAudio(*item, codec, channels, rate, bitrate);
  return item;
}

std::unique_ptr<CDBItemFile> Picture(const char* container, int w, int h, int bits, int pixelFormat) {
  auto item = std::make_unique<CDBItemFile>();
  item->Type = 12;
  item->ContainerName = container;
  // A picture is held as a single row among the video streams, with the container name serving as
  // codec name too.
  auto p = Stream(12, container, w, h, 0);
  p->BitsPerPixel = bits;
  p->PixelFormat = pixelFormat;
  item->VideoStreams.push_back(std::move(p));
  return item;
}

std::unique_ptr<CDBItemFile> MakeItem(const std::string& name) {
  if (name == "mkv-h264-ac3") {
    auto i = Video("matroska,webm", "h264", 1920, 1080, 8000000, 41, 100, 23976);
    AddAudio(*i, "ac3", 6, 48000, 640000, "eng");
    return i;
  }
  if (name == "mp4-h264-aac") {
    auto i = Video("mov,mp4,m4a,3gp,3g2,mj2", "h264", 1280, 720, 4000000, 40, 100, 25000);
    AddAudio(*i, "aac", 2, 48000, 128000);
    return i;
  }
  if (name == "mkv-hevc10-4k-dts") {
    auto i = Video("matroska,webm", "hevc", 3840, 2160, 30000000, 153, 2, 23976);
    AddAudio(*i, "dts", 6, 48000, 1536000);
    return i;
  }
  if (name == "mpeg2-ps") {
    auto i = Video("mpeg", "mpeg2video", 720, 576, 6000000, 8, 4, 25000);
    AddAudio(*i, "mp2", 2, 48000, 224000);
    return i;
  }
  if (name == "flac-96k") return Music("flac", "flac", 2, 96000, 2000000);
  if (name == "mp3") return Music("mp3", "mp3", 2, 44100, 320000);
  if (name == "jpeg-4000x3000") return Picture("jpeg", 4000, 3000, 24, 12);
  if (name == "png-24bit") return Picture("png", 1024, 768, 24, -1);
  // Reached by any name not listed above, so a name in the golden table has to match one of these
  // exactly.
  return Picture("png", 1024, 768, 32, -1);  // an alpha channel: more bits than any entry takes
}

// What a device is sent for an item, in one line.
std::string Decide(const CDevices& devices, const std::string& id, const std::string& name) {
  CDBDevice device;
  device.ID = 7;
  // Limits and languages of the device keep their defaults, so the answer depends on the
  // definition and the item alone.
  device.Definition = devices.DevicesById.at(id);
  auto item = MakeItem(name);
  CDevicesFormatChoice c;
  CDBForcedFile forced;
  bool native = false;
  const CDBStream* video = nullptr;
  const CDBStream* audio = nullptr;
  const CDevicesFormat* f = nullptr;
  if (item->Type == 11) f = devices.GetFormatVideo(device, *item, native, video, audio, c, forced);
  if (item->Type == 10) f = devices.GetFormatAudio(device, *item, native, audio, c, forced);
  if (item->Type == 12) f = devices.GetFormatImage(device, *item, native, video, c, forced);
  if (!f) return "none";
  std::ostringstream s;
  s << (native ? "native " : "convert ") << f->Id;
  // A native item is sent as it is, so there is no conversion to describe.
  if (native) return s.str();
  if (item->Type == 11) {
    s << " | " << c.VideoCodecID << (c.CopyVideo ? " copy" : " encode");
    // A width of 0 means that no size was chosen, and it is left out of the line.
    if (c.Width) s << " " << c.Width << "x" << c.Height;
    if (!c.CopyVideo) s << " " << c.Bitrate;
  }
  if (item->Type != 12) s << " | " << c.AudioCodecID << (c.CopyAudio ? " copy" : " encode") << " " << c.Channels << "ch " << c.Samplerate;
  if (item->Type == 12) s << " | " << c.ImageCodecID << " " << c.ImageWidth << "x" << c.ImageHeight;
  return s.str();
}

struct CGolden {
  const char* item;
  const char* device;
  const char* expected;
};

// The included file supplies only the rows, each with item name, device id and expected line in
// that order.
const CGolden kGolden[] = {
#include "devices/FormatChoiceGolden.inc"
};

TEST_F(CDevicesTestEnv, GoldenTable) {
  CDevices devices;
  ASSERT_TRUE(devices.Loaded);
  for (const CGolden& g : kGolden) EXPECT_EQ(Decide(devices, g.device, g.item), g.expected) << g.item << " on " << g.device;
}

}  // namespace
