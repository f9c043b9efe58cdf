// Reading the device definitions and their formats.
#include <variant>

#include "common/StringUtils.h"
#include "core/devices/DeviceXml.h"
#include "core/devices/Devices.h"
#include "kit/LogManager.h"

namespace {

struct CNamedValue {
  const char* name;
  int value;
};

constexpr CNamedValue kTypes[] = {{"sony", 1},  {"lg", 2},   {"samsung", 3}, {"microsoft", 4}, {"revo", 5},
                                  {"reciva", 6}, {"pcha", 7}, {"pchc", 8},    {"sharp", 9},     {"vizio", 10}};
constexpr CNamedValue kDescriptions[] = {
    {"xbox360", 1}, {"dlink", 2}, {"samsung", 3}, {"samsungnodcm", 4}, {"ps3", 5}};
// The values are single bits, so that several kinds can be combined in one number: SRT and ASS
// together give 0x41.
constexpr CNamedValue kSubtitleKinds[] = {{"SRT", 0x1},    {"SMI", 0x2},    {"SUB", 0x4},
                                          {"ASS", 0x40},   {"MDVD", 0x100}, {"IDX", 0x200}};

// Returns 0 for a name that is not listed, so no table searched with it may use 0 as a value.
template <size_t N>
int FindNamed(const CNamedValue (&table)[N], std::string_view name) {
  for (const CNamedValue& n : table)
    if (vxm::EqualsNoCase(name, n.name)) return n.value;
  return 0;
}

// The attributes of `Advanced`, read in this order.
enum class EKind { Flag, Int, Int64, Type, Description, SizeTrick, StatusSeconds };
struct CAdvanced {
  const char* name;
  EKind kind;
  // The member pointer must have the type that ReadAdvanced expects for the kind: std::get throws
  // when, for example, a Flag row holds a pointer to an int. SizeTrick rows leave it empty,
  // because they set three fields.
  std::variant<std::monostate, bool CDevice::*, int CDevice::*, int64_t CDevice::*> field;
};
// The order matters for the size tricks: "sizetrick" sets all three fields, so it must come before
// the rows for the single ones. With sizetrick 1 and sizetrickaudio 0, video and image end at 1
// and audio at 0.
const CAdvanced kAdvanced[] = {
    {"sizetrick", EKind::SizeTrick, {}},
    {"sizetrickvideo", EKind::Int, &CDevice::SizeTrickVideo},
    {"sizetrickaudio", EKind::Int, &CDevice::SizeTrickAudio},
    {"sizetrickimage", EKind::Int, &CDevice::SizeTrickImage},
    {"canrotateimages", EKind::Flag, &CDevice::CanRotateImages},
    {"type", EKind::Type, &CDevice::Type},
    {"description", EKind::Description, &CDevice::DescriptionType},
    {"dlnapi", EKind::Flag, &CDevice::DlnaPi},
    {"fileext", EKind::Int, &CDevice::FileExt},
    {"seektime", EKind::Flag, &CDevice::SeekTime},
    {"seekbytes", EKind::Flag, &CDevice::SeekBytes},
    {"multiplestreams", EKind::Flag, &CDevice::MultipleStreams},
    {"xms", EKind::Flag, &CDevice::Xms},
    {"nosoaplimit", EKind::Flag, &CDevice::NoSoapLimit},
    {"dlnaci", EKind::Flag, &CDevice::DlnaCi},
    {"waitbytes", EKind::Int, &CDevice::WaitBytes},
    {"waitseconds", EKind::Int, &CDevice::WaitSeconds},
    {"dlnaflags", EKind::Flag, &CDevice::DlnaFlags},
    {"dlnaseekonly", EKind::Flag, &CDevice::DlnaSeekOnly},
    {"statusseconds", EKind::StatusSeconds, &CDevice::StatusSeconds},
    {"folderthumbs", EKind::Flag, &CDevice::FolderThumbs},
    {"extts", EKind::Flag, &CDevice::ExtTs},
    {"forced", EKind::Flag, &CDevice::Forced},
    {"maxsizev", EKind::Int64, &CDevice::MaxSizeVideo},
    {"maxsizea", EKind::Int64, &CDevice::MaxSizeAudio},
    {"maxsizei", EKind::Int64, &CDevice::MaxSizeImage},
    {"forcedlna", EKind::Flag, &CDevice::ForceDlna},
    {"exttags", EKind::Flag, &CDevice::ExtTags},
};

void ReadAdvanced(const CDeviceXml& xml, const CAdvanced& a, CDevice& device) {
  // Leaving here keeps the default of the field. Without this test, an absent type or description
  // would be looked up as an empty name.
  if (!xml.HasAttrib(a.name)) return;
  switch (a.kind) {
    case EKind::Flag: xml.ReadFlag(a.name, device.*std::get<bool CDevice::*>(a.field)); break;
    case EKind::Int: xml.ReadInt(a.name, device.*std::get<int CDevice::*>(a.field)); break;
    case EKind::Int64: xml.ReadInt64(a.name, device.*std::get<int64_t CDevice::*>(a.field)); break;
    // A name that is present but not in the table sets the type to 0.
    case EKind::Type: device.Type = FindNamed(kTypes, xml.GetAttrib(a.name)); break;
    case EKind::Description: device.DescriptionType = FindNamed(kDescriptions, xml.GetAttrib(a.name)); break;
    case EKind::SizeTrick:
      xml.ReadInt(a.name, device.SizeTrickVideo);
      device.SizeTrickAudio = device.SizeTrickImage = device.SizeTrickVideo;
      break;
    case EKind::StatusSeconds:
      xml.ReadInt(a.name, device.StatusSeconds);
      // Values outside 2 to 90 become 5: both 1 and 91 give 5, while 2 and 90 are kept.
      if (device.StatusSeconds < 2 || device.StatusSeconds > 90) device.StatusSeconds = 5;
      break;
  }
}

void ReadSubtitles(const CDeviceXml& xml, CDevice& device) {
  for (const std::string& part : vxm::Split(xml.GetAttrib("external"), '|')) {
    if (vxm::EqualsNoCase(part, "disable")) {
      // This assigns, where the kinds below add their bit, so the order counts: "SRT|disable"
      // gives 0x10000 and "disable|SRT" gives 0x10001. An unknown kind is logged and does not stop
      // the device from loading.
      device.ExternalSubtitles = 0x10000;
    } else if (const int bit = FindNamed(kSubtitleKinds, part)) {
      device.ExternalSubtitles |= bit;
    } else {
      LOG_VXMM(LOG_SEVERE, "Unknown subtitle type in device: %s", part.c_str());
    }
  }
  xml.ReadFlag("embedded", device.EmbeddedSubtitles);
}

// Compiles the four identity patterns; false (logged) when one does not compile.
bool CompilePatterns(CDevice& device) {
  // Pairs each pattern text with the object that receives its compiled form. The pointers lead
  // into the device itself, so they are good for as long as this call needs them.
  const std::pair<const std::string*, CIdentityPattern*> patterns[] = {
      {&device.IdentityUserAgent, &device.UserAgentPattern},
      {&device.IdentityXavClient, &device.XavClientPattern},
      {&device.IdentityModel, &device.ModelPattern},
      {&device.IdentityName, &device.NamePattern}};
  // The first pattern that fails ends the loop, and LoadDevice then refuses the whole device.
  for (const auto& [text, pattern] : patterns) {
    std::string error;
    if (pattern->Compile(*text, error)) continue;
    LOG_VXMM(LOG_SEVERE, "Identity pattern does not compile in device %s: %s (%s)", device.Id.c_str(),
             text->c_str(), error.c_str());
    return false;
  }
  return true;
}

// Formats get their own copy of a shared codec, so the attributes that LoadFormat reads into it
// change neither the shared entry nor other formats. An unknown id gives null.
template <class Codec>
std::unique_ptr<Codec> CopyOf(const std::map<std::string, Codec*>& table, const std::string& id) {
  auto it = table.find(id);
  return it == table.end() ? nullptr : std::make_unique<Codec>(*it->second);
}

}  // namespace

