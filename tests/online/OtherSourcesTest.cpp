// Rotten Tomatoes, the movie-lookup service and Amazon artwork against a mock
// service; the signed Amazon query against a golden text.
#include <string>

#include "online/OnlineTestEnv.h"

namespace {

class OtherSourcesTest : public COnlineHelperTest {};

const char* kLookupPath = "/func/vexmira_vido.php";

}  // namespace

TEST_F(OtherSourcesTest, ReviewsSearchSendsItsQueryAndGivesNoResult) {
  m_mock.Json("/api/public/v1.0/movies.json", R"({"movies": []})");
  m_helper.Source = 1;
  m_helper.Title = "Up & Away";
  ASSERT_TRUE(m_helper.Search());
  EXPECT_TRUE(Logged("Error getting links object"));
  EXPECT_EQ(m_mock.Targets().at(0), std::string("/api/public/v1.0/movies.json?q=Up%20%26%20Away&apikey=") +
                                        vxmtest::kReviewsKey + "&page_limit=50");
  EXPECT_EQ(m_helper.GetResultDetails(), nullptr);
}

TEST_F(OtherSourcesTest, MovieLookupSearchThenDetailsOfTheFirstResult) {
  m_mock.Json(kLookupPath, "<vexmira_results_i><i>m1</i><i>m2</i><i>m3</i></vexmira_results_i>");
  m_helper.Source = 3;
  m_helper.Title = "Inception";
  ASSERT_TRUE(m_helper.Search());
  ASSERT_EQ(m_helper.Results.Size(), 3u);
  EXPECT_EQ(m_helper.Results.Find("m2")->get()->Number, 1);
  m_mock.Json("/photo.png", COnlineMock::Png());
  m_mock.Json(kLookupPath,
              "<vexmira_results_m><year>2010</year><date>2010</date><title>Inception</title>"
              "<title>Second</title><plot></plot><story>A dream.</story><rating> +8x</rating><mpaa>PG-13</mpaa>"
              "<directors>A|B||a</directors><creators>C|b</creators><cast>Leo</cast><genres>Sci-Fi</genres>"
              "<studio>WB|Legendary</studio><photo>" + m_mock.Base() + "/photo.png</photo></vexmira_results_m>");
  COnlineMetadataHelperData* record = m_helper.GetResultDetails();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record, m_helper.Results.Find("m1")->get());
  EXPECT_EQ(m_mock.TargetsOf(kLookupPath).back(), std::string(kLookupPath) + "?k=" + vxmtest::kLookupKey + "&a=m&i=m1");
  EXPECT_EQ(record->Title, "Inception");
  EXPECT_EQ(record->Date, "2010");
  EXPECT_EQ(record->Plot, "A dream.");
  EXPECT_EQ(record->Rating, 8);
  EXPECT_EQ(record->Certification, "PG-13");
  EXPECT_EQ(vxmtest::Names(record->Directors), "A|B|C");
  EXPECT_EQ(vxmtest::Names(record->Studios), "WB|Legendary");
  EXPECT_EQ(record->ImageSize, COnlineMock::Png().size());
  // Details are fetched once.
  const size_t requests = m_mock.Count();
  EXPECT_EQ(m_helper.GetVIDO("m1"), record);
  EXPECT_EQ(m_mock.Count(), requests);
}

TEST_F(OtherSourcesTest, MovieLookupDateRules) {
  struct {
    const char* children;
    const char* date;
  } const cases[] = {
      {"<date>2010-07-16</date><year>1999</year>", "2010-07-16"},
      {"<year>1999</year>", "1999"},
      {"<date>2010</date><year>1999</year>", "1999"},
  };
  for (const auto& c : cases) {
    m_mock.Json(kLookupPath, "<vexmira_results_i><i>x</i></vexmira_results_i>");
    m_helper.Source = 3;
    ASSERT_TRUE(m_helper.Search());
    m_mock.Json(kLookupPath, std::string("<vexmira_results_m><title>T</title>") + c.children + "</vexmira_results_m>");
    ASSERT_NE(m_helper.GetResultDetails(), nullptr);
    EXPECT_EQ(m_helper.GetResultDetails()->Date, c.date) << c.children;
  }
}

TEST_F(OtherSourcesTest, NormalizeSearchTerms) {
  struct {
    const char *artist, *album, *wantArtist, *wantAlbum;
  } const cases[] = {
      {" Artist feat. Guest ", "Best Of (Remastered) [Disc 1]", "artist", "best of"},
      {"& Friends", "(Live) Best", "", "(live) best"},
      {"Duo featuring X", "Album [Deluxe]", "duo", "album"},
  };
  for (const auto& c : cases) {
    m_helper.Artist = c.artist;
    m_helper.Album = c.album;
    m_helper.Title = "  Some TITLE (x) ";
    m_helper.NormalizeSearchTerms();
    EXPECT_EQ(m_helper.Artist, c.wantArtist);
    EXPECT_EQ(m_helper.Album, c.wantAlbum);
    EXPECT_EQ(m_helper.Title, "some title (x)");
  }
}

