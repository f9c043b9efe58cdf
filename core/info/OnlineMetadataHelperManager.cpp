// The lookup helper's members that only the manager's online-metadata page
// uses: result counts, results by position, and Rotten Tomatoes movie details.
#include <cinttypes>

#include "common/StringUtils.h"
#include "core/db/DBFuncs.h"
#include "core/info/OnlineMetadataHelper.h"
#include "kit/LogManager.h"

namespace {

// These are values of Source and also the numbers given to HasKey. The search code of the services
// passes 1, 2, 3 and 5 as plain literals, so a change here has to be made there too.
constexpr int32_t kReviews = 1;
constexpr int32_t kAmazon = 2;
constexpr int32_t kMovieLookup = 3;
constexpr int32_t kTheMovieDB = 5;

// The member `name` of `object` as text ("" when it is not a string).
std::string Text(json_t* object, const char* name) {
  // Jansson returns null for a missing member, for a container that is not an object and for a
  // value that is not a string, so one check at the end covers all three.
  const char* text = json_string_value(json_object_get(object, name));
  return text ? text : "";
}

// A string id as it is, an integer id as decimal text; "" for anything else.
std::string IdText(json_t* id) {
  if (json_is_string(id)) return json_string_value(id);
  if (json_is_integer(id)) return vxm::Format("%" PRId64, static_cast<int64_t>(json_integer_value(id)));
  return std::string();
}

// The element at `index` of the array `name` of `reply`, with the messages of
// the reviews and TheMovieDB readers; null (logged) when there is none.
json_t* ResultAt(json_t* reply, const char* name, const char* missing, int32_t index) {
  // The returned element is borrowed from reply. It stays valid only while the caller keeps the
  // parsed document, and must not be released separately.
  json_t* results = json_object_get(reply, name);
  if (!results) {
    LOG_VXMM(LOG_SEVERE, "%s", missing);
    return nullptr;
  }
  if (!json_is_array(results)) return nullptr;
  const size_t size = json_array_size(results);
  // Valid positions run from 0 to size - 1: with three results, 2 is accepted and 3 is logged and
  // refused. Negative values are refused with the same message.
  if (index < 0 || static_cast<size_t>(index) >= size) {
    LOG_VXMM(LOG_SEVERE, "Index %d larger than array size %d", index, static_cast<int>(size));
    return nullptr;
  }
  json_t* element = json_array_get(results, static_cast<size_t>(index));
  if (!element || json_is_null(element)) {
    LOG_VXMM(LOG_SEVERE, "Error getting movie from array");
    return nullptr;
  }
  // Only the presence of the id is checked here; turning it into text is left to the callers.
  if (!json_object_get(element, "id")) {
    LOG_VXMM(LOG_SEVERE, "Unable to retrieve id");
    return nullptr;
  }
  return element;
}

// The "name" of every object of the array `name`, added to `list`.
void AddNames(json_t* movie, const char* name, const char* missing, const char* notArray,
              COnlineMetadataHelperData::MetadataList& list) {
  json_t* array = json_object_get(movie, name);
  if (!array) {
    LOG_VXMM(LOG_SEVERE, "%s", missing);
    return;
  }
  if (!json_is_array(array)) {
    LOG_VXMM(LOG_SEVERE, "%s", notArray);
    return;
  }
  size_t i;
  json_t* element;
  json_array_foreach(array, i, element) {
    // An element may be a plain string or an object with a "name". An object without one gives "",
    // which AddName skips. The temporary string lives until the call has returned.
    COnlineMetadataHelperData::AddName(list, json_is_string(element) ? json_string_value(element)
                                                                     : Text(element, "name").c_str());
  }
}

}  // namespace

// Reads the total that the service states, not the length of the result array, so ResultAt may
// still refuse an index below it. Sources other than these two count as 0.
int32_t COnlineMetadataHelper::GetCountJSON() {
  const char* member = Source == kReviews ? "total" : Source == kTheMovieDB ? "total_results" : nullptr;
  if (!member) return 0;
  json_error_t error{};
  JsonPtr reply(json_loadb(Reply.data(), Reply.size(), 0, &error));
  if (!reply) return 0;
  json_t* count = json_object_get(reply.get(), member);
  // The test also fails for a null pointer, so a missing member and one of another type both end
  // here.
  if (!json_is_integer(count)) {
    LOG_VXMM(LOG_SEVERE, "Error unpacking JSON");
    return 0;
  }
  return static_cast<int32_t>(json_integer_value(count));
}

