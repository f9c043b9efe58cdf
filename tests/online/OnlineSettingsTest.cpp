// Online-service settings in the configuration database.
#include "core/db/DBConfig.h"
#include "core/info/OnlineSettings.h"
#include "db/DBTestEnv.h"

namespace {

class OnlineSettingsTest : public CDBTestEnv {};

}  // namespace

TEST_F(OnlineSettingsTest, UnsetUntilStoredAndAddressesKeepTheirDefaults) {
  CDBConfig* config = CDBConfig::GetDB(true, false);
  ASSERT_TRUE(config && config->IsOpen());
  EXPECT_EQ(config->GetOnlineSetting(COnlineSettings::kTheMovieDBKey), "");
  COnlineSettings settings = COnlineSettings::Load(*config);
  EXPECT_TRUE(settings.TheMovieDBKey.empty());
  EXPECT_EQ(settings.TheMovieDBAddress, COnlineSettings().TheMovieDBAddress);
  EXPECT_FALSE(Logged("Error in SQLite statement"));

  ASSERT_TRUE(config->SetOnlineSetting(COnlineSettings::kTheMovieDBKey, "k1"));
  ASSERT_TRUE(config->SetOnlineSetting(COnlineSettings::kTheMovieDBKey, "k2"));
  ASSERT_TRUE(config->SetOnlineSetting(COnlineSettings::kMovieLookupAddress, "http://127.0.0.1:9/base//"));
  settings = COnlineSettings::Load(*config);
  EXPECT_EQ(settings.TheMovieDBKey, "k2");
  EXPECT_EQ(settings.MovieLookupAddress, "http://127.0.0.1:9/base");
  EXPECT_TRUE(settings.AmazonSecretKey.empty());
}
