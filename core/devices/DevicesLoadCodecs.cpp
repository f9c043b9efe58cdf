// Reading the transcoders and the shared codec entries of the device-definition file.
#include <cstdlib>

#include "common/StringUtils.h"
#include "core/devices/DeviceXml.h"
#include "core/devices/Devices.h"
#include "kit/LogManager.h"

namespace {

struct CNamedValue {
  const char* name;
  int value;
};

// No entry may use 0, because DeviceSystemCode returns 0 for an unknown name and the native video
// test reads a codec system of 0 as no restriction.
constexpr CNamedValue kSystems[] = {{"PAL", 1}, {"NTSC", 2}, {"JAPAN", 3}, {"KOREA", 4}};

// Pixel-format names and the two FFmpeg codes each adds: full range first.
struct CPixelFormat {
  const char* name;
  int full;
  int plain;
};
constexpr CPixelFormat kPixelFormats[] = {{"yuv420p", 12, 0}, {"yuv422p", 13, 4}, {"yuv444p", 14, 5}};

// Reads the pairs of one kind of child (`Codec`, `Format`, `Additional`) into `table`.
bool LoadNameTable(CDeviceXml& xml, const char* element, const char* keyName, const char* valueName,
                   std::map<std::string, std::string>& table, const char* message) {
  // Starting again from the first child lets the kinds of children be mixed in any order in the
  // file.
  xml.ResetMainPos();
  while (xml.FindElem(element)) {
    const std::string key = xml.GetAttrib(keyName);
    // Without a value attribute name, the value is the text of the element, as with the Additional
    // entries.
    const std::string value = valueName ? xml.GetAttrib(valueName) : xml.GetData();
    // One incomplete pair fails the table and with it the transcoder, which LoadSections then
    // leaves out.
    if (key.empty() || value.empty()) {
      // The encode value is written first; for Additional the id first.
      if (valueName)
        LOG_VXMM(LOG_SEVERE, message, value.c_str(), key.c_str());
      else
        LOG_VXMM(LOG_SEVERE, message, key.c_str(), value.c_str());
      return false;
    }
    table[key] = value;
  }
  return true;
}

}  // namespace

int vxm::DeviceSystemCode(std::string_view name) {
  for (const CNamedValue& s : kSystems)
    if (vxm::EqualsNoCase(name, s.name)) return s.value;
  return 0;
}

// Expects the cursor on the Transcoder element. The early returns may leave it inside that
// element, which is harmless because ForEachElem puts it back.
bool CDevices::LoadTranscoder(CDeviceXml& xml, CDevicesTranscoder& transcoder) {
  if (!CheckTag(xml, "ID", true)) return false;
  transcoder.Id = xml.GetAttrib("ID");
  if (!vxm::EqualsNoCase(transcoder.Id, "ffmpeg")) {
    LOG_VXMM(LOG_SEVERE, "Transcoding engine unknown: %s", transcoder.Id.c_str());
    return false;
  }
  xml.ReadFlag("default", transcoder.Default);
  xml.IntoElem();
  if (!CheckTag(xml, "Command", false)) return false;
  transcoder.Command = xml.GetData();
  // The command is a template that must contain all four placeholders, in any order and any letter
  // case. The first one missing is logged and the transcoder refused.
  for (const char* key : {"?EXEPATH", "?INPATH", "?PARAMS", "?OUTPATH"}) {
    if (vxm::FindNoCase(transcoder.Command, key) == std::string::npos) {
      LOG_VXMM(LOG_SEVERE, "Transcoder missing %s", key);
      return false;
    }
  }
  // The tables are read one after another and the first failure ends the chain, so OutOfElem runs
  // only when all three were read.
  return LoadNameTable(xml, "Codec", "decode", "encode", transcoder.Codecs,
                       "Incorrect codec definition: encode = %s, decode = %s") &&
         LoadNameTable(xml, "Format", "decode", "encode", transcoder.Formats,
                       "Incorrect format definition: encode = %s, decode = %s") &&
         LoadNameTable(xml, "Additional", "id", nullptr, transcoder.Additional,
                       "Incorrect codec definition: id = %s, data = %s") &&
         xml.OutOfElem();
}

