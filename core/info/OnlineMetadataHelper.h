#pragma once
// One online lookup's link to the metadata services (TheMovieDB, Rotten
// Tomatoes, the movie-lookup service, Amazon artwork): it sends the requests,
// reads the answers and keeps the results. One helper belongs to one thread.
// Records returned are owned by the helper (they stay in Results).
#include <jansson.h>
#include <pugixml.hpp>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/info/OnlineMetadataHelperData.h"
#include "core/info/OnlineResultMap.h"
#include "core/info/OnlineSettings.h"


class COnlineMetadataHelper {
public:
  using Record = COnlineMetadataHelperData;
  struct CJsonFree {
    void operator()(json_t* json) const { json_decref(json); }
  };
  using JsonPtr = std::unique_ptr<json_t, CJsonFree>;

  COnlineMetadataHelper();
  ~COnlineMetadataHelper();
  COnlineMetadataHelper(const COnlineMetadataHelper&) = delete;
  COnlineMetadataHelper& operator=(const COnlineMetadataHelper&) = delete;

  int32_t Source = 0;  // 1 Rotten Tomatoes, 2 Amazon, 3 movie-lookup service, 5 TheMovieDB
  std::string Title;   // search texts, UTF-8
  std::string Artist;
  std::string Album;
  std::string Reply;   // body of the last search (or movie-lookup details) answer
  int32_t ItemType = 0;  // 10 music, 11 video
  COnlineResultMap<std::string> DetailsCache;        // TheMovieDB id -> details answer
  COnlineResultMap<std::string> ReviewReplies;       // Rotten Tomatoes id -> movie answer
  COnlineResultMap<std::unique_ptr<Record>> Results;

  // Addresses, keys and limits; a service without its key sends nothing.
  void SetSettings(COnlineSettings settings) { m_settings = std::move(settings); }
  const COnlineSettings& Settings() const { return m_settings; }
  // A flag that, once set, cancels the running download and every later one.
  // Not owned; it must outlive the helper.
  void SetCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }
  bool IsCancelled() const { return m_cancel && m_cancel->load(std::memory_order_acquire); }
  // The UTC time (seconds) of signed requests; the system clock by default.
  void SetClock(std::function<time_t()> clock) { m_clock = std::move(clock); }

  // Percent-encoding of a query value: '%', bytes outside 0x20..0x7E, blank
  // ! " < > \ ^ ` { | } # [ ] & = + become "%XX"; everything else stays.
  static std::string EncodeQueryValue(std::string_view text);
  // The process-wide TheMovieDB image base address ("" until a configuration answer gave one).
  static std::string GetImageBase();
  static void ResetImageBaseForTest();

  // Deletes every result.
  void ClearResults();
  // Downloads one picture: true with a new buffer holding exactly its bytes
  // when a 200 answer brought a picture; `artwork` and `size` untouched otherwise.
  bool GetArtwork(const std::string& address, std::unique_ptr<uint8_t[]>& artwork, uint32_t& size);
  // Runs the search of Source; false for an unknown source or a failed search.
  bool Search();
  // The first result with its details (Amazon, movie-lookup service); null otherwise.
  Record* GetResultDetails();

  // TheMovieDB (OnlineMetadataHelperTheMovieDB.cpp).
  bool SearchTheMovieDB();
  bool GetTheMovieDB(const std::string& movieId, const std::string& language);
  Record* GetItemJSONTheMovieDB(const std::string& movieId, const std::string& language);
  // The record of the first movie of the last search answer.
  Record* GetItemJSONTheMovieDB(const std::string& language);

  // Rotten Tomatoes and the movie-lookup service (OnlineMetadataHelperMovies.cpp).
  bool SearchRottenTomatoes();
  bool SearchVIDO();
  Record* GetVIDO(const std::string& movieId);

  // The manager's online-metadata page (OnlineMetadataHelperManager.cpp).
  // The number of results of the last search answer (Rotten Tomatoes "total",
  // TheMovieDB "total_results"); 0 for other sources or an unreadable answer.
  int32_t GetCountJSON();
  // Fetches one Rotten Tomatoes movie into ReviewReplies; true when a JSON answer came.
  bool GetRottenTomatoes(const std::string& movieId);
  // The record of one Rotten Tomatoes movie, made once and kept in Results.
  Record* GetItemJSONRottenTomatoes(const std::string& movieId);
  // The record of the movie at `index` of the last Rotten Tomatoes search answer.
  Record* GetItemJSONRottenTomatoes(int32_t index);
  // The record of the movie at `index` of the last TheMovieDB search answer.
  Record* GetItemJSONTheMovieDB(int32_t index, const std::string& language);
  // Amazon: the held result at position `index`; the movie-lookup service:
  // the result numbered `index`, with its details. Null otherwise (also past
  // the held results).
  Record* GetResultDetails(int32_t index);

  // Amazon artwork (OnlineMetadataHelperAmazon.cpp).
  void NormalizeSearchTerms();
  // The signed query; false when signing failed.
  bool BuildAmazonQuery(std::string& query);
  bool SearchAmazon();
  Record* GetAmazon(const std::string& key);

private:
  // One GET: true when a body arrived; `status` the HTTP status. Logs
  // "Failed to start downloader!" when the task cannot start.
  bool Fetch(const std::string& url, const CDownloadLimits& limits, bool acceptJson, std::string& body,
             long& status);
  // Fetch of an answer into Reply (left as it was when nothing arrived).
  bool FetchReply(const std::string& url, bool acceptJson);
  // Parses a JSON answer and logs it, or logs why it did not parse.
  static JsonPtr ParseJson(const std::string& text);
  // Parses an XML answer into `doc`; false (logged) without a root element.
  bool ParseXml(const std::string& text, pugi::xml_document& doc);
  bool HasKey(const std::string& key, int source) const;
  static void SetImageBase(const std::string& base);
  void FillTheMovieDB(json_t* movie, Record& record);
  void FillPoster(json_t* movie, Record& record);
  void FillMovieLookup(const pugi::xml_node& root, Record& record);
  void FillRottenTomatoes(json_t* movie, Record& record);
  void FillReviewsPoster(json_t* movie, Record& record);

  COnlineSettings m_settings;
  const std::atomic<bool>* m_cancel = nullptr;
  std::function<time_t()> m_clock;
};
