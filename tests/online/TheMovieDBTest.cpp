// TheMovieDB configuration, search and details against a mock service.
#include <string>

#include "online/OnlineTestEnv.h"

namespace {

const char* kDetails = R"({
  "title": "The Matrix", "release_date": "1999-03-30", "vote_average": 7.9,
  "overview": "A hacker learns the truth.", "poster_path": "/poster.jpg",
  "genres": [{"name": "Action"}, {"name": "action"}, 5, {"name": "Science Fiction"}],
  "casts": {"cast": [{"name": "Keanu Reeves"}, {"name": "KEANU REEVES"}, {"name": 7}, {"name": "Carrie-Anne Moss"}],
            "crew": [{"name": "Lana Wachowski", "job": "Director"}, {"name": "Bill Pope", "job": "Camera"}]},
  "production_companies": [{"name": "Silver Pictures"}],
  "releases": {"countries": [{"certification": "15"}, {"iso_3166_1": "GB", "certification": "15"},
                             {"iso_3166_1": "us", "certification": "R"}, {"iso_3166_1": "US", "certification": "X"}]}
})";

class TheMovieDBTest : public COnlineHelperTest {
protected:
  void SetUp() override {
    COnlineHelperTest::SetUp();
    m_mock.Json("/3/configuration", R"({"images": {"base_url": ")" + m_mock.Base() + R"(/img/"}})");
    m_mock.Json("/3/search/movie", R"({"page": 1, "results": [{"id": 603}, {"id": 604}]})");
    m_mock.Json("/3/movie/603", kDetails);
    m_mock.Raw("/img/w500/poster.jpg", COnlineMock::Answer(200, "<html>not a picture</html>"));
    m_mock.Json("/img/w342/poster.jpg", COnlineMock::Jpeg());
    m_mock.Json("/img/w185/poster.jpg", COnlineMock::Png());
    m_helper.Title = "Tom & Jerry = 1+1 x/y:z-._~";
    m_helper.ItemType = 11;
  }
};

}  // namespace

TEST_F(TheMovieDBTest, SearchAndDetailsFillTheRecord) {
  ASSERT_TRUE(m_helper.SearchTheMovieDB());
  EXPECT_EQ(COnlineMetadataHelper::GetImageBase(), m_mock.Base() + "/img/");
  const auto search = m_mock.TargetsOf("/3/search/movie");
  ASSERT_EQ(search.size(), 1u);
  EXPECT_EQ(search[0], std::string("/3/search/movie?api_key=") + vxmtest::kMovieKey +
                           "&query=Tom%20%26%20Jerry%20%3D%201%2B1%20x/y:z-._~");

  COnlineMetadataHelperData* record = m_helper.GetItemJSONTheMovieDB("en");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(m_mock.TargetsOf("/3/movie/603").at(0),
            std::string("/3/movie/603?api_key=") + vxmtest::kMovieKey +
                "&language=en&append_to_response=casts,releases");
  EXPECT_EQ(record->Title, "The Matrix");
  EXPECT_EQ(record->Date, "1999-03-30");
  EXPECT_EQ(record->Rating, 7);
  EXPECT_EQ(record->Plot, "A hacker learns the truth.");
  EXPECT_EQ(record->Certification, "R");  // the first US entry, letter case ignored
  EXPECT_TRUE(Logged("Unable to retrieve iso"));
  EXPECT_EQ(vxmtest::Names(record->Genres), "Action|Science Fiction");
  EXPECT_EQ(vxmtest::Names(record->Actors), "Keanu Reeves|Carrie-Anne Moss");
  EXPECT_EQ(vxmtest::Names(record->Directors), "Lana Wachowski|Bill Pope");
  EXPECT_EQ(vxmtest::Names(record->Studios), "Silver Pictures");
  // "original" is missing, "w500" is no picture: the "w342" poster is taken and nothing after it.
  ASSERT_EQ(record->ImageSize, COnlineMock::Jpeg().size());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record->Image.get()), record->ImageSize), COnlineMock::Jpeg());
  EXPECT_EQ(m_mock.TargetsOf("/img/original/poster.jpg").size(), 1u);
  EXPECT_EQ(m_mock.TargetsOf("/img/w500/poster.jpg").size(), 1u);
  EXPECT_TRUE(m_mock.TargetsOf("/img/w185/poster.jpg").empty());

  // Another language gets the same record without a request.
  const size_t requests = m_mock.Count();
  EXPECT_EQ(m_helper.GetItemJSONTheMovieDB("de"), record);
  EXPECT_EQ(m_mock.Count(), requests);
}