// Reads what the three codec kinds have in common. On success the cursor is back on the Codec
// element, which the callers rely on when they go on to read their own attributes and children.
bool CDevices::LoadCodec(CDeviceXml& xml, CDevicesCodec& codec) {
  if (!CheckTag(xml, "id", true) || !CheckTag(xml, "codec", true)) return false;
  codec.Id = xml.GetAttrib("id");
  codec.Codec = xml.GetAttrib("codec");
  xml.ReadFlag("encode", codec.Encode);
  const std::string system = xml.GetAttrib("system");
  if (!system.empty()) {
    // Without the attribute the codec keeps its default system, whereas a name that is not in the
    // table refuses the codec.
    codec.System = vxm::DeviceSystemCode(system);
    if (codec.System == 0) {
      LOG_VXMM(LOG_SEVERE, "Unknown system value: %s", system.c_str());
      return false;
    }
  }
  xml.IntoElem();
  if (xml.FindElem("tags")) {
    // Pieces that give the tag 0 are dropped, since TagFits takes 0 in a stream to mean that it
    // has no tag.
    for (const std::string& part : vxm::Split(xml.GetData(), '|'))
      if (const int32_t tag = FourCCTag(part)) codec.Tags.push_back(tag);
    codec.DefaultTag = xml.GetAttrib("def");
  }
  return xml.OutOfElem();
}

bool CDevices::LoadCodecVideo(CDeviceXml& xml, CDevicesCodecVideo& codec) {
  if (!LoadCodec(xml, codec)) return false;
  // These defaults must be set after LoadCodec, which reads the encode flag and the codec name,
  // and before the two reads below, so that values from the file can replace them.
  if (codec.Encode && vxm::EqualsNoCase(codec.Codec, "h264")) {
    codec.Level = 41;
    codec.Profile = 77;
  }
  xml.ReadInt("level", codec.Level);
  xml.ReadInt("profile", codec.Profile);
  xml.IntoElem();
  if (xml.FindElem("Dimensions")) {
    xml.ReadInt("width", codec.Width);
    xml.ReadInt("height", codec.Height);
  }
  // Each search moves the cursor, so it is reset before the next one; otherwise the result would
  // depend on the order of the children.
  xml.ResetMainPos();
  if (xml.FindElem("Bitrate")) {
    codec.Bitrates = vxm::ParseIntList(xml.GetData());
    xml.ReadInt("min", codec.MinBitrate);
    xml.ReadInt("def", codec.DefaultBitrate);
  }
  xml.ResetMainPos();
  if (xml.FindElem("Framerate")) codec.Framerates = vxm::ParseRateList(xml.GetData());
  xml.OutOfElem();
  return true;
}

bool CDevices::LoadCodecAudio(CDeviceXml& xml, CDevicesCodecAudio& codec) {
  if (!LoadCodec(xml, codec)) return false;
  xml.IntoElem();
  const std::pair<const char*, std::vector<int>*> lists[] = {
      {"Bitrate", &codec.Bitrates}, {"Samplerate", &codec.Samplerates}, {"Channels", &codec.Channels}};
  // A child that is missing leaves its list unchanged.
  for (const auto& [name, list] : lists) {
    xml.ResetMainPos();
    if (xml.FindElem(name)) *list = vxm::ParseIntList(xml.GetData());
  }
  xml.OutOfElem();
  return true;
}

bool CDevices::LoadCodecImage(CDeviceXml& xml, CDevicesCodecImage& codec) {
  if (!LoadCodec(xml, codec)) return false;
  xml.IntoElem();
  if (xml.FindElem("Dimensions")) {
    xml.ReadInt("width", codec.Width);
    xml.ReadInt("height", codec.Height);
    xml.ReadInt("minwidth", codec.MinWidth);
    xml.ReadInt("minheight", codec.MinHeight);
    xml.ReadFlag("exact", codec.Exact);
    const std::string background = xml.GetAttrib("background");
    // The colour is written in hexadecimal: "FF8000" becomes 16744448. Text that does not start
    // with a hexadecimal number gives 0.
    if (!background.empty()) codec.Background = static_cast<uint32_t>(std::strtoul(background.c_str(), nullptr, 16));
  }
  xml.ResetMainPos();
  if (xml.FindElem("PixelFormats")) {
    for (const std::string& part : vxm::Split(xml.GetData(), '|')) {
      // A known name adds both of its codes, so "yuv420p|yuv444p" gives 12, 0, 14, 5. Unknown
      // names are passed over without a log entry.
      for (const CPixelFormat& f : kPixelFormats) {
        if (!vxm::EqualsNoCase(part, f.name)) continue;
        codec.PixelFormats.push_back(f.full);
        codec.PixelFormats.push_back(f.plain);
      }
    }
  }
  xml.OutOfElem();
  return true;
}
