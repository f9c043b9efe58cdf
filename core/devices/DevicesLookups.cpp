// What a device definition allows, for the manager's conversion dialogs, and
// a client device's name. Definitions are found as everywhere else (an
// unknown id is logged and answered by definition "0"); format names compare
// exactly.
#include "core/db/DBConfig.h"
#include "core/devices/Devices.h"

namespace {

using FormatTable = CDevice::FormatTable;

// The format `name` of the definition's table `table`; null when either is missing.
const CDevicesFormat* FindFormat(const CDevices& devices, const std::string& definition, const std::string& name,
                                 FormatTable CDevice::*table) {
  // An unknown definition is searched for in "0", so null here means that not even "0" was loaded.
  const CDevice* device = devices.GetDeviceDefinition(definition);
  if (!device) return nullptr;
  const auto it = (device->*table).find(name);
  return it == (device->*table).end() ? nullptr : it->second;
}

}  // namespace

// The result points into the loaded definition and must not be kept longer than this object. An
// empty list means that the device has no formats of that kind; null means that there is no
// definition or that the kind is not 10, 11 or 12.
const CDevice::FormatList* CDevices::GetDeviceFormats(int kind, const std::string& definition) const {
  const CDevice* device = GetDeviceDefinition(definition);
  if (!device) return nullptr;
  switch (kind) {
    case 10: return &device->AudioFormats;
    case 11: return &device->VideoFormats;
    case 12: return &device->ImageFormats;
    default: return nullptr;
  }
}

const CDevices::VideoCodecList* CDevices::GetTranscodeVideoCodecs(const std::string& definition,
                                                                  const std::string& format) const {
  const CDevicesFormat* found = FindFormat(*this, definition, format, &CDevice::VideoFormatsById);
  // Null stands for an unknown format, which callers can tell apart from a known format with an
  // empty codec list.
  return found ? &found->VideoCodecs : nullptr;
}

const CDevices::AudioCodecList* CDevices::GetTranscodeVideoAudioCodecs(const std::string& definition,
                                                                       const std::string& format) const {
  // The audio codecs of a video format are wanted here, so the video table is searched;
  // GetTranscodeAudioCodecs searches the audio table instead.
  const CDevicesFormat* found = FindFormat(*this, definition, format, &CDevice::VideoFormatsById);
  return found ? &found->AudioCodecs : nullptr;
}

const CDevices::AudioCodecList* CDevices::GetTranscodeAudioCodecs(const std::string& definition,
                                                                  const std::string& format) const {
  const CDevicesFormat* found = FindFormat(*this, definition, format, &CDevice::AudioFormatsById);
  return found ? &found->AudioCodecs : nullptr;
}

const CDevices::ImageCodecList* CDevices::GetTranscodeImageCodecs(const std::string& definition,
                                                                  const std::string& format) const {
  const CDevicesFormat* found = FindFormat(*this, definition, format, &CDevice::ImageFormatsById);
  return found ? &found->ImageCodecs : nullptr;
}

// Takes the name from the settings database and not from the definitions. A database that is
// missing or closed and a device that is not found all give an empty name.
std::string CDevices::GetDeviceFriendlyName(int64_t id, bool server) {
  CDBConfig* config = CDBConfig::GetDB(server, false);
  if (!config || !config->IsOpen()) return std::string();
  // Stays null unless GetDevice fills it, so its state after the call tells whether there is a
  // device to read the name from.
  std::unique_ptr<CDBDevice> device;
  config->GetDevice(id, device);
  return device ? device->DeviceFriendlyName : std::string();
}
