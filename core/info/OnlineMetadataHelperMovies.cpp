// Rotten Tomatoes (API version 1.0) movie search and the movie-lookup
// service's search and details.
#include <cctype>
#include <string_view>

#include "core/info/OnlineMetadataHelper.h"
#include "kit/LogManager.h"

namespace {

// Search and details share this script; the "a" parameter selects between them, "i" for the search
// and "m" for one film.
constexpr const char* kLookupPath = "/func/vexmira_vido.php";

// Leading blanks, an optional sign, then digits; 0 when no digit follows.
int32_t ReadWholeNumber(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
    negative = text[pos++] == '-';
  int64_t value = 0;
  // The limit is tested before each digit, so at most 999999 is reached and the result fits an
  // int32_t. "1234567" gives 123456, and "7.5" gives 7 because the point ends the loop.
  for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && value < 100000; ++pos)
    value = value * 10 + (text[pos] - '0');
  return static_cast<int32_t>(negative ? -value : value);
}

// Splits at every '|' and appends each piece (empty pieces and repeats skipped).
void AddPipeList(std::string_view text, COnlineMetadataHelperData::MetadataList& list) {
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find('|', start);
    // For the last piece bar is npos, and substr stops at the end of the text. "A||B" gives "A",
    // an empty piece and "B"; a trailing bar gives one more empty piece.
    COnlineMetadataHelperData::AddName(list, text.substr(start, bar - start));
    if (bar == std::string_view::npos)
      return;
    start = bar + 1;
  }
}

std::string ChildText(const pugi::xml_node& root, const char* name) {
  // pugixml gives "" for a missing child, so the result is never built from null.
  return root.child(name).text().get();
}

}  // namespace

bool COnlineMetadataHelper::SearchRottenTomatoes() {
  ClearResults();
  if (!HasKey(m_settings.RottenTomatoesKey, 1))
    return false;
  const std::string url = m_settings.RottenTomatoesAddress + "/api/public/v1.0/movies.json?q=" +
                          EncodeQueryValue(Title) + "&apikey=" + EncodeQueryValue(m_settings.RottenTomatoesKey) +
                          "&page_limit=50";
  if (!FetchReply(url, false))
    return false;
  JsonPtr found = ParseJson(Reply);
  if (!found)
    return false;
  // A missing links object is only logged; the search still counts as done because the reply is
  // valid JSON.
  if (!json_is_object(json_object_get(found.get(), "links")))
    LOG_VXMM(LOG_SEVERE, "Error getting links object");
  return true;
}

bool COnlineMetadataHelper::SearchVIDO() {
  ClearResults();
  if (!HasKey(m_settings.MovieLookupKey, 3) || !HasKey(m_settings.MovieLookupAddress, 3))
    return false;
  const std::string url = m_settings.MovieLookupAddress + kLookupPath + "?k=" +
                          EncodeQueryValue(m_settings.MovieLookupKey) + "&a=i&t=" + EncodeQueryValue(Title);
  if (!FetchReply(url, false))
    return false;
  pugi::xml_document doc;
  if (!ParseXml(Reply, doc))
    return false;
  const pugi::xml_node root = doc.document_element();
  // A well-formed answer with another root element is a successful search without results.
  if (std::string_view(root.name()) != "vexmira_results_i")
    return true;
  int32_t number = 0;
  for (const pugi::xml_node& item : root.children("i")) {
    auto record = std::make_unique<Record>();
    // Numbers follow the order of the answer from 0, and GetResultDetails finds a record by them.
    // The other fields wait for GetVIDO.
    record->Number = number++;
    Results.Put(item.text().get(), std::move(record));
  }
  return true;
}

// Works only for ids that a search has put into Results; an unknown id gives null without a
// request.
COnlineMetadataHelper::Record* COnlineMetadataHelper::GetVIDO(const std::string& movieId) {
  auto* held = Results.Find(movieId);
  if (!held)
    return nullptr;
  Record* record = held->get();
  // A title marks the details as loaded, so a second call for the same film makes no request.
  if (!record->Title.empty())
    return record;
  if (m_settings.MovieLookupAddress.empty() || m_settings.MovieLookupKey.empty())
    return nullptr;
  const std::string url = m_settings.MovieLookupAddress + kLookupPath + "?k=" +
                          EncodeQueryValue(m_settings.MovieLookupKey) + "&a=m&i=" + EncodeQueryValue(movieId);
  // After a failed request, Reply is emptied so that no older answer is parsed as this film's
  // details.
  if (!FetchReply(url, false))
    Reply.clear();
  pugi::xml_document doc;
  if (!ParseXml(Reply, doc))
    return nullptr;
  const pugi::xml_node root = doc.document_element();
  if (std::string_view(root.name()) == "vexmira_results_m")
    FillMovieLookup(root, *record);
  return record;
}

void COnlineMetadataHelper::FillMovieLookup(const pugi::xml_node& root, Record& record) {
  if (root.child("title")) record.Title = ChildText(root, "title");
  if (root.child("date")) record.Date = ChildText(root, "date");
  // A full date such as "2009-01-01" has 10 characters. Anything shorter, including no date at
  // all, gives way to the year.
  if (root.child("year") && record.Date.size() < 10) record.Date = ChildText(root, "year");
  if (root.child("photo") && !IsCancelled())
    GetArtwork(ChildText(root, "photo"), record.Image, record.ImageSize);
  if (root.child("rating")) record.Rating = ReadWholeNumber(ChildText(root, "rating"));
  if (root.child("mpaa")) record.Certification = ChildText(root, "mpaa");
  if (root.child("plot")) record.Plot = ChildText(root, "plot");
  // Has to follow the plot line, since the story is used only when no plot was found.
  if (root.child("story") && record.Plot.empty()) record.Plot = ChildText(root, "story");
  AddPipeList(ChildText(root, "directors"), record.Directors);
  // Creators join the directors in one list; AddName drops a person named in both.
  AddPipeList(ChildText(root, "creators"), record.Directors);
  AddPipeList(ChildText(root, "cast"), record.Actors);
  AddPipeList(ChildText(root, "genres"), record.Genres);
  AddPipeList(ChildText(root, "studio"), record.Studios);
}
