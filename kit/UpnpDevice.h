#pragma once
// A UPnP device's data: identity, icons and services. The device host fills it
// for a device it publishes; the control point fills it from a description.
#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

#include "kit/UpnpService.h"

struct CUpnpIcon {
  std::string mime_type;
  int width = 0, height = 0, depth = 0;
  std::string url;   // path (hosted) or as the description gives it
  std::string data;  // hosted icons: the bytes served at `url`
};

class CUpnpDevice {
public:
  CUpnpDevice() = default;
  virtual ~CUpnpDevice() = default;
  CUpnpDevice(const CUpnpDevice&) = delete;
  CUpnpDevice& operator=(const CUpnpDevice&) = delete;

  std::string device_type;
  std::string uuid;  // without "uuid:"
  std::string friendly_name;
  std::string manufacturer, manufacturer_url;
  std::string model_description, model_name, model_number, model_url;
  std::string serial_number, presentation_url;
  std::vector<std::string> dlna_docs;  // X_DLNADOC values
  std::string dlna_caps;               // X_DLNACAP value

  // Control point: where the description came from, the base of relative URLs,
  // and the local interface address on which the device was found.
  std::string description_url;
  std::string url_base;
  std::string local_address;

  // Takes ownership; gives the service its back link. Returns the service.
  CUpnpService* AddService(std::unique_ptr<CUpnpService> service);
  const std::vector<std::unique_ptr<CUpnpService>>& Services() const { return m_services; }
  CUpnpService* FindServiceById(const std::string& id) const;
  // `type` may end in ":*" for any version; otherwise versions at or above the
  // asked one match ("...:ContentDirectory:1" finds a ":2" service). Case counts.
  CUpnpService* FindServiceByType(const std::string& type) const;
  CUpnpService* FindServiceByUrl(const std::string& path, bool control, bool event, bool scpd) const;

  void AddIcon(CUpnpIcon icon) { m_icons.push_back(std::move(icon)); }
  const std::vector<CUpnpIcon>& Icons() const { return m_icons; }
  // The best icon URL for the wish ("" / 0 for any); absolute for a discovered device.
  std::string GetIconUrl(const std::string& mime_type = "", int size = 0, int depth = 0) const;

  CUpnpDevice* AddEmbeddedDevice(std::unique_ptr<CUpnpDevice> device);
  const std::vector<std::unique_ptr<CUpnpDevice>>& EmbeddedDevices() const { return m_embedded; }

  // Resolves a URL of the description against url_base ("" stays "").
  std::string AbsoluteUrl(const std::string& url) const;
  // Appends <iconList> (when there are icons) below `device`.
  void WriteIconList(pugi::xml_node device) const;

private:
  std::vector<std::unique_ptr<CUpnpService>> m_services;
  std::vector<CUpnpIcon> m_icons;
  std::vector<std::unique_ptr<CUpnpDevice>> m_embedded;
};