bool COnlineMetadataHelper::GetRottenTomatoes(const std::string& movieId) {
  if (!HasKey(m_settings.RottenTomatoesKey, kReviews)) return false;
  // The id comes from a service's answer: every byte but the unreserved ones is encoded.
  const std::string url = m_settings.RottenTomatoesAddress + "/api/public/v1.0/movies/" +
                          CDBFuncs::UrlEncode(movieId) + ".json?apikey=" +
                          EncodeQueryValue(m_settings.RottenTomatoesKey) + "&page_limit=50";
  // The answer goes into a local body and not into Reply, which still holds the search answer that
  // the lookups by index read.
  std::string body;
  long status = 0;
  if (!Fetch(url, m_settings.AnswerLimits, false, body, status)) return false;
  // Parsed only as a check, so that text that is not valid JSON never enters the map. The caller
  // parses it again to read the fields.
  if (!ParseJson(body)) return false;
  ReviewReplies.Put(movieId, std::move(body));
  return true;
}

// Looks first among the finished records, then among the stored answers, and only then asks the
// service. A failure at any stage gives null and stores no record.
COnlineMetadataHelper::Record* COnlineMetadataHelper::GetItemJSONRottenTomatoes(const std::string& movieId) {
  if (auto* held = Results.Find(movieId)) return held->get();
  if (!ReviewReplies.Find(movieId)) {
    if (!GetRottenTomatoes(movieId)) return nullptr;
    if (!ReviewReplies.Find(movieId)) {
      LOG_VXMM(LOG_SEVERE, "Unable to find movie id in our map: %s", movieId.c_str());
      return nullptr;
    }
  }
  JsonPtr movie = ParseJson(*ReviewReplies.Find(movieId));
  if (!movie) return nullptr;
  auto record = std::make_unique<Record>();
  FillRottenTomatoes(movie.get(), *record);
  // Results owns the record; the caller gets a plain pointer and must not delete it.
  return Results.Put(movieId, std::move(record)).get();
}

// A missing member is logged and leaves its field at the default, so a partial answer still gives
// a usable record.
void COnlineMetadataHelper::FillRottenTomatoes(json_t* movie, Record& record) {
  if (json_object_get(movie, "title")) record.Title = Text(movie, "title");
  else LOG_VXMM(LOG_SEVERE, "Unable to retrieve title");
  if (json_t* dates = json_object_get(movie, "release_dates"))
    record.Date = json_object_get(dates, "theater") ? Text(dates, "theater") : Text(dates, "dvd");
  else
    LOG_VXMM(LOG_SEVERE, "Unable to retrieve release_dates");
  FillReviewsPoster(movie, record);
  if (json_object_get(movie, "mpaa_rating")) record.Certification = Text(movie, "mpaa_rating");
  else LOG_VXMM(LOG_SEVERE, "Unable to retrieve MPAA rating");
  // The score is a percentage and Rating runs from 0 to 10, so integer division maps 87 to 8 and
  // 100 to 10. A score that is not an integer gives 0, while a missing one leaves -1.
  if (json_t* ratings = json_object_get(movie, "ratings")) {
    json_t* score = json_object_get(ratings, "critics_score");
    if (!score) LOG_VXMM(LOG_SEVERE, "Unable to retrieve critics score");
    else record.Rating = json_is_integer(score) ? static_cast<int32_t>(json_integer_value(score) / 10) : 0;
  } else {
    LOG_VXMM(LOG_SEVERE, "Unable to retrieve ranking");
  }
  if (!json_object_get(movie, "synopsis")) {
    LOG_VXMM(LOG_SEVERE, "Unable to retrieve description");
  } else {
    record.Plot = Text(movie, "synopsis");
    // The critics' consensus stands in only for a synopsis that is present but empty. When the
    // synopsis member is missing, the plot stays empty.
    if (record.Plot.empty()) {
      if (json_object_get(movie, "critics_consensus")) record.Plot = Text(movie, "critics_consensus");
      else LOG_VXMM(LOG_SEVERE, "Unable to retrieve critics consensus");
    }
  }
  AddNames(movie, "genres", "Unable to retrieve genres", "Genres not an array", record.Genres);
  AddNames(movie, "abridged_cast", "Unable to retrieve cast", "Cast not an array", record.Actors);
  AddNames(movie, "abridged_directors", "Unable to retrieve directors", "Directors not an array", record.Directors);
  if (json_object_get(movie, "studio")) COnlineMetadataHelperData::AddName(record.Studios, Text(movie, "studio"));
  else LOG_VXMM(LOG_SEVERE, "Unable to retrieve studio");
}

