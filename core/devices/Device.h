#pragma once
// One device definition of the device-definition file: how a kind of client
// is recognised, what it plays, what it is sent and how it is answered.
// Built by CDevices when the file is read, read-only afterwards.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/devices/DevicesFormat.h"
#include "core/devices/DevicesTranscodingPreference.h"
#include "core/devices/IdentityPattern.h"

class CDevice {
public:
  static constexpr size_t kMaxSystems = 5;
  using FormatList = std::vector<std::unique_ptr<CDevicesFormat>>;
  using FormatTable = std::map<std::string, CDevicesFormat*>;

  std::string Id;
  std::string Name;  // manufacturer, a blank and the model
  std::string Manufacturer;
  std::string Model;
  std::string Details;
  std::array<int, kMaxSystems> Systems{};  // 0 none, 1 PAL, 2 NTSC, 3 JAPAN, 4 KOREA
  bool Encode = true;
  bool SeekBytes = true;
  bool SeekTime = false;
  bool DlnaPi = true;
  int SizeTrickVideo = 1;
  int SizeTrickAudio = 1;
  int SizeTrickImage = 1;
  bool CanRotateImages = true;
  bool MultipleStreams = true;
  std::string ClassVideo = "object.item.videoItem";
  std::string ClassAudio = "object.item.audioItem.musicTrack";
  std::string ClassImage = "object.item.imageItem.photo";
  int Type = 0;             // 1 sony, 2 lg, 3 samsung, 4 microsoft, 5 revo, 6 reciva, 7 pcha, 8 pchc, 9 sharp, 10 vizio
  int DescriptionType = 0;  // 1 xbox360, 2 dlink, 3 samsung, 4 samsungnodcm, 5 ps3
  int FileExt = 0;
  std::string IdentityUserAgent;
  std::string IdentityXavClient;
  std::string IdentityModel;
  std::string IdentityName;
  std::string IdentityVxm;  // "Server" header sent to this kind of client
  bool Xms = true;
  bool NoSoapLimit = false;
  bool DlnaCi = true;
  int WaitBytes = 192000;
  int WaitSeconds = 7;
  bool DlnaFlags = true;
  std::vector<std::unique_ptr<CDevicesTranscodingPreference>> TranscodingPreferences;
  bool DlnaSeekOnly = false;
  int ExternalSubtitles = 0;  // 1 SRT, 2 SMI, 4 SUB, 0x40 ASS, 0x100 MDVD, 0x200 IDX; 0x10000 disabled
  bool EmbeddedSubtitles = false;
  int StatusSeconds = 5;
  bool FolderThumbs = true;
  bool ExtTs = true;
  bool Forced = true;
  int64_t MaxSizeVideo = 0;
  int64_t MaxSizeAudio = 0;
  int64_t MaxSizeImage = 0;
  bool ForceDlna = false;
  bool ExtTags = false;
  FormatList VideoFormats;
  FormatList AudioFormats;
  FormatList ImageFormats;
  FormatTable VideoFormatsById;
  FormatTable AudioFormatsById;
  FormatTable ImageFormatsById;
  CDevicesFormat* ThumbnailFormat = nullptr;
  CDevicesFormat* DefaultVideoFormat = nullptr;
  CDevicesFormat* DefaultAudioFormat = nullptr;
  CDevicesFormat* DefaultImageFormat = nullptr;

  // The identity patterns above, compiled when the file is read.
  CIdentityPattern UserAgentPattern;
  CIdentityPattern XavClientPattern;
  CIdentityPattern ModelPattern;
  CIdentityPattern NamePattern;
};
