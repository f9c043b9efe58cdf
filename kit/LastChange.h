#pragma once
// The LastChange variable that AVTransport and RenderingControl services event
// in place of their own variables: an <Event> document with one <InstanceID
// val="N"> per instance whose children are the changed variables, each with
// its value in "val" (and a "channel" for volume and mute).
#include <string>

#include "kit/UpnpService.h"

class CLastChange {
public:
  // True for the service types whose LastChange is decoded.
  static bool AppliesTo(const std::string& service_type);
  // Appends the variables of instance 0 to `out` (at most 64); a "channel"
  // other than "Master" is skipped. False when `xml` is no such document.
  static bool Decode(const std::string& xml, CUpnpService::Variables& out);
};
