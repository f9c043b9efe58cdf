// TheMovieDB (API version 3): configuration, movie search and movie details.
#include <climits>
#include <cmath>
#include <string_view>

#include "common/StringUtils.h"
#include "core/info/OnlineMetadataHelper.h"
#include "kit/LogManager.h"

namespace {

// FillPoster tries these in order until one downloads, so the preferred size comes first.
constexpr const char* kPosterSizes[] = {"original", "w500", "w342", "w185", "w154", "w90"};

// A text member's value; "" for a member of another type.
std::string Text(json_t* value) {
  const char* text = json_string_value(value);
  // The length is passed explicitly so that the text does not end at an embedded zero byte.
  return text ? std::string(text, json_string_length(value)) : std::string();
}

// A real number truncated toward zero; 0 for another type or a value out of range.
int32_t TruncatedReal(json_t* value) {
  if (!json_is_real(value))
    return 0;
  const double real = std::trunc(json_real_value(value));
  // The range is tested as a double because converting an out-of-range value to an integer is
  // undefined. 7.8 gives 7; a NaN fails both comparisons and gives 0.
  return real > INT_MIN && real < INT_MAX ? static_cast<int32_t>(real) : 0;
}

// Appends the "name" of every object of `array`.
void AddNames(json_t* array, COnlineMetadataHelperData::MetadataList& list) {
  size_t index = 0;
  json_t* element = nullptr;
  json_array_foreach(array, index, element) {
    // Elements that are not objects, or whose name is not a string, are passed over without a
    // message.
    json_t* name = json_is_object(element) ? json_object_get(element, "name") : nullptr;
    if (json_is_string(name))
      COnlineMetadataHelperData::AddName(list, Text(name));
  }
}

// An array member's names into `list`, logging a missing member or another type.
void ReadNameList(json_t* object, const char* member, COnlineMetadataHelperData::MetadataList& list,
                  const char* missing, const char* notArray) {
  json_t* array = json_object_get(object, member);
  if (!array) {
    LOG_VXMM(LOG_SEVERE, "%s", missing);
    return;
  }
  if (!json_is_array(array)) {
    // A caller may pass null for notArray to have a member of another type ignored silently.
    if (notArray)
      LOG_VXMM(LOG_SEVERE, "%s", notArray);
    return;
  }
  AddNames(array, list);
}

// The certification of the first "US" entry of releases.countries.
void ReadCertification(json_t* movie, std::string& certification) {
  json_t* releases = json_object_get(movie, "releases");
  if (!json_is_object(releases)) {
    LOG_VXMM(LOG_SEVERE, "Unable to retrieve releases");
    return;
  }
  json_t* countries = json_object_get(releases, "countries");
  if (!countries) {
    LOG_VXMM(LOG_SEVERE, "Unable to retrieve countries");
    return;
  }
  if (!json_is_array(countries)) {
    LOG_VXMM(LOG_SEVERE, "Countries not an array");
    return;
  }
  size_t index = 0;
  json_t* country = nullptr;
  json_array_foreach(countries, index, country) {
    json_t* iso = json_is_object(country) ? json_object_get(country, "iso_3166_1") : nullptr;
    // An entry without a country code is logged and skipped, and the search goes on with the next
    // one.
    if (!iso) {
      LOG_VXMM(LOG_SEVERE, "Unable to retrieve iso");
      continue;
    }
    // The first match ends the search even when its certification is empty or absent, in which
    // case the field becomes "".
    if (vxm::EqualsNoCase(Text(iso), "US")) {
      certification = Text(json_object_get(country, "certification"));
      return;
    }
  }
}

// A text member into `field`, logging `missing` when the member is absent.
void ReadText(json_t* movie, const char* member, std::string& field, const char* missing) {
  // Only an absent member is logged and leaves the field alone. A member that is present but null
  // sets the field to "" without a message.
  json_t* value = json_object_get(movie, member);
  if (value)
    field = Text(value);
  else
    LOG_VXMM(LOG_SEVERE, "%s", missing);
}

}  // namespace

bool COnlineMetadataHelper::SearchTheMovieDB() {
  ClearResults();
  const std::string& key = m_settings.TheMovieDBKey;
  if (!HasKey(key, 5))
    return false;
  const std::string base = m_settings.TheMovieDBAddress;
  const std::string apiKey = EncodeQueryValue(key);
  // Becomes true once the configuration has been read in this call, and is what a failed search
  // below returns.
  bool result = false;
  // The configuration is requested only while no image base is known. It must come before the
  // search: both answers land in Reply, and the lookups by index expect to find the search answer
  // there.
  if (GetImageBase().empty() && FetchReply(base + "/3/configuration?api_key=" + apiKey, true)) {
    if (JsonPtr config = ParseJson(Reply)) {
      result = true;
      json_t* images = json_object_get(config.get(), "images");
      json_t* baseUrl = json_is_object(images) ? json_object_get(images, "base_url") : nullptr;
      if (!json_is_object(images))
        LOG_VXMM(LOG_SEVERE, "Error getting images object");
      else if (baseUrl && Text(baseUrl).empty())
        LOG_VXMM(LOG_SEVERE, "Error getting base_url");
      else if (baseUrl)
        SetImageBase(Text(baseUrl));
    }
  }
  if (!FetchReply(base + "/3/search/movie?api_key=" + apiKey + "&query=" + EncodeQueryValue(Title), true))
    return result;
  JsonPtr found = ParseJson(Reply);
  if (!found)
    return result;
  // Absent and null results are treated alike: logged, with the search still reported as done.
  if (json_is_null(json_object_get(found.get(), "results")) || !json_object_get(found.get(), "results"))
    LOG_VXMM(LOG_SEVERE, "Error getting results object");
  return true;
}

