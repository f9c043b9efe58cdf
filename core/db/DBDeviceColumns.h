#pragma once
// The Devices table's columns in file order, each tied to its CDBDevice field:
// one table serves the row reader, the insert and the update.
#include <cstdint>
#include <iterator>
#include <string>
#include <variant>

#include "core/db/DBDevice.h"

class CDBStatement;

using CDeviceField = std::variant<std::string CDBDevice::*, int64_t CDBDevice::*, int CDBDevice::*,
                                  bool CDBDevice::*, double CDBDevice::*>;

struct CDeviceColumn {
  const char* name;
  CDeviceField field;
};

class CDBDeviceColumns {
public:
  static constexpr CDeviceColumn kColumns[] = {
      {"ID", &CDBDevice::ID},
      {"IPAddress", &CDBDevice::IPAddress},
      {"MACAddress", &CDBDevice::MACAddress},
      {"DeviceUUID", &CDBDevice::DeviceUUID},
      {"DeviceManufacturer", &CDBDevice::DeviceManufacturer},
      {"DeviceModel", &CDBDevice::DeviceModel},
      {"DeviceFriendlyName", &CDBDevice::DeviceFriendlyName},
      {"DeviceDefinition", &CDBDevice::DeviceDefinition},
      {"ThumbnailID", &CDBDevice::ThumbnailID},
      {"DeviceAccess", &CDBDevice::DeviceAccess},
      {"DeviceAccessIP", &CDBDevice::DeviceAccessIP},
      {"DeviceRegion", &CDBDevice::DeviceRegion},
      {"DeviceRating", &CDBDevice::DeviceRating},
      {"DeviceTranscoding", &CDBDevice::DeviceTranscoding},
      {"TranscodingLanguage", &CDBDevice::TranscodingLanguage},
      {"TranscodingAspectRatio", &CDBDevice::TranscodingAspectRatio},
      {"TranscodingUpscale", &CDBDevice::TranscodingUpscale},
      {"DisableManufacturerExtensions", &CDBDevice::DisableManufacturerExtensions},
      {"MaximumBitrate", &CDBDevice::MaximumBitrate},
      {"AltRatingEnabled", &CDBDevice::AltRatingEnabled},
      {"AltRating", &CDBDevice::AltRating},
      {"AltRatingStart", &CDBDevice::AltRatingStart},
      {"AltRatingEnd", &CDBDevice::AltRatingEnd},
      {"ActionsMask", &CDBDevice::ActionsMask},
      {"SubtitlesLanguage", &CDBDevice::SubtitlesLanguage},
      {"SubtitlesBurn", &CDBDevice::SubtitlesBurn},
      {"SubtitlesFont", &CDBDevice::SubtitlesFont},
      {"SubtitlesSize", &CDBDevice::SubtitlesSize},
      {"SubtitlesColor", &CDBDevice::SubtitlesColor},
      {"SubtitlesEncoding", &CDBDevice::SubtitlesEncoding},
      {"ImagePlaybackInterval", &CDBDevice::ImagePlaybackInterval},
      {"StaticDevice", &CDBDevice::StaticDevice},
      {"MaximumWidth", &CDBDevice::MaximumWidth},
      {"MaximumHeight", &CDBDevice::MaximumHeight},
      {"SubtitlesScale", &CDBDevice::SubtitlesScale},
      {"AutoTranscode", &CDBDevice::AutoTranscode},
      {"BlockEnabled", &CDBDevice::BlockEnabled},
      {"BlockStart", &CDBDevice::BlockStart},
      {"BlockEnd", &CDBDevice::BlockEnd},
      {"Advanced", &CDBDevice::Advanced},
  };
  static constexpr int kCount = static_cast<int>(std::size(kColumns));

  // Reads result column `column` into the field of `device`.
  static void Read(const CDBStatement& st, int column, const CDeviceField& field, CDBDevice& device);
  // Binds the field of `device` as parameter `index`.
  static void Bind(CDBStatement& st, int index, const CDeviceField& field, const CDBDevice& device);
};
