#pragma once
// Addresses, keys and download limits of the online services. Nothing is
// built in but the public base addresses: a service without its key is off.
// Keys are secrets: never logged, never put into a log line's URL.
#include <string>
#include <vector>

#include "kit/Downloader.h"

class CDBConfig;

struct COnlineSettings {
  // Setting names in the configuration database.
  static constexpr const char* kTheMovieDBKey = "TheMovieDBKey";
  static constexpr const char* kTheMovieDBAddress = "TheMovieDBAddress";
  static constexpr const char* kRottenTomatoesKey = "RottenTomatoesKey";
  static constexpr const char* kRottenTomatoesAddress = "RottenTomatoesAddress";
  static constexpr const char* kMovieLookupKey = "MovieLookupKey";
  static constexpr const char* kMovieLookupAddress = "MovieLookupAddress";
  static constexpr const char* kAmazonAccessKeyId = "AmazonAccessKeyId";
  static constexpr const char* kAmazonSecretKey = "AmazonSecretKey";
  static constexpr const char* kAmazonAssociateTag = "AmazonAssociateTag";
  static constexpr const char* kAmazonAddress = "AmazonAddress";

  enum class EService { kTheMovieDB, kRottenTomatoes, kMovieLookup, kAmazon };

  // Reads every setting; unset addresses keep the defaults below.
  static COnlineSettings Load(CDBConfig& config);
  // The names of the settings `service` needs and lacks; empty when it can be asked.
  std::vector<const char*> Missing(EService service) const;

  // Base addresses without a trailing '/'.
  std::string TheMovieDBAddress = "https://api.themoviedb.org";
  std::string TheMovieDBKey;
  std::string RottenTomatoesAddress = "https://api.rottentomatoes.com";
  std::string RottenTomatoesKey;
  std::string MovieLookupAddress;  // no public default
  std::string MovieLookupKey;
  std::string AmazonAddress = "https://webservices.amazon.com";
  std::string AmazonAccessKeyId;
  std::string AmazonSecretKey;
  std::string AmazonAssociateTag;

  CDownloadLimits AnswerLimits = MakeLimits(2 * 1024 * 1024, 30000);     // JSON and XML answers
  CDownloadLimits PictureLimits = MakeLimits(10 * 1024 * 1024, 60000);   // posters and covers

  static CDownloadLimits MakeLimits(size_t maxBytes, long deadlineMs);
};
