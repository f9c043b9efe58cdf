#pragma once
// Reads a device description document into a CUpnpDevice: UUID, type, base
// URL, identity texts, icons, services (with absolute URLs) and embedded devices.
#include <memory>
#include <string>

#include "kit/UpnpDevice.h"

class CDeviceDescriptionParser {
public:
  static constexpr size_t kMaxSize = 512 * 1024;

  // `location`: the URL the document came from (the base when it names no
  // URLBase, or one on another host).
  // Returns KIT_SUCCESS, or KIT_ERROR_INVALID_SYNTAX when the document is not a
  // device description (no root device, no UDN).
  static int Parse(const std::string& xml, const std::string& location, std::unique_ptr<CUpnpDevice>& out);

private:
  static int ReadDevice(const pugi::xml_node& node, const std::string& base, CUpnpDevice& device, int depth);
};