TEST_F(OtherSourcesTest, SignedQueryEqualsTheGoldenText) {
  COnlineSettings settings = vxmtest::MockSettings("http://127.0.0.1:8080");
  m_helper.SetSettings(settings);
  m_helper.SetClock([] { return static_cast<time_t>(1230811200); });  // 2009-01-01 12:00:00 UTC
  m_helper.ItemType = 10;
  m_helper.Artist = "Artist feat. Guest";
  m_helper.Album = "Best Of (Remastered) [Disc 1]";
  m_helper.Title = "Track";
  m_helper.NormalizeSearchTerms();
  std::string query;
  ASSERT_TRUE(m_helper.BuildAmazonQuery(query));
  // The signature's Base64 holds "+" and "=", sent as "%2B" and "%3D".
  EXPECT_EQ(query,
            "AWSAccessKeyId=AKIDEXAMPLE000000000&Artist=artist&AssociateTag=tag-20&ItemPage=1&Operation=ItemSearch"
            "&ResponseGroup=Images&SearchIndex=Music&Service=AWSECommerceService&Timestamp=2009-01-01T12%3A00%3A00Z"
            "&Title=best%20of&Version=2009-01-01&Signature=V1tRhrcW1wuVPCHEMZdhA0trVvJUd1TqGj%2BZvVqJkaw%3D");
  m_helper.ItemType = 11;
  ASSERT_TRUE(m_helper.BuildAmazonQuery(query));
  EXPECT_EQ(query.find("&Artist="), std::string::npos);
  EXPECT_NE(query.find("SearchIndex=Video&Service=AWSECommerceService&Timestamp=2009-01-01T12%3A00%3A00Z"
                       "&Title=track&Version"), std::string::npos);
}

TEST_F(OtherSourcesTest, AmazonItemsAndTheirPictures) {
  m_mock.Json("/large.jpg", "<html>no</html>");
  m_mock.Json("/medium.jpg", COnlineMock::Jpeg());
  const std::string base = m_mock.Base();
  m_mock.Json("/onca/xml", "<ItemSearchResponse><Items><Item><ASIN>A1</ASIN></Item>"
                           "<Item><ASIN>B3</ASIN><LargeImage><URL>" + base + "/large.jpg</URL></LargeImage>"
                           "<MediumImage><URL>" + base + "/medium.jpg</URL></MediumImage></Item>"
                           "<Item><ASIN>C3</ASIN></Item></Items></ItemSearchResponse>");
  m_helper.Source = 2;
  m_helper.ItemType = 10;
  m_helper.Album = "Album";
  ASSERT_TRUE(m_helper.Search());
  EXPECT_EQ(m_mock.Targets().at(0).rfind("/onca/xml?AWSAccessKeyId=", 0), 0u);
  COnlineMetadataHelperData* found = m_helper.GetAmazon("");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, m_helper.Results.Find("B3")->get());
  EXPECT_EQ(found->ImageSize, COnlineMock::Jpeg().size());
  EXPECT_EQ(m_helper.Results.Size(), 2u);  // the walk stops at the first item with a picture
  // The first result in enumeration order, which is A1 ("A1" falls in an earlier bucket than "B3").
  ASSERT_LT(COnlineResultMap<int>::Bucket("A1"), COnlineResultMap<int>::Bucket("B3"));
  EXPECT_EQ(m_helper.GetResultDetails(), m_helper.Results.Find("A1")->get());
}

TEST_F(OtherSourcesTest, AmazonAnswersWithoutItems) {
  struct {
    const char* answer;
    const char* log;
  } const cases[] = {
      {"<ItemSearchResponse><Error><Code>x</Code></Error></ItemSearchResponse>", "Error found:"},
      {"<ItemSearchResponse><Other/></ItemSearchResponse>", nullptr},
      {"<ItemSearchResponse><Items><Item>", "Not valid XML:"},
      {"plain text", "Not valid XML:"},
  };
  for (const auto& c : cases) {
    m_log->Clear();
    m_mock.Json("/onca/xml", c.answer);
    m_helper.Source = 2;
    m_helper.ItemType = 11;
    m_helper.Title = "Film";
    ASSERT_TRUE(m_helper.Search());
    EXPECT_EQ(m_helper.GetResultDetails(), nullptr) << c.answer;
    if (c.log) {
      EXPECT_TRUE(Logged(c.log)) << c.answer;
    }
  }
  m_helper.Title.clear();
  m_helper.Album.clear();
  EXPECT_FALSE(m_helper.SearchAmazon());
  EXPECT_TRUE(Logged("Album and title are both empty, not searching..."));
}

TEST(OnlineResultMapTest, EnumerationOrderAndReplacement) {
  COnlineResultMap<int> map;
  // "a" and "r" share bucket 12 (97 % 17 == 114 % 17); the newer comes first.
  map.Put("a", 1);
  map.Put("r", 2);
  map.Put("b", 3);  // bucket 13
  std::string order;
  map.ForEach([&](const std::string& key, int&) { order += key; return true; });
  EXPECT_EQ(order, "rab");
  map.Put("a", 9);
  EXPECT_EQ(*map.Find("a"), 9);
  EXPECT_EQ(map.Size(), 3u);
  EXPECT_EQ(map.First()->first, "r");
  // Bytes above 0x7F count as negative.
  EXPECT_EQ(COnlineResultMap<int>::Bucket("\xC3"), static_cast<size_t>(static_cast<uint32_t>(-61) % 17));
}