// Expects the cursor on a Format element and is back on it after success. After a failure the
// cursor may be deeper, so LoadDevice restores it in both cases.
bool CDevices::LoadFormat(CDeviceXml& xml, CDevicesFormat& format) {
  if (!CheckTag(xml, "id", true) || !CheckTag(xml, "format", true)) return false;
  format.Id = xml.GetAttrib("id");
  format.Format = xml.GetAttrib("format");
  // The table is asked only when the format names no MIME type, so a format with its own type
  // needs no row there.
  format.Mime = xml.HasAttrib("mime") ? xml.GetAttrib("mime") : GetMime(format.Format);
  const std::vector<std::string> profiles = vxm::Split(xml.GetAttrib("dlna"), '|');
  // Profiles beyond the size of the array are ignored.
  for (size_t i = 0; i < profiles.size() && i < CDevicesFormat::kMaxProfiles; ++i) format.DlnaProfiles[i] = profiles[i];
  if (!CheckTag(xml, "encode", true)) return false;
  xml.ReadFlag("encode", format.Encode);
  // Called just for its log entry: an encodable format whose container has no file extension is
  // reported while loading, but it is still accepted.
  if (format.Encode) GetFileExtension(format.Format);
  xml.ReadFlag("default", format.Default);
  // The test keeps the default of the field when the attribute is absent, which a plain assignment
  // would overwrite. The other optional texts below are handled the same way.
  if (xml.HasAttrib("special")) format.Special = xml.GetAttrib("special");
  xml.ReadInt("flags", format.Flags);
  if (xml.HasAttrib("tag")) format.Tag = xml.GetAttrib("tag");
  if (xml.HasAttrib("dlnaflags")) format.DlnaFlags = xml.GetAttrib("dlnaflags");
  if (xml.HasAttrib("exclude")) format.Exclude = xml.GetAttrib("exclude");
  xml.ReadFlag("dynsize", format.DynSize);
  xml.IntoElem();
  while (xml.FindElem("Codec")) {
    if (!CheckTag(xml, "id", true)) return false;
    // One element can name several codecs, and its attributes then apply to each video or audio
    // copy made from it. With "a|b", where a is a video codec and b an audio codec, the format
    // gains one of each.
    for (const std::string& id : vxm::Split(xml.GetAttrib("id"), '|')) {
      // The kinds are tried in the order video, audio, image, which settles the case of an id used
      // in more than one of them.
      if (auto video = CopyOf(VideoCodecsById, id)) {
        xml.ReadInt("minlevel", video->MinLevel);
        xml.ReadFlag("encode", video->Encode);
        format.VideoCodecs.push_back(std::move(video));
      } else if (auto audio = CopyOf(AudioCodecsById, id)) {
        xml.ReadFlag("encode", audio->Encode);
        format.AudioCodecs.push_back(std::move(audio));
      } else if (auto image = CopyOf(ImageCodecsById, id)) {
        format.ImageCodecs.push_back(std::move(image));
      } else {
        // One unknown id fails the format, and a failed format makes LoadDevice refuse the device.
        LOG_VXMM(LOG_SEVERE, "Unknown codec id in format: %s", id.c_str());
        return false;
      }
    }
  }
  return xml.OutOfElem();
}

