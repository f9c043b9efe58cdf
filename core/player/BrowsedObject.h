#pragma once
// One object of a ContentDirectory Browse answer, read from its DIDL-Lite
// text: identity, the fields the player logs and its resources.
#include <string>
#include <vector>

#include "kit/MediaObject.h"

struct CBrowsedObject {
  std::string id, parentId, title, upnpClass, creator, date;
  std::vector<CMediaAlbumArt> albumArts;
  std::vector<CMediaResource> resources;
  std::string didl;  // the DIDL-Lite text the object came in

  // The item or container with `id` in `didl`; false when the text does not
  // parse or holds no such object.
  static bool FromDidl(const std::string& didl, const std::string& id, CBrowsedObject& object);
  // Seconds of a "H+:MM:SS[.F+]" duration; -1 for anything else.
  static long long ParseDuration(const std::string& text);
};