TEST_F(TheMovieDBTest, ConfigurationIsFetchedOncePerProgram) {
  ASSERT_TRUE(m_helper.SearchTheMovieDB());
  COnlineMetadataHelper second;
  second.SetSettings(vxmtest::MockSettings(m_mock.Base()));
  second.Title = "x";
  ASSERT_TRUE(second.SearchTheMovieDB());
  EXPECT_EQ(m_mock.TargetsOf("/3/configuration").size(), 1u);
}

TEST_F(TheMovieDBTest, MembersOfOtherTypesAndMissingMembers) {
  struct {
    const char* details;
    int rating;
    bool posterRequested;
  } const cases[] = {
      {R"({"title": "A", "vote_average": 7, "poster_path": null})", 0, false},
      {R"({"title": "B"})", -1, false},
      {R"({"title": "C", "vote_average": 1e300, "poster_path": "/poster.jpg"})", 0, true},
  };
  for (const auto& c : cases) {
    COnlineMetadataHelper helper;
    helper.SetSettings(vxmtest::MockSettings(m_mock.Base()));
    m_mock.Json("/3/movie/603", c.details);
    helper.Title = "t";
    ASSERT_TRUE(helper.SearchTheMovieDB());
    const size_t posters = m_mock.TargetsOf("/img/original/poster.jpg").size();
    COnlineMetadataHelperData* record = helper.GetItemJSONTheMovieDB("en");
    ASSERT_NE(record, nullptr) << c.details;
    EXPECT_EQ(record->Rating, c.rating) << c.details;
    EXPECT_EQ(m_mock.TargetsOf("/img/original/poster.jpg").size() > posters, c.posterRequested) << c.details;
    EXPECT_TRUE(record->Certification.empty());
  }
  EXPECT_TRUE(Logged("Unable to retrieve vote_average"));
  EXPECT_TRUE(Logged("Unable to retrieve casts"));
}

TEST_F(TheMovieDBTest, SearchAnswersWithoutAMovie) {
  struct {
    const char* answer;
    const char* log;
  } const cases[] = {
      {R"({"results": []})", "Index 0 larger than array size 0"},
      {R"({"results": [null]})", "Error getting movie from array"},
      {R"({"results": [{"title": "no id"}]})", "Unable to retrieve id"},
      {R"({"page": 1})", "Error getting results object"},
      {R"({"results": [{"id": 603})", "Error in JSON"},
  };
  for (const auto& c : cases) {
    m_log->Clear();
    m_mock.Json("/3/search/movie", c.answer);
    m_helper.SearchTheMovieDB();
    EXPECT_EQ(m_helper.GetItemJSONTheMovieDB("en"), nullptr) << c.answer;
    EXPECT_TRUE(Logged(c.log)) << c.answer;
  }
  EXPECT_TRUE(m_mock.TargetsOf("/3/movie/603").empty());
}

TEST_F(TheMovieDBTest, NoKeyNoRequest) {
  COnlineSettings settings = vxmtest::MockSettings(m_mock.Base());
  settings.TheMovieDBKey.clear();
  m_helper.SetSettings(settings);
  EXPECT_FALSE(m_helper.SearchTheMovieDB());
  EXPECT_EQ(m_mock.Count(), 0u);
}
