#pragma once
// The SSDP messages of one hosted root device: its NOTIFY set (alive or
// byebye) and its answers to an M-SEARCH target.
#include <string>
#include <vector>

#include "kit/SsdpMessage.h"

struct CSsdpDeviceInfo {
  std::string uuid;                        // without "uuid:"
  std::string device_type;                 // "urn:schemas-upnp-org:device:MediaServer:1"
  std::vector<std::string> service_types;  // duplicates are announced once
  std::string server;                      // SERVER header
  int max_age = 1800;                      // seconds, CACHE-CONTROL
};

class CSsdpAnnouncer {
public:
  static constexpr const char* kGroup = "239.255.255.250";
  static constexpr int kPort = 1900;

  explicit CSsdpAnnouncer(CSsdpDeviceInfo info) : m_info(std::move(info)) {}
  const CSsdpDeviceInfo& Info() const { return m_info; }

  // NOTIFY ssdp:alive (with `location`) or ssdp:byebye for the root device, the
  // UUID, the device type and each service type.
  std::vector<CSsdpMessage> Notifications(bool alive, const std::string& location) const;
  // The 200 answers to an M-SEARCH for `search_target` (none when it does not match).
  std::vector<CSsdpMessage> SearchAnswers(const std::string& search_target,
                                          const std::string& location) const;
  // The (NT, USN) pairs of this device.
  std::vector<std::pair<std::string, std::string>> Targets() const;

private:
  CSsdpDeviceInfo m_info;
};
