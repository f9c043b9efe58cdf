// Reading the device-definition file: the file, its sections and the lists.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/devices/DeviceXml.h"
#include "core/devices/Devices.h"
#include "kit/LogManager.h"

// Both tables are static, so all CDevices objects share them. Neither the destructor nor a new
// load empties them: a later load replaces rows with the same key and leaves the others.
CDevices::TextTable CDevices::MimeTypes;
CDevices::TextTable CDevices::FileExtensions;

namespace {

// 16 shifted left by 20 is 16777216 bytes; a file of exactly that size is still accepted.
constexpr long kMaxFileBytes = 16L << 20;

bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Runs `load` for each element `name` among the current children, putting the
// cursor back on the element afterwards, so a bad entry never derails the walk.
template <class Load>
void ForEachElem(CDeviceXml& xml, const char* name, Load load) {
  while (xml.FindElem(name)) {
    const CDeviceXml::Position here = xml.Save();
    load();
    xml.Restore(here);
  }
}

}  // namespace

CDevices::CDevices() : m_path(GetDefinitionPath()) { Loaded = LoadDevices(); }

CDevices::CDevices(std::string path) : m_path(std::move(path)) { Loaded = LoadDevices(); }

// The lists own the objects, while the ById tables hold plain pointers into them, so those
// pointers must not be used once the lists are cleared.
CDevices::~CDevices() {
  Devices.clear();
  VideoCodecs.clear();
  AudioCodecs.clear();
  ImageCodecs.clear();
  Transcoders.clear();
  CDB::CloseDB(false);
  CDBConfig::CloseDB(false);
}

// A definition file in the data folder wins over the installed one. When neither exists, the data
// path is returned, so that is the path LoadDevices names in its log.
std::string CDevices::GetDefinitionPath() {
  const std::string data = CDBConfig::GetDBPath() + kFileName;
  if (IsFile(data)) return data;
  const std::string installed = CDBConfig::GetVXMPath() + kFileName;
  return IsFile(installed) ? installed : data;
}

std::string CDevices::ReadFileText() const {
  FILE* file = std::fopen(m_path.c_str(), "rb");
  if (!file) {
    LOG_VXMM(LOG_SEVERE, "File: %s (%d, %d)", m_path.c_str(), 1, errno);
    return {};
  }
  std::string text;
  char buffer[65536];
  size_t n = 0;
  // The size is tested after a chunk is read, so the text can pass the limit by at most one
  // 65536-byte chunk before the loop stops and the file is refused.
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= kMaxFileBytes)
    text.append(buffer, n);
  const bool failed = std::ferror(file) != 0 || text.size() > kMaxFileBytes;
  std::fclose(file);
  if (failed) {
    LOG_VXMM(LOG_SEVERE, "File: %s (%d, %d)", m_path.c_str(), 2, failed ? EFBIG : 0);
    return {};
  }
  // Three bytes can hold no more than a byte-order mark, so such a file counts as empty.
  if (text.size() <= 3) return {};
  // Drops the UTF-8 byte-order mark, so that the parser starts at the markup itself.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return text;
}

// For an element the cursor moves onto it, ready for GetData or IntoElem; for an attribute the
// cursor stays where it is. Failure is logged here, so callers just return.
bool CDevices::CheckTag(CDeviceXml& xml, const char* name, bool attribute) {
  if (attribute) {
    if (xml.HasAttrib(name)) return true;
    LOG_VXMM(LOG_SEVERE, "Required attribute missing: %s", name);
    return false;
  }
  if (xml.FindElem(name)) return true;
  LOG_VXMM(LOG_SEVERE, "Required element missing: %s", name);
  return false;
}

