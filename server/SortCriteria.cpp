/*
 * Turns a client's sort text into a list of keys. Parse cuts the text at commas, and each piece
 * must be a sign followed by a name that passes IsPropertyName; FindProperty then maps the name to
 * the table's spelling. A well-formed name outside the table is skipped, but one malformed piece
 * rejects the whole text and leaves no keys.
 */
#include "server/SortCriteria.h"

#include <algorithm>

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

// Ignores case and returns the table's own literal, so "DC:Title" yields "dc:title"; null when the
// table has no such name.
const char* FindProperty(std::string_view name) {
  for (const char* property : kSortProperties) {
    if (vxm::EqualsNoCase(property, name))
      return property;
  }
  return nullptr;
}

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '@'; }

bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

// A property name as clients write them: "dc:title", "res@size", "@id".
bool IsPropertyName(std::string_view name) {
  // A ':' or '@' at the end would leave nothing after the separator, as in "res@".
  if (name.empty() || !IsNameStart(name.front()) || name.back() == ':' || name.back() == '@')
    return false;
  for (char c : name) {
    if (!IsNameChar(c))
      return false;
  }
  return true;
}

}  // namespace

bool CSortCriteria::Parse(std::string_view text, std::vector<SKey>& keys) {
  keys.clear();
  const std::string whole = vxm::Trim(text);
  if (whole.empty() || whole == "*")
    return true;
  size_t start = 0;
  // The <= lets a trailing comma yield one more, empty piece: in "+@id," start reaches 5, the size
  // of the text, and the empty token is refused.
  while (start <= whole.size()) {
    const size_t comma = std::min(whole.find(',', start), whole.size());
    const std::string token = vxm::Trim(std::string_view(whole).substr(start, comma - start));
    if (token.size() < 2 || (token[0] != '+' && token[0] != '-') || !IsPropertyName(std::string_view(token).substr(1))) {
      keys.clear();
      return false;
    }
    if (const char* property = FindProperty(std::string_view(token).substr(1)))
      keys.push_back({property, token[0] == '+'});
    start = comma + 1;
  }
  return true;
}
