#include "kit/LastChange.h"

#include "kit/Result.h"
#include "kit/XmlReader.h"

namespace {
constexpr size_t kMaxVariables = 64;
constexpr size_t kMaxSize = 256 * 1024;
}  // namespace

bool CLastChange::AppliesTo(const std::string& service_type) {
  return service_type.find(":service:AVTransport:") != std::string::npos ||
         service_type.find(":service:RenderingControl:") != std::string::npos;
}

bool CLastChange::Decode(const std::string& xml, CUpnpService::Variables& out) {
  pugi::xml_document doc;
  if (CXmlReader::Parse(xml, doc, kMaxSize, 8) != KIT_SUCCESS) return false;
  const pugi::xml_node event = doc.document_element();
  if (CXmlReader::LocalName(event) != "Event") return false;
  size_t added = 0;
  for (pugi::xml_node instance : event.children()) {
    if (CXmlReader::LocalName(instance) != "InstanceID" || std::string(instance.attribute("val").value()) != "0")
      continue;
    for (pugi::xml_node variable : instance.children()) {
      if (variable.type() != pugi::node_element || added >= kMaxVariables) continue;
      const pugi::xml_attribute channel = variable.attribute("channel");
      if (channel && std::string(channel.value()) != "Master") continue;
      out.emplace_back(std::string(CXmlReader::LocalName(variable)), variable.attribute("val").value());
      ++added;
    }
  }
  return true;
}
