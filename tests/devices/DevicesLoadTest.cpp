// Reading the device-definition file: what is kept and what is dropped, with
// the lines the reader logs, over small files written by each case.
#include <functional>

#include "devices/DevicesTestEnv.h"

namespace {

using vxmtest::CDeviceFile;

// Runs the reader over a table of small definition files and checks whether the load succeeds,
// which severe line is logged and what is kept. A case either edits the good default file or
// replaces it with raw text; KeepsAndDrops writes the file, reads it and applies the expectations.
// The cases separate faults that fail the whole load, such as a missing section or a repeated
// device id, from faults that cost one codec, transcoder or device. The last test covers lookups
// on a loaded definition, including their fallbacks.
constexpr const char* kMissing = "<missing>";

// The table fills this by position, so a new field belongs at the end with a default value, or the
// existing rows would shift.
struct CLoadCase {
  const char* name;
  // Null leaves the default file unchanged.
  std::function<void(CDeviceFile&)> edit;  // applied to the good default file
  bool loaded;
  // With text, a severe line containing it must be logged and further severe lines are not looked
  // at; with "" one severe line is enough to fail the case.
  const char* message;                      // a level-600 line expected, "" for none at all
  std::function<void(const CDevices&)> check = nullptr;
  // Takes precedence over edit. An empty string is not null: it stands for a file of zero bytes,
  // while kMissing means that no file is written.
  const char* raw = nullptr;                // the whole file instead of the edited one
};

// The smallest device the reader keeps, since Description and its manufacturer are both required.
// The body lands after Description, beside the Video, Audio and Image sections, and the id is
// pasted in without XML escaping.
std::string Device(const std::string& id, const std::string& body = "") {
  return R"(<Device ID=")" + id + R"("><Description manufacturer="M"/>)" + body + "</Device>";
}

// Throws when the id is absent, so a device dropped by mistake fails its case instead of being
// dereferenced.
const CDevice& Def(const CDevices& d, const std::string& id) { return *d.DevicesById.at(id); }

// Keeps the order of the file, so comparing the result checks both which devices survived and
// their sequence.
std::vector<std::string> Ids(const CDevices& d) {
  std::vector<std::string> ids;
  for (const auto& device : d.Devices) ids.push_back(device->Id);
  return ids;
}

const CLoadCase kCases[] = {
    {"GoodFile", nullptr, true, "",
     [](const CDevices& d) {
       EXPECT_EQ(d.Version, "test-1");
       EXPECT_EQ(Ids(d), std::vector<std::string>{"0"});
       EXPECT_EQ(Def(d, "0").Name, "Generic");
       // No format is marked as default, so the first one is used. The default is a plain pointer
       // into VideoFormats, which owns the object.
       EXPECT_EQ(Def(d, "0").DefaultVideoFormat, Def(d, "0").VideoFormats[0].get());
       EXPECT_EQ(d.VideoCodecsById.at("h264")->Level, 41);  // an h264 target without level and profile
       EXPECT_EQ(d.VideoCodecsById.at("h264")->Profile, 77);
       // This entry has no encode flag, so the values filled in for an h264 target do not apply
       // and the level stays 0.
       EXPECT_EQ(d.VideoCodecsById.at("mpeg2")->Level, 0);
     }},
    {"MissingFile", nullptr, false, "Devices definition file does not exist: ", nullptr, kMissing},
    {"EmptyFile", nullptr, false, "Device definitions file is corrupt: ", nullptr, ""},
    {"ThreeBytes", nullptr, false, "Device definitions file is corrupt: ", nullptr, "<a>"},
    {"OnlyByteOrderMark", nullptr, false, "Device definitions file is corrupt: ", nullptr, "\xEF\xBB\xBF"},
    {"MalformedXml", nullptr, false, "Device definitions file is corrupt: ", nullptr, "<VXM><Version>1</VXM>"},
    {"OtherRoot", nullptr, false, "Required element missing: VXM", nullptr, "<Vexmira><Version>1</Version></Vexmira>"},
    {"LowerCaseNames", nullptr, true, "", nullptr,
     "\xEF\xBB\xBF<vxm><version>2</version><TRANSCODERS/><mimetypes/><fileextensions/><formats/>"
     "<devices><device id=\"0\"><DESCRIPTION MANUFACTURER=\"m\"/></device></devices></vxm>"},
    {"NoVersion", nullptr, false, "Required element missing: Version", nullptr, "<VXM><Transcoders/></VXM>"},
    {"MissingSection", nullptr, false, "Required element missing: FileExtensions", nullptr,
     "<VXM><Version>1</Version><Transcoders/><MimeTypes/><Formats/><Devices/></VXM>"},
    {"SectionsInAnyOrderSecondDevicesIgnored", nullptr, true, "",
     [](const CDevices& d) { EXPECT_EQ(Ids(d), std::vector<std::string>{"b"}); },
     "<VXM><Devices><Device ID=\"b\"><Description manufacturer=\"m\"/></Device></Devices><Formats/>"
     "<FileExtensions/><MimeTypes/><Transcoders/><Version>1</Version>"
     "<Devices><Device ID=\"c\"><Description manufacturer=\"m\"/></Device></Devices></VXM>"},
    {"TranscoderIdInCapitalsAndUnknownEngine",
     [](CDeviceFile& f) {
       // Only the first id is refused. The second shows that the engine name and the placeholders
       // of the command are matched without regard to case.
       f.transcoders = R"(<Transcoder ID="vlc"><Command>?EXEPATH ?INPATH ?PARAMS ?OUTPATH</Command></Transcoder>)"
                       R"(<Transcoder ID="FFMPEG"><Command>?exepath ?inpath ?params ?outpath</Command></Transcoder>)";
     },
     true, "Transcoding engine unknown: vlc",
     [](const CDevices& d) {
       ASSERT_EQ(d.Transcoders.size(), 1u);
       // The id keeps the spelling of the file.
       EXPECT_EQ(d.Transcoders[0]->Id, "FFMPEG");
       EXPECT_EQ(d.GetTranscoder(""), nullptr);  // none marked default
       EXPECT_EQ(d.GetTranscoder("FFMPEG"), d.Transcoders[0].get());
     }},
    {"TemplateWithoutOutput",
     [](CDeviceFile& f) {
       // The faulty transcoder goes before the good one, so the check also shows that reading goes
       // on after a dropped entry.
       f.transcoders = R"(<Transcoder ID="ffmpeg"><Command>?EXEPATH ?INPATH ?PARAMS</Command></Transcoder>)" +
                       f.transcoders;
     },
     true, "Transcoder missing ?OUTPATH",
     [](const CDevices& d) {
       ASSERT_EQ(d.Transcoders.size(), 1u);
       EXPECT_TRUE(d.Transcoders[0]->Default);
     }},
    {"TwoTranscodersSameId",
     [](CDeviceFile& f) {
       // Unlike codecs, formats and devices, transcoders may share an id without an error.
       f.transcoders += R"(<Transcoder ID="ffmpeg"><Command>?EXEPATH ?INPATH ?PARAMS ?OUTPATH x</Command>)"
                        R"(<Codec decode="h264" encode="libx264"/><Format decode="mpegts" encode="mpegts"/>)"
                        R"(<Additional id="h264">-g 50</Additional></Transcoder>)";
     },
     true, "",
     [](const CDevices& d) {
       ASSERT_EQ(d.Transcoders.size(), 2u);
       // The list keeps both transcoders, while the map entry for the shared id points to the
       // later one. The empty id still finds the first, because that one carries the default mark.
       EXPECT_EQ(d.TranscodersById.at("ffmpeg"), d.Transcoders[1].get());
       EXPECT_EQ(d.Transcoders[1]->Codecs.at("h264"), "libx264");
       EXPECT_EQ(d.Transcoders[1]->Additional.at("h264"), "-g 50");
       EXPECT_EQ(d.GetTranscoder(""), d.Transcoders[0].get());
     }},
    {"TranscoderCodecWithoutEncode",
     [](CDeviceFile& f) {
       // One incomplete Codec row drops its whole transcoder. The file still loads, even with no
       // transcoder left.
       f.transcoders = R"(<Transcoder ID="ffmpeg"><Command>?EXEPATH ?INPATH ?PARAMS ?OUTPATH</Command>)"
                       R"(<Codec decode="h264"/></Transcoder>)";
     },
     true, "Incorrect codec definition: encode = , decode = h264",
     [](const CDevices& d) { EXPECT_TRUE(d.Transcoders.empty()); }},
    {"MimeRowWithoutMime", [](CDeviceFile& f) { f.mimeTypes = R"(<Set format="avi"/>)"; }, false,
     "Required attribute missing: mime"},
    {"CodecEntryWithoutCodecName",
     [](CDeviceFile& f) { f.video = R"(<Codec id="bad"/><Codec id="h264" codec="h264"/>)"; }, true,
     "Required attribute missing: codec",
     [](const CDevices& d) {
       // Only the entry without a codec name is lost; the one after it is kept.
       ASSERT_EQ(d.VideoCodecs.size(), 1u);
       EXPECT_EQ(d.VideoCodecs[0]->Id, "h264");
       EXPECT_EQ(d.VideoCodecs[0]->Level, 0);  // not an encode entry
     }},
    {"UnknownCodecSystem",
     [](CDeviceFile& f) { f.video += R"(<Codec id="m2" codec="mpeg2video" system="SECAM"/><Codec id="m3" codec="mpeg2video" system="ntsc"/>)"; },
     true, "Unknown system value: SECAM",
     [](const CDevices& d) {
       // An unknown system drops the codec entry but not the file. The lower-case "ntsc" of m3 is
       // recognised and stored as 2.
       EXPECT_EQ(d.VideoCodecsById.count("m2"), 0u);
       EXPECT_EQ(d.VideoCodecsById.at("m3")->System, 2);
     }},
    {"DuplicateCodecId", [](CDeviceFile& f) { f.audio += R"(<Codec id="aac" codec="aac"/>)"; }, false,
     "Codec id not unique: aac"},
    {"VideoAndAudioShareAnId",
     [](CDeviceFile& f) {
       // The id mpeg2 already exists among the video codecs. Ids have to be unique within one kind
       // only, so this is no duplicate.
       f.audio += R"(<Codec id="mpeg2" codec="mp2"/>)";
       f.devices = Device("0", R"(<Video><Format id="ps" format="mpeg-unlisted" encode="0"><Codec id="mpeg2"/></Format></Video>)");
     },
     true, "Mime type not found for container: mpeg-unlisted",
     [](const CDevices& d) {
       const CDevicesFormat& ps = *Def(d, "0").VideoFormats[0];
       // Within a Video format the shared id resolves to the video entry, and the audio entry of
       // the same name is not added as well.
       EXPECT_EQ(ps.VideoCodecs.size(), 1u);
       EXPECT_TRUE(ps.AudioCodecs.empty());
       // An unlisted container logs a severe line but keeps the device, with this general type in
       // place of its own.
       EXPECT_EQ(ps.Mime, "application/octet-stream");
     }},
    {"UnknownCodecIdDropsTheDevice",
     [](CDeviceFile& f) {
       // The id attribute is a list split at the bars. One unknown name drops the whole device,
       // although h264 before it is known. Device b is there because a file left without devices
       // fails to load, as the NoDevice case shows.
       f.devices = Device("a", R"(<Video><Format id="ts" format="mpegts" encode="0"><Codec id="h264|nope"/></Format></Video>)") +
                   Device("b");
     },
     true, "Unknown codec id in format: nope", [](const CDevices& d) { EXPECT_EQ(Ids(d), std::vector<std::string>{"b"}); }},
    {"EmptyCodecIdDropsTheDevice",
     [](CDeviceFile& f) {
       // An empty id is reported like an absent one.
       f.devices = Device("a", R"(<Audio><Format id="m" format="mp3" encode="0"><Codec id=""/></Format></Audio>)") +
                   Device("b");
     },
     true, "Required attribute missing: id", [](const CDevices& d) { EXPECT_EQ(Ids(d), std::vector<std::string>{"b"}); }},
    {"FormatWithoutEncode",
     [](CDeviceFile& f) { f.devices = Device("a", R"(<Video><Format id="ts" format="mpegts"/></Video>)") + Device("b"); },
     true, "Required attribute missing: encode",
     [](const CDevices& d) { EXPECT_EQ(Ids(d), std::vector<std::string>{"b"}); }},
    {"DuplicateFormatId",
     [](CDeviceFile& f) {
       // A repeated format id costs only its device, whereas a repeated codec or device id fails
       // the whole file.
       f.devices = Device("a", R"(<Video><Format id="ts" format="mpegts" encode="0"/><Format id="ts" format="mpegts" encode="0"/></Video>)") +
                   Device("b");
     },
     true, "Format id not unique: ts", [](const CDevices& d) { EXPECT_EQ(Ids(d), std::vector<std::string>{"b"}); }},
    {"DuplicateDeviceId", [](CDeviceFile& f) { f.devices += Device("0"); }, false, "Device id not unique: 0"},
    {"DeviceWithoutDescription",
     [](CDeviceFile& f) { f.devices = R"(<Device ID="a"><Details>x</Details></Device>)" + Device("b"); }, true,
     "Required element missing: Description", [](const CDevices& d) { EXPECT_EQ(Ids(d), std::vector<std::string>{"b"}); }},
    {"DeviceWithoutManufacturer",
     [](CDeviceFile& f) { f.devices = R"(<Device ID="a"><Description model="x"/></Device>)" + Device("b"); }, true,
     "Required attribute missing: manufacturer",
     [](const CDevices& d) { EXPECT_EQ(Ids(d), std::vector<std::string>{"b"}); }},
    {"PatternThatDoesNotCompile",
     [](CDeviceFile& f) {
       // The opening bracket is never closed, so this is no valid regular expression. The device
       // is dropped at load time, not when a client is first matched.
       f.devices = R"(<Device ID="a"><Description manufacturer="m"><Identity useragent="SEC_(HHP"/></Description></Device>)" +
                   Device("b");
     },
     true, "Identity pattern does not compile in device a: SEC_(HHP",
     [](const CDevices& d) { EXPECT_EQ(Ids(d), std::vector<std::string>{"b"}); }},
    {"NoDevice", [](CDeviceFile& f) { f.devices = ""; }, false, "No device were loaded!"},
    {"NumberListsAndLimits",
     [](CDeviceFile& f) {
       // Mixes good and bad numbers. A number may have spaces before it and text after it, so "
       // 100x" reads as 100 and " 1280px" as 1280, while "abc" reads as 0.
       f.video += R"(<Codec id="v" codec="h264" level="abc" profile=" 100x"><Dimensions width=" 1280px" height="720"/>)"
                  R"(<Bitrate min="-1" def="6000000">128000| 64000x|abc|-5|99999999999</Bitrate>)"
                  R"(<Framerate>23.976|25|0|-1|abc|29.97</Framerate><tags def="XVID">xvid|DX5|</tags></Codec>)";
       f.audio += R"(<Codec id="a" codec="ac3"><Bitrate></Bitrate><Samplerate>44100|48000</Samplerate><Channels>6</Channels></Codec>)";
       f.image += R"(<Codec id="i" codec="jpeg"><Dimensions width="160" minwidth="2" exact="1" background="FF8000"/>)"
                  R"(<PixelFormats>YUV420P|rgb24|yuv444p</PixelFormats></Codec>)";
     },
     true, "",
     [](const CDevices& d) {
       const CDevicesCodecVideo& v = *d.VideoCodecsById.at("v");
       EXPECT_EQ(v.Level, 0);
       EXPECT_EQ(v.Profile, 100);
       EXPECT_EQ(v.Width, 1280);
       // Of the five pieces, "abc", -5 and 99999999999 are left out: no number, a negative one,
       // and one too large for an int. None of them fails the codec.
       EXPECT_EQ(v.Bitrates, (std::vector<int>{128000, 64000}));
       // The min attribute keeps its negative value, although a negative item in the list is
       // dropped.
       EXPECT_EQ(v.MinBitrate, -1);
       EXPECT_EQ(v.DefaultBitrate, 6000000);
       // Frame rates are held in thousandths, so 23.976 becomes 23976 and 25 becomes 25000. The
       // entries 0, -1 and "abc" are dropped.
       EXPECT_EQ(v.Framerates, (std::vector<int>{23976, 25000, 29970}));
       // The empty piece after the last bar adds no tag, and letter case makes no difference to a
       // tag.
       EXPECT_EQ(v.Tags, (std::vector<int32_t>{CDevices::FourCCTag("XVID"), CDevices::FourCCTag("dx5")}));
       EXPECT_EQ(v.DefaultTag, "XVID");
       const CDevicesCodecAudio& a = *d.AudioCodecsById.at("a");
       // An empty element gives an empty list, which ValueListAccepts treats as no restriction.
       EXPECT_TRUE(a.Bitrates.empty());
       EXPECT_EQ(a.Samplerates, (std::vector<int>{44100, 48000}));
       EXPECT_EQ(a.Channels, std::vector<int>{6});
       const CDevicesCodecImage& i = *d.ImageCodecsById.at("i");
       // Three names give four numbers, and their order is part of the check.
       EXPECT_EQ(i.PixelFormats, (std::vector<int>{12, 0, 14, 5}));
       EXPECT_EQ(i.MinWidth, 2);
       EXPECT_TRUE(i.Exact);
       // The attribute is read as hexadecimal digits without a prefix.
       EXPECT_EQ(i.Background, 0xFF8000u);
     }},
    {"DeviceAttributes",
     [](CDeviceFile& f) {
       // Device a carries nearly all the attributes at once. Devices b and c exist only to test
       // the upper limit of statusseconds.
       f.devices = R"(<Device ID="a"><Description manufacturer="Maker" model="One" system="pal|SECAM|NTSC" encode="0">)"
                   R"(<Identity useragent="x"/><Details>Text</Details>)"
                   R"(<Advanced sizetrick="3" sizetrickvideo="2" statusseconds="1" type="LG" description="ps3" maxsizev="5000000000"/>)"
                   R"(<Subtitles external="SRT|disable|ASS|VTT" embedded="1"/></Description>)"
                   R"(<Image><Format id="t1" format="jpeg" encode="1" special="thumbnail"/><Format id="t2" format="jpeg" encode="1" special="THUMBNAIL"/></Image>)"
                   R"(<Video><Format id="f1" format="mpegts" encode="1" dlna="A|B|C|D|E|F"/><Format id="f2" format="mpegts" encode="1"/></Video>)"
                   R"(<Audio><Format id="m1" format="mp3" encode="1" default="1"/><Format id="m2" format="mp3" encode="1" default="1"/></Audio>)"
                   R"(<TranscodingPreference><Set from="flac" to="m2" force="2" channels="6"/><Set from="avi" to="f2" force="0"/></TranscodingPreference></Device>)"
                   R"(<Device ID="b"><Description manufacturer="M"><Advanced statusseconds="90"/></Description></Device>)"
                   R"(<Device ID="c"><Description manufacturer="M"><Advanced statusseconds="91"/></Description></Device>)";
     },
     true, "Unknown system in device: SECAM",
     [](const CDevices& d) {
       const CDevice& a = Def(d, "a");
       EXPECT_EQ(a.Name, "Maker One");
       EXPECT_EQ(a.Details, "Text");
       EXPECT_EQ(a.Systems[0], 1);
       // Systems is positional: the unknown second name leaves 0 in its own slot, NTSC stays in
       // the third, and the device is kept.
       EXPECT_EQ(a.Systems[1], 0);
       EXPECT_EQ(a.Systems[2], 2);
       EXPECT_FALSE(a.Encode);
       EXPECT_TRUE(a.IdentityUserAgent.empty());  // Identity before Details is not looked for
       // The general sizetrick of 3 applies to all three kinds, and the video attribute then
       // replaces it for video alone.
       EXPECT_EQ(a.SizeTrickVideo, 2);
       EXPECT_EQ(a.SizeTrickAudio, 3);
       EXPECT_EQ(a.SizeTrickImage, 3);
       // A value out of range falls back to 5 instead of being cut to the nearest limit: 90 is
       // kept, but 91 gives 5 and not 90.
       EXPECT_EQ(a.StatusSeconds, 5);
       EXPECT_EQ(Def(d, "b").StatusSeconds, 90);
       EXPECT_EQ(Def(d, "c").StatusSeconds, 5);
       EXPECT_EQ(a.Type, 2);
       EXPECT_EQ(a.DescriptionType, 5);
       // Larger than 32 bits can hold, so the field has to stay a 64-bit integer.
       EXPECT_EQ(a.MaxSizeVideo, 5000000000LL);
       EXPECT_EQ(a.ExternalSubtitles, 0x10040);
       EXPECT_TRUE(a.EmbeddedSubtitles);
       // Two formats are marked as thumbnail and the later one wins; the capitals of the second
       // mark do not matter.
       EXPECT_EQ(a.ThumbnailFormat->Id, "t2");
       EXPECT_EQ(a.DefaultVideoFormat->Id, "f1");
       // Both audio formats are marked as default and the later one wins. Video has no mark, so
       // its first format is taken above.
       EXPECT_EQ(a.DefaultAudioFormat->Id, "m2");
       // The dlna attribute is split at the bars and kept by position, so the fifth name is found
       // at index 4.
       EXPECT_EQ(a.VideoFormats[0]->DlnaProfiles[4], "E");
       ASSERT_EQ(a.TranscodingPreferences.size(), 2u);
       // The force attribute is "2" here, so 1 is not the only value that counts as true.
       EXPECT_TRUE(a.TranscodingPreferences[0]->Force);
       EXPECT_EQ(a.TranscodingPreferences[0]->Channels, 6);
       EXPECT_FALSE(a.TranscodingPreferences[1]->Force);
     }},
    {"FormatCopiesTakeTheirOwnFlags",
     [](CDeviceFile& f) {
       // The attributes stand on the reference inside the format, not on the codec entry it names.
       f.devices = Device("0", R"(<Video><Format id="ps" format="mpegts" encode="0"><Codec id="mpeg2" encode="1" minlevel="8"/><Codec id="aac" encode="0"/></Format></Video>)");
     },
     true, "",
     [](const CDevices& d) {
       const CDevicesFormat& ps = *Def(d, "0").VideoFormats[0];
       // The format holds its own copy of the codec entry. Setting encode and minlevel there must
       // leave the shared entry as it was, or one device would change the codecs of another.
       EXPECT_TRUE(ps.VideoCodecs[0]->Encode);
       EXPECT_EQ(ps.VideoCodecs[0]->MinLevel, 8);
       EXPECT_FALSE(d.VideoCodecsById.at("mpeg2")->Encode);
       EXPECT_FALSE(ps.AudioCodecs[0]->Encode);
       EXPECT_TRUE(d.AudioCodecsById.at("aac")->Encode);
       EXPECT_EQ(ps.Mime, "video/mpeg");
     }},
};

// GoogleTest finds this by argument lookup and prints the case name; without it a failure would
// show the bytes of the struct.
void PrintTo(const CLoadCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to a fixture that already has its own base class.
class DevicesLoadTest : public CDevicesTestEnv, public ::testing::WithParamInterface<CLoadCase> {};

TEST_P(DevicesLoadTest, KeepsAndDrops) {
  const CLoadCase& c = GetParam();
  std::unique_ptr<CDevices> devices;
  // Compared by text after the null test, so an empty raw string goes on to the next branch and is
  // written out as an empty file.
  if (c.raw && std::string(c.raw) == kMissing) {
    devices = std::make_unique<CDevices>(Root() + "absent.vxmx");
  } else if (c.raw) {
    devices = LoadText(c.raw);
  } else {
    CDeviceFile file;
    if (c.edit) c.edit(file);
    devices = LoadText(file.Text());
  }
  EXPECT_EQ(devices->Loaded, c.loaded);
  // Compared by its first character, since "" is how a case asks for no severe line at all.
  if (*c.message)
    EXPECT_TRUE(Logged(c.message, LOG_SEVERE)) << c.message;
  else
    EXPECT_EQ(SevereCount(), 0);
  if (c.check) c.check(*devices);
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, DevicesLoadTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CDevicesTestEnv, LookupsByIdAndContainer) {
  auto devices = LoadText(CDeviceFile().Text());
  ASSERT_TRUE(devices->Loaded);
  const CDevice* zero = devices->DevicesById.at("0");
  // An empty id means the generic device and is answered silently. The check that nothing was
  // logged has to come before the next lookup, which returns the same device but logs the unknown
  // id.
  EXPECT_EQ(devices->GetDeviceDefinition(""), zero);
  EXPECT_FALSE(Logged("Device definition not found"));
  EXPECT_EQ(devices->GetDeviceDefinition("lg"), zero);
  EXPECT_TRUE(Logged("Device definition not found: lg", LOG_SEVERE));
  // The container lookups are static and go to tables that belong to no single CDevices object.
  EXPECT_EQ(CDevices::GetMime("mpegts"), "video/mpeg");
  EXPECT_EQ(CDevices::GetMime("no-such-container"), "application/octet-stream");
  EXPECT_TRUE(Logged("Mime type not found for container: no-such-container", LOG_SEVERE));
  // An unknown extension has no substitute: the result is empty, whereas an unknown MIME type gets
  // a general one.
  EXPECT_EQ(CDevices::GetFileExtension("no-such-container"), "");
  EXPECT_TRUE(Logged("File extension not found for container: no-such-container", LOG_SEVERE));

  CDeviceFile other;
  other.devices = Device("A");
  auto noZero = LoadText(other.Text(), "other.vxmx");
  EXPECT_EQ(noZero->GetDeviceDefinition("a"), nullptr);  // ids are exact and there is no "0"
  noZero.reset();
  EXPECT_EQ(CDevices::GetFileExtension("mpegts"), "ts");  // the tables outlive the object
}

}  // namespace
