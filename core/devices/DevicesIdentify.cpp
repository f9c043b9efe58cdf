// Recognising a client by its headers, and a renderer by its model and name.
#include "core/devices/Devices.h"
#include "kit/LogManager.h"

namespace {

// A pattern matches a value when both are there and the pattern is found in it.
bool Matches(const CIdentityPattern& pattern, const std::string& value) {
  return !value.empty() && !pattern.IsEmpty() && pattern.Test(value);
}

}  // namespace

std::string CDevices::GetDeviceUAXAVServer(const std::string& userAgent, const std::string& xavClient,
                                           const std::string& /*server: logged by the caller, never matched*/) const {
  for (const auto& device : Devices) {
    const bool ua = Matches(device->UserAgentPattern, userAgent);
    const bool xav = Matches(device->XavClientPattern, xavClient);
    const bool match = (ua && xav) || (ua && device->XavClientPattern.IsEmpty() && xavClient.empty()) ||
                       (xav && device->UserAgentPattern.IsEmpty());
    if (match) return device->Id;
  }
  return "0";
}

std::string CDevices::GetDeviceModelName(const std::string& model, const std::string& name) const {
  LOG_VXMM(LOG_INFO, "Model: %s, Name: %s", model.c_str(), name.c_str());
  for (const auto& device : Devices)
    if (Matches(device->ModelPattern, model) || Matches(device->NamePattern, name)) return device->Id;
  return "0";
}
