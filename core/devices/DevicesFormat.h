#pragma once
// One format of a device definition: a container, the codec entries allowed
// in it (copies owned by the format) and how it is announced.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/devices/DevicesCodec.h"

class CDevicesFormat {
public:
  static constexpr size_t kMaxProfiles = 5;

  std::string Id;
  std::string Format;  // container name
  std::string Mime;
  std::array<std::string, kMaxProfiles> DlnaProfiles;  // one per device system
  bool Encode = false;   // a conversion target
  bool Default = false;  // preferred target of its kind
  std::string Special;   // "thumbnail" marks the thumbnail format
  std::string Transcoder;  // empty: the default transcoder
  int Flags = 0;
  std::string Tag;
  std::string DlnaFlags;  // DLNA.ORG_FLAGS written instead of the computed one
  std::string Exclude;
  bool DynSize = false;
  std::vector<std::unique_ptr<CDevicesCodecVideo>> VideoCodecs;
  std::vector<std::unique_ptr<CDevicesCodecAudio>> AudioCodecs;
  std::vector<std::unique_ptr<CDevicesCodecImage>> ImageCodecs;
};
