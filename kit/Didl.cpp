#include "kit/Didl.h"

#include <cinttypes>
#include <cstdio>

#include "common/StringUtils.h"
#include "kit/XmlText.h"

namespace {

struct SFilterName {
  const char* name;
  uint32_t flags;
};

// Tried in this order; the first name that begins with the token wins.
constexpr SFilterName kFilterNames[] = {
    {"dc:title", CDidl::kTitle},
    {"@refID", CDidl::kRefId},
    {"dc:creator", CDidl::kCreator},
    {"upnp:artist", CDidl::kArtist},
    {"upnp:actor", CDidl::kActor},
    {"upnp:author", CDidl::kAuthor},
    {"dc:date", CDidl::kDate},
    {"upnp:album", CDidl::kAlbum},
    {"upnp:genre", CDidl::kGenre},
    {"upnp:albumArtURI", CDidl::kAlbumArt},
    {"upnp:albumArtURI@dlna:profileID", CDidl::kAlbumArt},
    {"dc:description", CDidl::kDescription},
    {"upnp:originalTrackNumber", CDidl::kTrackNumber},
    {"@searchable", CDidl::kSearchable},
    {"upnp:searchClass", CDidl::kSearchClass},
    {"container@searchable", CDidl::kSearchable},
    {"@childcount", CDidl::kChildCount},
    {"container@childCount", CDidl::kChildCount},
    {"upnp:programTitle", CDidl::kProgramTitle},
    {"upnp:seriesTitle", CDidl::kSeriesTitle},
    {"upnp:episodeNumber", CDidl::kEpisodeNumber},
    {"res", CDidl::kRes},
    {"res@duration", CDidl::kRes | CDidl::kResDuration},
    {"@duration", CDidl::kRes | CDidl::kResDuration},
    {"res@size", CDidl::kRes | CDidl::kResSize},
    {"@size", CDidl::kRes | CDidl::kResSize},
    {"res@protection", CDidl::kRes | CDidl::kResProtection},
    {"@protection", CDidl::kRes | CDidl::kResProtection},
    {"res@resolution", CDidl::kRes | CDidl::kResResolution},
    {"@resolution", CDidl::kRes | CDidl::kResResolution},
    {"res@bitrate", CDidl::kRes | CDidl::kResBitrate},
    {"@bitrate", CDidl::kRes | CDidl::kResBitrate},
    {"res@bitsPerSample", CDidl::kRes | CDidl::kResBitsPerSample},
    {"@bitsPerSample", CDidl::kRes | CDidl::kResBitsPerSample},
    {"res@nrAudioChannels", CDidl::kRes | CDidl::kResChannels},
    {"@nrAudioChannels", CDidl::kRes | CDidl::kResChannels},
    {"res@sampleFrequency", CDidl::kRes | CDidl::kResSampleFrequency},
    {"@sampleFrequency", CDidl::kRes | CDidl::kResSampleFrequency},
    {"res@pv:subtitleFileType", CDidl::kRes | CDidl::kResSubtitle},
    {"pv:subtitleFileType", CDidl::kRes | CDidl::kResSubtitle},
    {"res@pv:subtitleFileUri", CDidl::kRes | CDidl::kResSubtitle},
    {"pv:subtitleFileUri", CDidl::kRes | CDidl::kResSubtitle},
    {"upnp:longDescription", CDidl::kLongDescription},
    {"upnp:director", CDidl::kDirector},
};

void OpenTag(std::string& out, std::string_view tag) {
  out += '<';
  out += tag;
  out += '>';
}

void CloseTag(std::string& out, std::string_view tag) {
  out += "</";
  out += tag;
  out += '>';
}

uint32_t TokenFlags(std::string_view token) {
  for (const auto& entry : kFilterNames) {
    if (vxm::StartsWithNoCase(entry.name, token))
      return entry.flags;
  }
  return 0;
}

}  // namespace

uint32_t CDidl::FilterToMask(std::string_view filter) {
  if (filter.empty())
    return kAll;
  uint32_t mask = 0;
  for (const std::string& raw : vxm::Split(filter, ',')) {
    const std::string token = vxm::Trim(raw);
    if (!token.empty() && token[0] == '*')
      return kAll;
    mask |= kTitle | TokenFlags(token);
  }
  return mask;
}

void CDidl::AppendPadded(std::string& out, long long value, int width) {
  char digits[24];
  char* const end = digits + sizeof digits;
  char* first = end;
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    out += '-';
    --width;
  }
  const int n = static_cast<int>(end - first);
  if (width > n)
    out.append(static_cast<size_t>(width - n), '0');
  out.append(first, static_cast<size_t>(n));
}

std::string CDidl::FormatTimeStamp(int64_t seconds) {
  std::string text;
  AppendTimeStamp(text, seconds);
  return text;
}

void CDidl::AppendTimeStamp(std::string& out, int64_t seconds) {
  if (seconds < 0)
    seconds = 0;
  AppendPadded(out, seconds / 3600, 0);
  out += ':';
  AppendPadded(out, seconds / 60 % 60, 2);
  out += ':';
  AppendPadded(out, seconds % 60, 2);
  out += ".000";
}

void CDidl::Escape(std::string& out, std::string_view text) { CXmlText::AppendEscaped(out, text, true); }

void CDidl::Element(std::string& out, std::string_view tag, std::string_view text) {
  OpenTag(out, tag);
  Escape(out, text);
  CloseTag(out, tag);
}

void CDidl::Element(std::string& out, std::string_view tag, int64_t value) {
  OpenTag(out, tag);
  vxm::AppendDecimal(out, value);
  CloseTag(out, tag);
}

void CDidl::Attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  Escape(out, value);
  out += '"';
}

void CDidl::Attribute(std::string& out, std::string_view name, int64_t value) {
  out += ' ';
  out += name;
  out += "=\"";
  vxm::AppendDecimal(out, value);
  out += '"';
}

void CDidl::People(std::string& out, const std::vector<CMediaPerson>& people, std::string_view tag) {
  bool written = false;
  for (const CMediaPerson& person : people) {
    if (person.name.empty() && people.size() > 1 && written)
      continue;
    out += "<upnp:";
    out += tag;
    if (!person.role.empty())
      Attribute(out, "role", person.role);
    out += '>';
    Escape(out, person.name);
    out += "</upnp:";
    out += tag;
    out += '>';
    written = true;
  }
}