namespace {

// Names the members of CDevice that belong to one kind of format, so that a single loop in
// LoadDevice can fill all three kinds.
struct CFormatKind {
  const char* element;
  CDevice::FormatList CDevice::*list;
  CDevice::FormatTable CDevice::*table;
  CDevicesFormat* CDevice::*defaultFormat;
};
constexpr CFormatKind kFormatKinds[] = {
    {"Video", &CDevice::VideoFormats, &CDevice::VideoFormatsById, &CDevice::DefaultVideoFormat},
    {"Audio", &CDevice::AudioFormats, &CDevice::AudioFormatsById, &CDevice::DefaultAudioFormat},
    {"Image", &CDevice::ImageFormats, &CDevice::ImageFormatsById, &CDevice::DefaultImageFormat},
};

}  // namespace

// Works through the Description element first and then through its siblings: the formats of each
// kind and the transcoding preferences. A false result means that the device is dropped by
// LoadDeviceList, even if parts of it were already filled in.
bool CDevices::LoadDevice(CDeviceXml& xml, CDevice& device) {
  if (!CheckTag(xml, "ID", true)) return false;
  device.Id = xml.GetAttrib("ID");
  xml.IntoElem();
  if (!CheckTag(xml, "Description", false)) return false;
  xml.IntoElem();
  const bool hasDetails = xml.FindElem("Details");
  if (hasDetails) device.Details = xml.GetData();
  // The attributes read next belong to Description, so the cursor has to step out to it. This
  // position brings it back among the children afterwards.
  const CDeviceXml::Position afterDetails = xml.Save();
  xml.OutOfElem();
  if (!CheckTag(xml, "manufacturer", true)) return false;
  device.Manufacturer = xml.GetAttrib("manufacturer");
  device.Model = xml.GetAttrib("model");
  // Manufacturer "A" with model "B" gives "A B"; without a model the name is just "A".
  device.Name = device.Model.empty() ? device.Manufacturer : device.Manufacturer + " " + device.Model;
  const std::vector<std::string> systems = vxm::Split(xml.GetAttrib("system"), '|');
  // Each name keeps its own position in the array, so an unknown one leaves a 0 there and is
  // logged. Names beyond the size of the array are ignored.
  for (size_t i = 0; i < systems.size() && i < CDevice::kMaxSystems; ++i) {
    device.Systems[i] = vxm::DeviceSystemCode(systems[i]);
    if (device.Systems[i] == 0) LOG_VXMM(LOG_SEVERE, "Unknown system in device: %s", systems[i].c_str());
  }
  xml.ReadFlag("encode", device.Encode);
  xml.Restore(afterDetails);
  // The failed search for Details has moved past the children, so the search for Identity must
  // start again from the first one.
  if (!hasDetails) xml.ResetMainPos();
  if (xml.FindElem("Identity")) {
    device.IdentityUserAgent = xml.GetAttrib("useragent");
    device.IdentityXavClient = xml.GetAttrib("xavclient");
    device.IdentityModel = xml.GetAttrib("model");
    device.IdentityName = xml.GetAttrib("name");
    device.IdentityVxm = xml.GetAttrib("vxm");
  }
  // Runs even without an Identity element, in which case the patterns are compiled from the
  // default texts.
  if (!CompilePatterns(device)) return false;
  xml.ResetMainPos();
  if (xml.FindElem("Advanced"))
    for (const CAdvanced& a : kAdvanced) ReadAdvanced(xml, a, device);
  xml.ResetMainPos();
  if (xml.FindElem("Subtitles")) ReadSubtitles(xml, device);
  // Back to the level of Description, so that the resets below lead to the children of Device.
  xml.OutOfElem();

  for (const CFormatKind& kind : kFormatKinds) {
    xml.ResetMainPos();
    // A device need not have formats of every kind.
    if (!xml.FindElem(kind.element)) continue;
    xml.IntoElem();
    while (xml.FindElem("Format")) {
      const CDeviceXml::Position here = xml.Save();
      auto format = std::make_unique<CDevicesFormat>();
      const bool good = LoadFormat(xml, *format);
      xml.Restore(here);
      // A faulty format refuses the whole device, while a faulty codec in the shared section is
      // merely left out.
      if (!good) return false;
      if ((device.*kind.table).count(format->Id)) {
        LOG_VXMM(LOG_SEVERE, "Format id not unique: %s", format->Id.c_str());
        return false;
      }
      CDevicesFormat*& defaultFormat = device.*kind.defaultFormat;
      // The first encodable format becomes the default until an encodable one marked as default
      // replaces it. With A plain, B marked and C plain, the result goes from A to B and stays
      // there; of two marked ones the later wins.
      if (format->Encode && (!defaultFormat || format->Default)) defaultFormat = format.get();
      // The table pointer tells which kind is being read, since only image formats can supply the
      // thumbnail. When several are marked, the last one is used.
      if (kind.table == &CDevice::ImageFormatsById && vxm::EqualsNoCase(format->Special, "thumbnail"))
        device.ThumbnailFormat = format.get();
      (device.*kind.table)[format->Id] = format.get();
      (device.*kind.list).push_back(std::move(format));
    }
    xml.OutOfElem();
  }

  xml.ResetMainPos();
  if (xml.FindElem("TranscodingPreference")) {
    xml.IntoElem();
    while (xml.FindElem("Set")) {
      // A preference without both ends refuses the device, although its formats were read by then.
      if (!CheckTag(xml, "from", true) || !CheckTag(xml, "to", true)) return false;
      auto preference = std::make_unique<CDevicesTranscodingPreference>();
      preference->From = xml.GetAttrib("from");
      preference->To = xml.GetAttrib("to");
      // The number is read into a local because any value above 0 counts as true: 2 forces, 0 and
      // -1 do not.
      int force = 0;
      xml.ReadInt("force", force);
      preference->Force = force > 0;
      xml.ReadInt("channels", preference->Channels);
      device.TranscodingPreferences.push_back(std::move(preference));
    }
    xml.OutOfElem();
  }
  return xml.OutOfElem();
}
