#include "server/SortCriteria.h"

#include "common/StringUtils.h"

namespace {

// Properties a client may sort by: the sort capabilities and the other
// properties of our objects that clients are known to ask for.
constexpr const char* kSortProperties[] = {
    "dc:title", "upnp:genre", "upnp:album", "dc:creator", "res@size", "res@duration", "res@bitrate",
    "dc:publisher", "dc:language", "upnp:originalTrackNumber", "dc:date", "upnp:producer", "upnp:rating",
    "upnp:actor", "upnp:director", "upnp:toc", "dc:description", "microsoft:year",
    "microsoft:userRatingInStars", "microsoft:userEffectiveRatingInStars", "microsoft:userRating",
    "microsoft:userEffectiveRating", "microsoft:serviceProvider", "microsoft:artistAlbumArtist",
    "microsoft:artistPerformer", "microsoft:artistConductor", "microsoft:authorComposer",
    "microsoft:authorOriginalLyricist", "microsoft:authorWriter", "microsoft:sourceUrl", "upnp:userAnnotation",
    "upnp:channelName", "upnp:longDescription", "upnp:programTitle", "upnp:class", "upnp:artist",
    "upnp:author", "upnp:episodeNumber", "upnp:seriesTitle", "@id", "@refID", "upnp:playbackCount",
};

const char* FindProperty(std::string_view name) {
  for (const char* property : kSortProperties) {
    if (vxm::EqualsNoCase(property, name))
      return property;
  }
  return nullptr;
}

}  // namespace

bool CSortCriteria::Parse(std::string_view text, std::vector<SKey>& keys) {
  keys.clear();
  if (vxm::Trim(text).empty())
    return true;
  for (const std::string& raw : vxm::Split(text, ',')) {
    const std::string token = vxm::Trim(raw);
    if (token.size() < 2 || (token[0] != '+' && token[0] != '-'))
      return false;
    const char* property = FindProperty(std::string_view(token).substr(1));
    if (!property)
      return false;
    keys.push_back({property, token[0] == '+'});
  }
  return true;
}
