// TheMovieDB's movie details (tmdb3.json) as a side file.
#include <jansson.h>

#include <memory>

#include "common/StringUtils.h"
#include "common/TimeUtils.h"
#include "core/library/DBItemFile.h"
#include "core/scan/SideFileReader.h"
#include "kit/DateTimeParser.h"
#include "kit/LogManager.h"

namespace {

// Deleter for the root's owning pointer, so each way out of ReadTmdbJson drops the reference it
// holds; values looked up below the root are borrowed and die with it.
struct SJsonRelease {
  void operator()(json_t* json) const { json_decref(json); }
};

// Gives null for a missing key, a value that is not a string or a null object, so lookups can be
// chained unchecked. The text belongs to the JSON tree and must be used before the root is
// released.
const char* StringOf(const json_t* object, const char* key) {
  const json_t* value = json_object_get(object, key);
  return json_is_string(value) ? json_string_value(value) : nullptr;
}

// Every "name" of the objects of `array` into `field`.
void ApplyNames(CDBItemFile& item, const json_t* array, CSideFileReader::EField field) {
  // A missing list arrives as null and ends here, leaving the field as it was.
  if (!json_is_array(array)) return;
  for (size_t i = 0; i < json_array_size(array); ++i)
    if (const char* name = StringOf(json_array_get(array, i), "name")) CSideFileReader::Apply(item, field, name);
}

void ApplyReleaseDate(CDBItemFile& item, const char* text) {
  std::string w3c = text;
  // Shortens a UTC suffix with a zero fraction before parsing: "2010-07-15T00:00:00.0000000+00:00"
  // becomes "2010-07-15T00:00:00Z", while a plain "2010-07-15" passes unchanged.
  vxm::ReplaceAll(w3c, ".0000000+00:00", "Z");
  CDateTime parsed;
  if (!CDateTimeParser::Parse(w3c, CDateTimeParser::FORMAT_W3C, parsed)) return;
  vxm::COleDateTime date;
  date.year = parsed.year;
  date.month = parsed.month;
  date.day = parsed.day;
  date.hour = parsed.hours;
  date.minute = parsed.minutes;
  date.second = parsed.seconds;
  double ole = 0;
  // Text that does not parse or convert leaves DateCreated alone; Year and Month are not set from
  // this date.
  if (vxm::DateTimeToOle(date, ole)) item.DateCreated = CDBDate(ole);
}

// The certification of the first "US" entry of releases.countries.
void ApplyCertification(CDBItemFile& item, const json_t* releases) {
  const json_t* countries = json_object_get(releases, "countries");
  for (size_t i = 0; json_is_array(countries) && i < json_array_size(countries); ++i) {
    const json_t* entry = json_array_get(countries, i);
    const char* country = StringOf(entry, "iso_3166_1");
    if (!country || !vxm::EqualsNoCase(country, "US")) continue;
    if (const char* certification = StringOf(entry, "certification"))
      CSideFileReader::Apply(item, CSideFileReader::kParental, certification);
    // Leaves after the first US entry even when it has no certification text, so a later US entry
    // is not consulted.
    return;
  }
}

}  // namespace

void CSideFileReader::ReadTmdbJson(const std::string& text, CDBItemFile& item) {
  json_error_t error;
  std::unique_ptr<json_t, SJsonRelease> root(json_loadb(text.data(), text.size(), 0, &error));
  if (!root) {
    LOG_VXMM(LOG_SEVERE, "Error in JSON: %d %d %d: %s", error.line, error.column, error.position, error.text);
    return;
  }
  if (const char* title = StringOf(root.get(), "title")) Apply(item, kTitle, title);
  if (const char* overview = StringOf(root.get(), "overview")) Apply(item, kDescription, overview);
  if (const json_t* vote = json_object_get(root.get(), "vote_average"))
    item.Rating = json_is_real(vote) ? static_cast<int>(json_real_value(vote)) : 0;
  ApplyNames(item, json_object_get(root.get(), "genres"), kGenres);
  ApplyNames(item, json_object_get(root.get(), "production_companies"), kStudios);
  if (const char* released = StringOf(root.get(), "release_date")) ApplyReleaseDate(item, released);
  // Without "casts" both lookups below yield null and add nothing. Crew names become creators
  // whatever their job.
  const json_t* casts = json_object_get(root.get(), "casts");
  ApplyNames(item, json_object_get(casts, "cast"), kArtists);
  ApplyNames(item, json_object_get(casts, "crew"), kCreators);
  ApplyCertification(item, json_object_get(root.get(), "releases"));
}
