#include "kit/DeviceDescriptionParser.h"

#include "common/StringUtils.h"
#include "kit/EventSubscription.h"
#include "kit/Result.h"
#include "kit/XmlReader.h"

namespace {

constexpr int kMaxEmbedded = 4;
constexpr size_t kMaxItems = 64;

std::string Text(const pugi::xml_node& node, const char* name) { return CXmlReader::ChildText(node, name); }

std::string HostOf(const std::string& url) {
  std::string host, path;
  int port = 0;
  return CEventSubscription::ParseHttpUrl(url, host, port, path) ? host : "";
}

}  // namespace

int CDeviceDescriptionParser::Parse(const std::string& xml, const std::string& location,
                                    std::unique_ptr<CUpnpDevice>& out) {
  out.reset();
  pugi::xml_document doc;
  if (int result = CXmlReader::Parse(xml, doc, kMaxSize, 24); result != KIT_SUCCESS)
    return result;
  pugi::xml_node root = doc.document_element();
  if (CXmlReader::LocalName(root) != "root")
    return KIT_ERROR_INVALID_SYNTAX;
  // A base on another host than the document's own is not followed.
  std::string base = Text(root, "URLBase");
  if (base.empty() || !vxm::StartsWithNoCase(base, "http://") || HostOf(base) != HostOf(location))
    base = location;
  auto device = std::make_unique<CUpnpDevice>();
  device->description_url = location;
  if (int result = ReadDevice(CXmlReader::Child(root, "device"), base, *device, 0); result != KIT_SUCCESS)
    return result;
  out = std::move(device);
  return KIT_SUCCESS;
}

int CDeviceDescriptionParser::ReadDevice(const pugi::xml_node& node, const std::string& base,
                                         CUpnpDevice& device, int depth) {
  if (!node)
    return KIT_ERROR_INVALID_SYNTAX;
  std::string udn = Text(node, "UDN");
  if (vxm::StartsWithNoCase(udn, "uuid:"))
    udn = udn.substr(5);
  if (udn.empty())
    return KIT_ERROR_INVALID_SYNTAX;
  device.uuid = udn;
  device.url_base = base;
  device.device_type = Text(node, "deviceType");
  device.friendly_name = Text(node, "friendlyName");
  device.manufacturer = Text(node, "manufacturer");
  device.manufacturer_url = Text(node, "manufacturerURL");
  device.model_description = Text(node, "modelDescription");
  device.model_name = Text(node, "modelName");
  device.model_number = Text(node, "modelNumber");
  device.model_url = Text(node, "modelURL");
  device.serial_number = Text(node, "serialNumber");
  device.presentation_url = Text(node, "presentationURL");
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (CXmlReader::LocalName(child) == "X_DLNADOC" && device.dlna_docs.size() < kMaxItems)
      device.dlna_docs.push_back(vxm::Trim(child.text().get()));
    else if (CXmlReader::LocalName(child) == "X_DLNACAP")
      device.dlna_caps = vxm::Trim(child.text().get());
  }
  size_t count = 0;
  for (pugi::xml_node icon : CXmlReader::Child(node, "iconList").children()) {
    if (CXmlReader::LocalName(icon) != "icon" || ++count > kMaxItems)
      continue;
    CUpnpIcon entry;
    entry.mime_type = Text(icon, "mimetype");
    vxm::ParseInt(Text(icon, "width"), entry.width);
    vxm::ParseInt(Text(icon, "height"), entry.height);
    vxm::ParseInt(Text(icon, "depth"), entry.depth);
    entry.url = Text(icon, "url");
    device.AddIcon(std::move(entry));
  }
  count = 0;
  for (pugi::xml_node service : CXmlReader::Child(node, "serviceList").children()) {
    if (CXmlReader::LocalName(service) != "service" || ++count > kMaxItems)
      continue;
    auto entry = std::make_unique<CUpnpService>(Text(service, "serviceType"), Text(service, "serviceId"), "");
    entry->SetUrls(device.AbsoluteUrl(Text(service, "SCPDURL")), device.AbsoluteUrl(Text(service, "controlURL")),
                   device.AbsoluteUrl(Text(service, "eventSubURL")));
    device.AddService(std::move(entry));
  }
  if (depth >= kMaxEmbedded)
    return KIT_SUCCESS;
  count = 0;
  for (pugi::xml_node child : CXmlReader::Child(node, "deviceList").children()) {
    if (CXmlReader::LocalName(child) != "device" || ++count > kMaxItems)
      continue;
    auto embedded = std::make_unique<CUpnpDevice>();
    embedded->description_url = device.description_url;
    if (ReadDevice(child, base, *embedded, depth + 1) == KIT_SUCCESS)
      device.AddEmbeddedDevice(std::move(embedded));
  }
  return KIT_SUCCESS;
}