bool CDevices::LoadDevices() {
  m_clients.Clear();
  if (!IsFile(m_path)) {
    LOG_VXMM(LOG_SEVERE, "Devices definition file does not exist: %s", m_path.c_str());
    return false;
  }
  CDeviceXml xml;
  if (!xml.Load(ReadFileText())) {
    LOG_VXMM(LOG_SEVERE, "Device definitions file is corrupt: %s", m_path.c_str());
    return false;
  }
  if (!CheckTag(xml, "VXM", false)) return false;
  xml.IntoElem();
  if (!CheckTag(xml, "Version", false)) return false;
  Version = xml.GetData();
  LOG_VXMM(LOG_INFO, "Device definitions version: %s", Version.c_str());
  // Faulty devices are skipped without failing the load, so LoadSections can succeed with nothing
  // loaded. That is why the list is tested for being empty afterwards.
  if (!LoadSections(xml)) return false;
  if (Devices.empty()) {
    LOG_VXMM(LOG_SEVERE, "No device were loaded!");
    return false;
  }
  return true;
}

// The reading order matters: LoadFormat takes MIME types, file extensions and codecs from the
// tables filled here, so the device list must come last. The sections may stand in any order in
// the file, because the cursor is reset before each search.
bool CDevices::LoadSections(CDeviceXml& xml) {
  xml.ResetMainPos();
  if (!CheckTag(xml, "Transcoders", false)) return false;
  xml.IntoElem();
  ForEachElem(xml, "Transcoder", [&] {
    auto transcoder = std::make_unique<CDevicesTranscoder>();
    // A transcoder that fails to load is left out, and the walk goes on with the next one.
    if (!LoadTranscoder(xml, *transcoder)) return;
    // The pointer stays valid after the move below, since moving a unique_ptr does not move the
    // object it owns. With a repeated id, the table points to the later transcoder and the list
    // keeps both.
    TranscodersById[transcoder->Id] = transcoder.get();
    LOG_VXMM(LOG_INFO, "Loaded transcoder ok: %s", transcoder->Id.c_str());
    Transcoders.push_back(std::move(transcoder));
  });
  xml.OutOfElem();
  if (!LoadTable(xml, "MimeTypes", "format", "mime", MimeTypes)) return false;
  if (!LoadTable(xml, "FileExtensions", "format", "extension", FileExtensions)) return false;
  if (!LoadCodecs(xml)) return false;
  return LoadDeviceList(xml);
}

bool CDevices::LoadTable(CDeviceXml& xml, const char* section, const char* key, const char* value,
                         TextTable& table) {
  xml.ResetMainPos();
  if (!CheckTag(xml, section, false)) return false;
  xml.IntoElem();
  // One row with a missing attribute ends the loop and makes the whole load fail, unlike a faulty
  // codec or device entry, which is skipped.
  bool ok = true;
  // The MIME rows name the MIME type first, as the file writes them.
  const bool mimeFirst = std::strcmp(value, "mime") == 0;
  while (ok && xml.FindElem("Set")) {
    ok = mimeFirst ? CheckTag(xml, value, true) && CheckTag(xml, key, true)
                   : CheckTag(xml, key, true) && CheckTag(xml, value, true);
    // A repeated key takes the value of the later row.
    if (ok) table[xml.GetAttrib(key)] = xml.GetAttrib(value);
  }
  xml.OutOfElem();
  return ok;
}

namespace {

// Reads the codec entries of one kind under `Formats`; false on a duplicate id.
template <class Codec, class Load>
bool LoadCodecKind(CDeviceXml& xml, const char* kind, std::vector<std::unique_ptr<Codec>>& list,
                   std::map<std::string, Codec*>& table, Load load) {
  // A kind that is absent from the file is no error; its list simply stays as it was.
  xml.ResetMainPos();
  if (!xml.FindElem(kind)) return true;
  xml.IntoElem();
  bool ok = true;
  while (ok && xml.FindElem("Codec")) {
    const CDeviceXml::Position here = xml.Save();
    auto codec = std::make_unique<Codec>();
    const bool good = load(*codec);
    // The loader may return from deep inside the entry, so the cursor goes back to the entry
    // before the result is looked at.
    xml.Restore(here);
    if (!good) continue;
    // Ids must be unique within one kind only. If a video and an audio codec share an id,
    // LoadFormat finds the video codec first.
    if (table.count(codec->Id)) {
      LOG_VXMM(LOG_SEVERE, "Codec id not unique: %s", codec->Id.c_str());
      ok = false;
      break;
    }
    table[codec->Id] = codec.get();
    LOG_VXMM(LOG_INFO, "Loaded %s codec ok: %s", vxm::ToLowerAscii(kind).c_str(), codec->Id.c_str());
    list.push_back(std::move(codec));
  }
  xml.OutOfElem();
  return ok;
}

}  // namespace

