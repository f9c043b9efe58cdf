#include "core/player/BrowsedObject.h"

#include <pugixml.hpp>

#include <cstdlib>

#include "common/StringUtils.h"

namespace {

long long Number(const pugi::xml_node& node, const char* name) {
  long long value = -1;
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute || !vxm::ParseInt64(vxm::Trim(attribute.value()), value))
    return -1;
  return value;
}

CMediaResource ReadResource(const pugi::xml_node& res) {
  CMediaResource resource;
  resource.uri = vxm::Trim(res.child_value());
  resource.protocolInfo = res.attribute("protocolInfo").value();
  resource.duration = CBrowsedObject::ParseDuration(res.attribute("duration").value());
  resource.size = Number(res, "size");
  resource.protection = res.attribute("protection").value();
  resource.bitrate = Number(res, "bitrate");
  resource.bitsPerSample = static_cast<int>(Number(res, "bitsPerSample"));
  resource.sampleFrequency = static_cast<int>(Number(res, "sampleFrequency"));
  resource.nrAudioChannels = static_cast<int>(Number(res, "nrAudioChannels"));
  resource.resolution = res.attribute("resolution").value();
  resource.colorDepth = static_cast<int>(Number(res, "colorDepth"));
  return resource;
}

}  // namespace

long long CBrowsedObject::ParseDuration(const std::string& text) {
  const std::vector<std::string> parts = vxm::Split(vxm::Trim(text), ':');
  if (parts.size() != 3)
    return -1;
  long long hours = 0, minutes = 0, seconds = 0;
  const std::string whole = parts[2].substr(0, parts[2].find('.'));
  if (!vxm::ParseInt64(parts[0], hours) || !vxm::ParseInt64(parts[1], minutes) || !vxm::ParseInt64(whole, seconds) ||
      hours < 0 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
    return -1;
  return hours * 3600 + minutes * 60 + seconds;
}

bool CBrowsedObject::FromDidl(const std::string& didl, const std::string& id, CBrowsedObject& object) {
  pugi::xml_document doc;
  if (!doc.load_buffer(didl.data(), didl.size()))
    return false;
  for (pugi::xml_node node : doc.child("DIDL-Lite").children()) {
    const std::string name = node.name();
    if ((name != "item" && name != "container") || id != node.attribute("id").value())
      continue;
    object = CBrowsedObject();
    object.id = id;
    object.parentId = node.attribute("parentID").value();
    object.title = node.child_value("dc:title");
    object.upnpClass = node.child_value("upnp:class");
    object.creator = node.child_value("dc:creator");
    object.date = node.child_value("dc:date");
    for (pugi::xml_node art : node.children("upnp:albumArtURI"))
      object.albumArts.push_back({vxm::Trim(art.child_value()), art.attribute("dlna:profileID").value()});
    for (pugi::xml_node res : node.children("res"))
      object.resources.push_back(ReadResource(res));
    object.didl = didl;
    return true;
  }
  return false;
}
