#pragma once
// One row of the configuration database's Devices table: a known client
// device. Fields follow the table's column order; a new record holds the values
// of a new row. Dates are OLE automation dates of which only the local hour and
// minute are used. Lookups hand out new records that the caller owns.
#include <cstdint>
#include <string>

class CDevice;

class CDBDevice {
public:
  int64_t ID = 0;
  std::string IPAddress;
  std::string MACAddress;
  std::string DeviceUUID;
  std::string DeviceManufacturer;
  std::string DeviceModel;
  std::string DeviceFriendlyName;
  std::string DeviceDefinition = "0";  // "0": bound to no device definition
  int64_t ThumbnailID = 0;
  bool DeviceAccess = true;
  std::string DeviceAccessIP;
  int DeviceRegion = 0;
  int DeviceRating = 0;
  bool DeviceTranscoding = true;
  std::string TranscodingLanguage;
  int TranscodingAspectRatio = 0;
  bool TranscodingUpscale = false;
  bool DisableManufacturerExtensions = false;
  int MaximumBitrate = 0;
  int AltRating = -1;
  double AltRatingStart = 0.0;
  double AltRatingEnd = 0.0;
  bool AltRatingEnabled = false;
  int ActionsMask = 0;
  std::string SubtitlesLanguage;
  bool SubtitlesBurn = false;
  std::string SubtitlesFont = "Arial";
  int SubtitlesSize = 12;
  int SubtitlesColor = 0xFFFFFF;
  int SubtitlesEncoding = 0;
  int ImagePlaybackInterval = 8000;
  bool StaticDevice = true;
  int MaximumWidth = 0;
  int MaximumHeight = 0;
  int SubtitlesScale = 100;
  bool AutoTranscode = false;
  double BlockStart = 0.0;
  double BlockEnd = 0.0;
  bool BlockEnabled = false;
  int Advanced = 0;
  // The device definition the record is bound to; filled by the device
  // profiles, never stored, not owned.
  const CDevice* Definition = nullptr;
};
