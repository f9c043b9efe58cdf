#pragma once
// DIDL-Lite helpers: the property mask a Filter text selects, the text rules
// of the writers (escaping, time stamps) and the common envelope namespaces.
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/MediaObject.h"

class CDidl {
public:
  // Property flags of a filter.
  static constexpr uint32_t kCreator = 0x1, kArtist = 0x2, kAlbum = 0x4, kGenre = 0x8, kAlbumArt = 0x10,
                            kDescription = 0x20, kSearchable = 0x40, kChildCount = 0x80, kTrackNumber = 0x100,
                            kActor = 0x200, kAuthor = 0x400, kDate = 0x800, kProgramTitle = 0x1000,
                            kSeriesTitle = 0x2000, kEpisodeNumber = 0x4000, kTitle = 0x8000, kRes = 0x10000,
                            kResDuration = 0x20000, kResSize = 0x40000, kResProtection = 0x80000,
                            kResResolution = 0x100000, kResBitrate = 0x200000, kResBitsPerSample = 0x400000,
                            kResChannels = 0x800000, kResSampleFrequency = 0x1000000,
                            kLongDescription = 0x2000000, kSearchClass = 0x4000000, kRefId = 0x8000000,
                            kResSubtitle = 0x10000000, kDirector = 0x20000000, kAll = 0xFFFFFFFF;

  // "" or a token starting with "*": every flag. Otherwise each comma-separated
  // token sets the title flag and the flags of the first property name it
  // begins (case ignored).
  static uint32_t FilterToMask(std::string_view filter);
  // "H:MM:SS.000" (hours without leading zeros).
  static std::string FormatTimeStamp(int64_t seconds);
  static void AppendTimeStamp(std::string& out, int64_t seconds);
  // Appends `value` in decimal, zero-padded to `width` (>= 0) characters as
  // printf's "%0*lld" writes it (the writers' dates and times, without printf).
  static void AppendPadded(std::string& out, long long value, int width);
  // Appends `text` escaped for element content or a "..." attribute value;
  // only XML 1.0 characters survive.
  static void Escape(std::string& out, std::string_view text);
  // Appends `<tag>escaped</tag>`.
  static void Element(std::string& out, std::string_view tag, std::string_view text);
  static void Element(std::string& out, std::string_view tag, int64_t value);
  // Appends ` name="escaped"`.
  static void Attribute(std::string& out, std::string_view name, std::string_view value);
  static void Attribute(std::string& out, std::string_view name, int64_t value);
  // Appends one element per person ("upnp:" + tag), with its role; an empty
  // name is skipped once something of a list of two or more was written.
  static void People(std::string& out, const std::vector<CMediaPerson>& people, std::string_view tag);

  static constexpr const char* kNamespaces =
      " xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\""
      " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
      " xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\""
      " xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\"";
  static constexpr const char* kFooter = "</DIDL-Lite>";
};
