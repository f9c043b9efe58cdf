#include "kit/UpnpDevice.h"

#include <cstdlib>

#include "common/StringUtils.h"
#include "kit/UpnpType.h"
#include "kit/XmlText.h"

CUpnpService* CUpnpDevice::AddService(std::unique_ptr<CUpnpService> service) {
  service->SetDevice(this);
  m_services.push_back(std::move(service));
  return m_services.back().get();
}

CUpnpService* CUpnpDevice::FindServiceById(const std::string& id) const {
  for (const auto& service : m_services) {
    if (vxm::EqualsNoCase(service->Id(), id))
      return service.get();
  }
  return nullptr;
}

CUpnpService* CUpnpDevice::FindServiceByType(const std::string& type) const {
  const bool any = type.size() >= 2 && type.compare(type.size() - 2, 2, ":*") == 0;
  const std::string wanted = any ? type.substr(0, type.size() - 2) + ":1" : type;
  for (const auto& service : m_services) {
    if (CUpnpType::Accepts(service->Type(), wanted))
      return service.get();
  }
  return nullptr;
}

CUpnpService* CUpnpDevice::FindServiceByUrl(const std::string& path, bool control, bool event,
                                            bool scpd) const {
  for (const auto& service : m_services) {
    if ((control && service->ControlUrl() == path) || (event && service->EventUrl() == path) ||
        (scpd && service->ScpdUrl() == path))
      return service.get();
  }
  return nullptr;
}

std::string CUpnpDevice::GetIconUrl(const std::string& mime_type, int size, int depth) const {
  const CUpnpIcon* best = nullptr;
  for (const auto& icon : m_icons) {
    if (!mime_type.empty() && !vxm::EqualsNoCase(icon.mime_type, mime_type))
      continue;
    if (depth > 0 && icon.depth != depth)
      continue;
    if (!best) {
      best = &icon;
      continue;
    }
    // Closest to the wished size; without a wish, the largest.
    const int want = size > 0 ? size : 1 << 20;
    if (std::abs(icon.width - want) < std::abs(best->width - want))
      best = &icon;
  }
  return best ? AbsoluteUrl(best->url) : "";
}

CUpnpDevice* CUpnpDevice::AddEmbeddedDevice(std::unique_ptr<CUpnpDevice> device) {
  m_embedded.push_back(std::move(device));
  return m_embedded.back().get();
}

std::string CUpnpDevice::AbsoluteUrl(const std::string& url) const {
  if (url.empty() || vxm::StartsWithNoCase(url, "http://") || vxm::StartsWithNoCase(url, "https://"))
    return url;
  // Scheme and authority of the base.
  size_t scheme = url_base.find("://");
  size_t path_start = scheme == std::string::npos ? std::string::npos : url_base.find('/', scheme + 3);
  std::string root = path_start == std::string::npos ? url_base : url_base.substr(0, path_start);
  if (url[0] == '/')
    return root + url;
  std::string folder = path_start == std::string::npos ? root + "/" : url_base.substr(0, url_base.rfind('/') + 1);
  return folder + url;
}

void CUpnpDevice::WriteIconList(pugi::xml_node device) const {
  if (m_icons.empty())
    return;
  pugi::xml_node list = device.append_child("iconList");
  for (const auto& icon : m_icons) {
    pugi::xml_node node = list.append_child("icon");
    CXmlText::AddChild(node, "mimetype", icon.mime_type);
    node.append_child("width").text().set(icon.width);
    node.append_child("height").text().set(icon.height);
    node.append_child("depth").text().set(icon.depth);
    CXmlText::AddChild(node, "url", icon.url);
  }
}
