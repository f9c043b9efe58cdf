/*
 * Fills a settings object from the configuration database and reports which entries a service
 * still lacks. Load starts from the defaults in the struct, lets stored addresses replace them and
 * copies keys as they are. Missing then works on the loaded object alone, so a change in the
 * database is seen only after another Load.
 */
#include "core/info/OnlineSettings.h"

#include "core/db/DBConfig.h"

namespace {

std::string WithoutTrailingSlash(std::string address) {
  while (!address.empty() && address.back() == '/')
    address.pop_back();
  return address;
}

// An unset name leaves `address` alone, so the default already in the struct survives.
void ReadAddress(CDBConfig& config, const char* name, std::string& address) {
  std::string value = config.GetOnlineSetting(name);
  if (!value.empty())
    address = WithoutTrailingSlash(std::move(value));
}

}  // namespace

// The struct's own default initializers call this for both limit sets, which therefore differ only
// in size and total time; connect timeout, stall time and redirect count are shared.
CDownloadLimits COnlineSettings::MakeLimits(size_t maxBytes, long deadlineMs) {
  CDownloadLimits limits;
  limits.connect_timeout_ms = 10000;
  limits.low_speed_seconds = 20;
  limits.deadline_ms = deadlineMs;
  limits.max_bytes = maxBytes;
  limits.max_redirects = 3;
  return limits;
}

COnlineSettings COnlineSettings::Load(CDBConfig& config) {
  COnlineSettings settings;
  ReadAddress(config, kTheMovieDBAddress, settings.TheMovieDBAddress);
  ReadAddress(config, kRottenTomatoesAddress, settings.RottenTomatoesAddress);
  ReadAddress(config, kMovieLookupAddress, settings.MovieLookupAddress);
  ReadAddress(config, kAmazonAddress, settings.AmazonAddress);
  settings.TheMovieDBKey = config.GetOnlineSetting(kTheMovieDBKey);
  settings.RottenTomatoesKey = config.GetOnlineSetting(kRottenTomatoesKey);
  settings.MovieLookupKey = config.GetOnlineSetting(kMovieLookupKey);
  settings.AmazonAccessKeyId = config.GetOnlineSetting(kAmazonAccessKeyId);
  settings.AmazonSecretKey = config.GetOnlineSetting(kAmazonSecretKey);
  settings.AmazonAssociateTag = config.GetOnlineSetting(kAmazonAssociateTag);
  return settings;
}

// The returned pointers refer to the static name constants, so they stay valid after the settings
// object is gone.
std::vector<const char*> COnlineSettings::Missing(EService service) const {
  std::vector<const char*> missing;
  const auto need = [&missing](const std::string& value, const char* name) {
    if (value.empty()) missing.push_back(name);
  };
  switch (service) {
    case EService::kTheMovieDB: need(TheMovieDBKey, kTheMovieDBKey); break;
    case EService::kRottenTomatoes: need(RottenTomatoesKey, kRottenTomatoesKey); break;
    // The address is checked here because this service has no default one.
    case EService::kMovieLookup:
      need(MovieLookupKey, kMovieLookupKey);
      need(MovieLookupAddress, kMovieLookupAddress);
      break;
    case EService::kAmazon:
      need(AmazonAccessKeyId, kAmazonAccessKeyId);
      need(AmazonSecretKey, kAmazonSecretKey);
      break;
  }
  return missing;
}