bool COnlineMetadataHelper::GetTheMovieDB(const std::string& movieId, const std::string& language) {
  if (!HasKey(m_settings.TheMovieDBKey, 5))
    return false;
  // append_to_response brings the cast and the releases within the same answer, so FillTheMovieDB
  // needs no further requests for them.
  const std::string url = m_settings.TheMovieDBAddress + "/3/movie/" + EncodeQueryValue(movieId) +
                          "?api_key=" + EncodeQueryValue(m_settings.TheMovieDBKey) +
                          "&language=" + EncodeQueryValue(language) + "&append_to_response=casts,releases";
  std::string body;
  long status = 0;
  // The body is local, which keeps the search answer in Reply intact, and it is parsed once here
  // so that only valid JSON enters the cache.
  if (!Fetch(url, m_settings.AnswerLimits, true, body, status) || !ParseJson(body))
    return false;
  DetailsCache.Put(movieId, std::move(body));
  return true;
}

// Tries the finished records, then the cached answers, then the service. Both stores are keyed by
// the id alone, so the language matters only when the details are actually requested.
COnlineMetadataHelper::Record* COnlineMetadataHelper::GetItemJSONTheMovieDB(const std::string& movieId,
                                                                            const std::string& language) {
  if (auto* held = Results.Find(movieId))
    return held->get();
  const std::string* details = DetailsCache.Find(movieId);
  if (!details) {
    if (!GetTheMovieDB(movieId, language))
      return nullptr;
    // Looked up again because the pointer from the first search was null; the fetch reports
    // success but does not return the text.
    details = DetailsCache.Find(movieId);
    if (!details) {
      LOG_VXMM(LOG_SEVERE, "Unable to find movie id in our map: %s", movieId.c_str());
      return nullptr;
    }
  }
  JsonPtr movie = ParseJson(*details);
  if (!movie)
    return nullptr;
  auto record = std::make_unique<Record>();
  FillTheMovieDB(movie.get(), *record);
  // The record now belongs to Results, and the caller only borrows the pointer.
  return Results.Put(movieId, std::move(record)).get();
}

// Each part is read independently, so a missing one is logged and the rest of the record is still
// filled.
void COnlineMetadataHelper::FillTheMovieDB(json_t* movie, Record& record) {
  ReadText(movie, "title", record.Title, "Unable to retrieve title");
  ReadText(movie, "release_date", record.Date, "Unable to retrieve release_date");
  FillPoster(movie, record);
  if (json_t* vote = json_object_get(movie, "vote_average"))
    record.Rating = TruncatedReal(vote);
  else
    LOG_VXMM(LOG_SEVERE, "Unable to retrieve vote_average");
  ReadText(movie, "overview", record.Plot, "Unable to retrieve overview");
  ReadNameList(movie, "genres", record.Genres, "Unable to retrieve genres", "Genres not an array");
  // Cast and crew are nested one level down; without the casts object both are skipped with a
  // single message.
  json_t* casts = json_object_get(movie, "casts");
  if (casts) {
    ReadNameList(casts, "cast", record.Actors, "Unable to retrieve cast", "Cast not an array");
    ReadNameList(casts, "crew", record.Directors, "Unable to retrieve crew", "Crew not an array");
  } else {
    LOG_VXMM(LOG_SEVERE, "Unable to retrieve casts");
  }
  // The null last argument means that a value of another type is ignored without a message.
  ReadNameList(movie, "production_companies", record.Studios, "Unable to retrieve production_companies", nullptr);
  // The collection a film belongs to (null for most) is its album.
  if (json_t* collection = json_object_get(movie, "belongs_to_collection"); json_is_object(collection))
    COnlineMetadataHelperData::AddName(record.Albums, Text(json_object_get(collection, "name")));
  ReadCertification(movie, record.Certification);
}

void COnlineMetadataHelper::FillPoster(json_t* movie, Record& record) {
  json_t* poster = json_object_get(movie, "poster_path");
  if (!poster) {
    LOG_VXMM(LOG_SEVERE, "Unable to retrieve poster_path");
    return;
  }
  if (!json_is_string(poster))
    return;
  // The base comes from the configuration that SearchTheMovieDB reads. Base, size and path are
  // joined without separators, so a poster path "/a.jpg" gives the base followed by
  // "original/a.jpg".
  const std::string base = GetImageBase();
  for (const char* size : kPosterSizes) {
    // Cancellation is tested before each size, so a cancelled lookup starts no further download.
    // If every size fails, the record stays without a picture.
    if (IsCancelled() || GetArtwork(base + size + Text(poster), record.Image, record.ImageSize))
      return;
  }
}

// Gives the details of the first search result, at position 0; without results it returns null.
COnlineMetadataHelper::Record* COnlineMetadataHelper::GetItemJSONTheMovieDB(const std::string& language) {
  return GetItemJSONTheMovieDB(0, language);
}