void COnlineMetadataHelper::FillReviewsPoster(json_t* movie, Record& record) {
  json_t* posters = json_object_get(movie, "posters");
  if (!posters) {
    LOG_VXMM(LOG_SEVERE, "Unable to retrieve posters");
    return;
  }
  // The sizes are in order of preference, and the first one present decides: it is the only one
  // tried, even when its download fails or the lookup was cancelled.
  for (const char* size : {"original", "detailed", "profile", "thumbnail"}) {
    if (!json_object_get(posters, size)) continue;
    if (!IsCancelled()) GetArtwork(Text(posters, size), record.Image, record.ImageSize);
    return;
  }
}

COnlineMetadataHelper::Record* COnlineMetadataHelper::GetItemJSONRottenTomatoes(int32_t index) {
  json_error_t error{};
  JsonPtr reply(json_loadb(Reply.data(), Reply.size(), 0, &error));
  if (!reply) return nullptr;
  json_t* movie = ResultAt(reply.get(), "movies", "Error getting movies object", index);
  // The id is copied into a string while reply is still alive, so the details lookup does not
  // depend on the parsed search answer.
  return movie ? GetItemJSONRottenTomatoes(IdText(json_object_get(movie, "id"))) : nullptr;
}

// Parses the search answer anew on each call and turns the position into the id text under which
// details are held: an integer id 603 becomes "603". The language is passed on for the details
// request.
COnlineMetadataHelper::Record* COnlineMetadataHelper::GetItemJSONTheMovieDB(int32_t index,
                                                                           const std::string& language) {
  JsonPtr reply = ParseJson(Reply);
  if (!reply) return nullptr;
  json_t* movie = ResultAt(reply.get(), "results", "Error getting results object", index);
  if (!movie) return nullptr;
  json_t* id = json_object_get(movie, "id");
  return GetItemJSONTheMovieDB(vxm::Format("%lld", static_cast<long long>(json_integer_value(id))), language);
}

// Past the held results (or without a result of that number) there is none.
COnlineMetadataHelper::Record* COnlineMetadataHelper::GetResultDetails(int32_t index) {
  Record* found = nullptr;
  if (Source == kAmazon) {
    // Amazon items are parsed on first use. Nothing is held at this point, so the empty key finds
    // nothing and GetAmazon goes on to read the reply.
    if (Results.Empty()) GetAmazon("");
    int32_t position = 0;
    Results.ForEach([&](const std::string&, std::unique_ptr<Record>& record) {
      // Returning true continues the walk and false ends it. For index 2 the records at 0 and 1
      // are passed over and the third is taken; a negative index matches none.
      if (position++ != index) return true;
      found = record.get();
      return false;
    });
    return found;
  }
  if (Source != kMovieLookup) return nullptr;
  std::string key;
  Results.ForEach([&](const std::string& id, std::unique_ptr<Record>& record) {
    // Compares the number given by SearchVIDO instead of counting, so the order in which Results
    // is walked does not matter.
    if (record->Number != index) return true;
    key = id;
    found = record.get();
    return false;
  });
  // Fills the same record in place, so found stays the right pointer. The outcome is not checked:
  // if the details cannot be fetched, the caller gets the record with only its number set. The
  // request also replaces the search answer in Reply.
  if (found) GetVIDO(key);
  return found;
}