bool CDevices::LoadCodecs(CDeviceXml& xml) {
  xml.ResetMainPos();
  if (!CheckTag(xml, "Formats", false)) return false;
  xml.IntoElem();
  // The chain stops at the first failure: a repeated video id means that audio and image codecs
  // are not read.
  const bool ok =
      LoadCodecKind(xml, "Video", VideoCodecs, VideoCodecsById, [&](auto& c) { return LoadCodecVideo(xml, c); }) &&
      LoadCodecKind(xml, "Audio", AudioCodecs, AudioCodecsById, [&](auto& c) { return LoadCodecAudio(xml, c); }) &&
      LoadCodecKind(xml, "Image", ImageCodecs, ImageCodecsById, [&](auto& c) { return LoadCodecImage(xml, c); });
  xml.OutOfElem();
  return ok;
}

// A device that fails to load is skipped, but a repeated id ends the load with false. Devices read
// before that point stay in the list, so callers have to go by the result and not by the list.
bool CDevices::LoadDeviceList(CDeviceXml& xml) {
  xml.ResetMainPos();
  if (!CheckTag(xml, "Devices", false)) return false;
  xml.IntoElem();
  bool ok = true;
  while (ok && xml.FindElem("Device")) {
    const CDeviceXml::Position here = xml.Save();
    auto device = std::make_unique<CDevice>();
    const bool good = LoadDevice(xml, *device);
    xml.Restore(here);
    if (!good) continue;
    if (DevicesById.count(device->Id)) {
      LOG_VXMM(LOG_SEVERE, "Device id not unique: %s", device->Id.c_str());
      ok = false;
      break;
    }
    DevicesById[device->Id] = device.get();
    LOG_VXMM(LOG_INFO, "Loaded device ok: %s: %s", device->Id.c_str(), device->Name.c_str());
    Devices.push_back(std::move(device));
  }
  xml.OutOfElem();
  return ok;
}

// An empty id means definition "0", and an unknown id falls back to it after a log entry. Null
// comes back only when definition "0" itself was not loaded, so callers must still test for it.
const CDevice* CDevices::GetDeviceDefinition(const std::string& id) const {
  const std::string key = id.empty() ? "0" : id;
  if (auto it = DevicesById.find(key); it != DevicesById.end()) return it->second;
  LOG_VXMM(LOG_SEVERE, "Device definition not found: %s", key.c_str());
  auto fallback = DevicesById.find("0");
  return fallback == DevicesById.end() ? nullptr : fallback->second;
}

// LoadFormat uses this when a format has no MIME type of its own; the generic binary type stands
// in for a container without a row.
std::string CDevices::GetMime(const std::string& container) {
  if (auto it = MimeTypes.find(container); it != MimeTypes.end()) return it->second;
  LOG_VXMM(LOG_SEVERE, "Mime type not found for container: %s", container.c_str());
  return "application/octet-stream";
}

// A container without a row gives an empty string and a log entry.
std::string CDevices::GetFileExtension(const std::string& container) {
  if (auto it = FileExtensions.find(container); it != FileExtensions.end()) return it->second;
  LOG_VXMM(LOG_SEVERE, "File extension not found for container: %s", container.c_str());
  return {};
}
