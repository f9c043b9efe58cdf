// The manager's online lookups against the same mock services, settings and
// keys as the server's lookups, and downloads kept in a temporary file.
#include <unistd.h>

#include <functional>

#include "common/PathUtils.h"
#include "core/db/DBFuncs.h"
#include "kit/Downloader.h"
#include "kit/LoopbackHttpServer.h"
#include "online/OnlineTestEnv.h"
#include "support/TestEnv.h"

namespace {

// Feeds the online helper canned replies and a local mock service, then checks the records it
// builds and the requests it sends. A test picks a service through Source, puts a search answer in
// Reply and asks for a result by position or id; the helper fetches details where needed and keeps
// the record in Results for the next call. Counting the mock's requests shows when a kept record
// was used. A separate fixture with its own small server covers downloads that end in a temporary
// file.
constexpr const char* kMovie = R"({
  "id": "9", "title": "Up", "release_dates": {"dvd": "2009-11-10"},
  "mpaa_rating": "PG", "ratings": {"critics_score": 87}, "synopsis": "", "critics_consensus": "Lovely.",
  "genres": ["Animation", "animation", "Family"],
  "abridged_cast": [{"name": "Ed Asner"}, {"name": "ED ASNER"}, {"role": "x"}, {"name": "Jordan Nagai"}],
  "abridged_directors": [{"name": "Pete Docter"}], "studio": "Pixar",
  "posters": {"detailed": "BASE/poster.png", "thumbnail": "BASE/thumb.png"}
})";

class OnlineLookupsTest : public COnlineHelperTest {
protected:
  // A Rotten Tomatoes search answer of `count` movies with ids 1..count.
  static std::string Search(int count) {
    // Only ids are given, so everything else has to come from the detail request. Search(2) gives
    // a total of 2 and movies with the ids "1" and "2".
    std::string movies;
    for (int i = 1; i <= count; ++i) movies += std::string(i > 1 ? "," : "") + R"({"id": ")" + std::to_string(i) + "\"}";
    return R"({"total": )" + std::to_string(count) + R"(, "movies": [)" + movies + "]}";
  }
  // The mock's address is known only at run time, so the poster links carry BASE until it is
  // filled in here. The text is taken by value, which leaves the constant unchanged.
  std::string Movie(std::string text) {
    vxm::ReplaceAll(text, "BASE", m_mock.Base());
    return text;
  }
};

TEST_F(OnlineLookupsTest, ResultCounts) {
  // Source 1 counts by "total" and source 5 by "total_results"; valid JSON with the other's field
  // gives 0 and an unpack error. Text that is not JSON also gives 0 but without that error, and
  // sources 2 and 3 give 0 even though "total" is there.
  const struct {
    int source;
    const char* reply;
    int count;
    bool unpackError;
  } cases[] = {
      {1, R"({"total": 12, "movies": []})", 12, false},
      {5, R"({"page": 1, "total_results": 7})", 7, false},
      {1, R"({"total_results": 7})", 0, true},
      {5, R"({"total": 3})", 0, true},
      {1, "<html>", 0, false},
      {2, R"({"total": 12})", 0, false},
      {3, R"({"total": 12})", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // Without clearing, the error of an earlier row would still be found in rows that expect none.
    m_log->Clear();
    m_helper.Source = c.source;
    m_helper.Reply = c.reply;
    EXPECT_EQ(m_helper.GetCountJSON(), c.count);
    EXPECT_EQ(Logged("Error unpacking JSON"), c.unpackError);
  }
  // The count is taken from the held reply alone, so nothing may reach the mock.
  EXPECT_EQ(m_mock.Count(), 0u);
}

TEST_F(OnlineLookupsTest, ReviewsMovieDetails) {
  m_mock.Json("/api/public/v1.0/movies/1.json", Movie(kMovie));
  m_mock.Json("/poster.png", COnlineMock::Png());
  m_helper.Source = 1;
  m_helper.Reply = Search(5);
  // Position 0 is looked up in the search answer, which gives id "1", and that id is then used for
  // the detail request.
  COnlineMetadataHelperData* record = m_helper.GetItemJSONRottenTomatoes(0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(m_mock.TargetsOf("/api/public/v1.0/movies/1.json").at(0),
            std::string("/api/public/v1.0/movies/1.json?apikey=") + vxmtest::kReviewsKey + "&page_limit=50");
  EXPECT_EQ(record->Title, "Up");
  EXPECT_EQ(record->Date, "2009-11-10");
  EXPECT_EQ(record->Certification, "PG");
  // The score of 87 is brought down to a scale of ten and cut, not rounded: 8.7 becomes 8.
  EXPECT_EQ(record->Rating, 8);
  EXPECT_EQ(record->Plot, "Lovely.");  // the synopsis is there but empty
  // Duplicates are dropped without regard to case, and the first spelling stays. In the cast, the
  // entry without a name is skipped too.
  EXPECT_EQ(vxmtest::Names(record->Genres), "Animation|Family");
  EXPECT_EQ(vxmtest::Names(record->Actors), "Ed Asner|Jordan Nagai");
  EXPECT_EQ(vxmtest::Names(record->Directors), "Pete Docter");
  EXPECT_EQ(vxmtest::Names(record->Studios), "Pixar");
  EXPECT_EQ(record->ImageSize, COnlineMock::Png().size());  // "detailed" before "thumbnail"
  EXPECT_EQ(m_mock.TargetsOf("/thumb.png").size(), 0u);
  // Asked again, by position or by id: no new request.
  const size_t requests = m_mock.Count();
  // The same pointer must come back, so the record is held by the helper and not built again.
  EXPECT_EQ(m_helper.GetItemJSONRottenTomatoes(0), record);
  EXPECT_EQ(m_helper.GetItemJSONRottenTomatoes(std::string("1")), record);
  EXPECT_EQ(m_mock.Count(), requests);
  // Past the end of the answer.
  EXPECT_EQ(m_helper.GetItemJSONRottenTomatoes(5), nullptr);
  // Five movies have positions 0 to 4, so 5 is the first one past the end.
  EXPECT_TRUE(Logged("Index 5 larger than array size 5"));
  EXPECT_EQ(m_helper.GetItemJSONRottenTomatoes(-1), nullptr);
}

TEST_F(OnlineLookupsTest, ReviewsFieldRules) {
  // Each movie has only the fields its rule needs, so other messages are logged as well and the
  // row looks for just one. A missing score leaves the rating at -1, while a score that is not a
  // number gives 0. The consensus is used only when a synopsis field exists but is empty.
  const struct {
    const char* name;
    const char* movie;
    std::function<bool(const COnlineMetadataHelperData&)> check;
    const char* logged;
  } cases[] = {
      {"no synopsis: the consensus is not taken", R"({"critics_consensus": "Good."})",
       [](const auto& r) { return r.Plot.empty(); }, "Unable to retrieve description"},
      {"a score that is not a number", R"({"ratings": {"critics_score": "high"}})",
       [](const auto& r) { return r.Rating == 0; }, "Unable to retrieve title"},
      {"no score", R"({"ratings": {}})", [](const auto& r) { return r.Rating == -1; },
       "Unable to retrieve critics score"},
      {"no ratings", R"({"title": "T"})", [](const auto& r) { return r.Title == "T" && r.Rating == -1; },
       "Unable to retrieve ranking"},
      {"genres not an array", R"({"genres": "Drama"})", [](const auto& r) { return r.Genres.empty(); },
       "Genres not an array"},
      {"the theatre date first", R"({"release_dates": {"theater": "2009-05-29", "dvd": "2009-11-10"}})",
       [](const auto& r) { return r.Date == "2009-05-29"; }, "Unable to retrieve posters"},
  };
  int id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_log->Clear();
    // Every row needs an id not used before, starting at 101. With a repeated id the helper would
    // return the record it already holds and never ask for the new answer.
    const std::string movieId = std::to_string(++id);
    m_mock.Json("/api/public/v1.0/movies/" + movieId + ".json", c.movie);
    COnlineMetadataHelperData* record = m_helper.GetItemJSONRottenTomatoes(movieId);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(c.check(*record));
    EXPECT_TRUE(Logged(c.logged));
  }
}

TEST_F(OnlineLookupsTest, ReviewsRequestsAreSafeAndKeyed) {
  // An id from an answer cannot leave the movie path.
  m_mock.Json("/api/public/v1.0/movies/..%2Fx%3Fy.json", R"({"title": "Odd"})");
  // The slash and the question mark must arrive as %2F and %3F. Unescaped, they would change the
  // path and start the query too early.
  COnlineMetadataHelperData* odd = m_helper.GetItemJSONRottenTomatoes(std::string("../x?y"));
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->Title, "Odd");
  // An answer that is not JSON is not kept: asking again asks the service again.
  m_mock.Raw("/api/public/v1.0/movies/7.json", COnlineMock::Answer(200, "<html>busy</html>"));
  EXPECT_EQ(m_helper.GetItemJSONRottenTomatoes(std::string("7")), nullptr);
  EXPECT_EQ(m_helper.GetItemJSONRottenTomatoes(std::string("7")), nullptr);
  EXPECT_EQ(m_mock.TargetsOf("/api/public/v1.0/movies/7.json").size(), 2u);
  // Without a key nothing is sent.
  COnlineSettings settings = vxmtest::MockSettings(m_mock.Base());
  settings.RottenTomatoesKey.clear();
  m_helper.SetSettings(settings);
  const size_t requests = m_mock.Count();
  EXPECT_FALSE(m_helper.GetRottenTomatoes("8"));
  EXPECT_EQ(m_mock.Count(), requests);
}

TEST_F(OnlineLookupsTest, ResultsByPosition) {
  // Amazon: the held results in their own order; past them, none.
  m_helper.Source = 2;
  m_helper.Reply = "<ItemSearchResponse><Items><Item><ASIN>A1</ASIN></Item><Item><ASIN>C3</ASIN></Item>"
                   "</Items></ItemSearchResponse>";
  std::vector<COnlineMetadataHelperData*> order;
  // The first call also reads the reply into Results, so it has to come before the walk that
  // collects the order.
  ASSERT_NE(m_helper.GetResultDetails(0), nullptr);
  // The order is taken from the container itself, so the test does not assume that A1 comes before
  // C3. Returning true continues the walk.
  m_helper.Results.ForEach([&](const std::string&, std::unique_ptr<COnlineMetadataHelperData>& r) {
    order.push_back(r.get());
    return true;
  });
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(m_helper.GetResultDetails(0), order[0]);
  EXPECT_EQ(m_helper.GetResultDetails(1), order[1]);
  EXPECT_EQ(m_helper.GetResultDetails(2), nullptr);

  // The movie-lookup service: the result of that number, with its details.
  const char* path = "/func/vexmira_vido.php";
  m_mock.Json(path, "<vexmira_results_i><i>m1</i><i>m2</i></vexmira_results_i>");
  m_helper.Source = 3;
  ASSERT_TRUE(m_helper.Search());
  // Search and details use the same path and differ only in the query, so the mock's answer has to
  // be exchanged between the two calls.
  m_mock.Json(path, "<vexmira_results_m><title>Second</title></vexmira_results_m>");
  COnlineMetadataHelperData* second = m_helper.GetResultDetails(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second, m_helper.Results.Find("m2")->get());
  EXPECT_EQ(second->Title, "Second");
  EXPECT_EQ(m_mock.TargetsOf(path).back(), std::string(path) + "?k=" + vxmtest::kLookupKey + "&a=m&i=m2");
  EXPECT_EQ(m_helper.GetResultDetails(2), nullptr);

  // TheMovieDB: the movie at a position of the search answer.
  m_mock.Json("/3/movie/604", R"({"title": "Reloaded"})");
  m_helper.Source = 5;
  // Position 1 holds id 604, which is the movie the mock answers for.
  m_helper.Reply = R"({"total_results": 2, "results": [{"id": 603}, {"id": 604}]})";
  COnlineMetadataHelperData* movie = m_helper.GetItemJSONTheMovieDB(1, "en");
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->Title, "Reloaded");
  EXPECT_EQ(m_helper.GetItemJSONTheMovieDB(2, "en"), nullptr);
  EXPECT_TRUE(Logged("Index 2 larger than array size 2"));
  EXPECT_EQ(m_helper.GetResultDetails(0), nullptr);  // not for this source
}

class DownloadToFileTest : public CTestEnv {};

TEST_F(DownloadToFileTest, KeepsTheBytesInATemporaryFile) {
  std::string head;
  // The handler stores each request in head, so after a download returns, head shows the request
  // it sent. Paths not listed get a 404.
  vxmtest::CLoopbackHttpServer server([&](const std::string& path, const std::string& request) {
    head = request;
    if (path == "/list.m3u") return vxmtest::CLoopbackHttpServer::Answer(200, "#EXTM3U\nhttp://a/b\n");
    if (path == "/empty") return vxmtest::CLoopbackHttpServer::Answer(200, "");
    return vxmtest::CLoopbackHttpServer::Answer(404, "none");
  });
  const std::string kept = CDBFuncs::DoDownload(server.Url("/list.m3u"), "VXM-Test/1");
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(vxmtest::ReadFile(kept), "#EXTM3U\nhttp://a/b\n");
  // A result of 0 means that the file name starts with "td_".
  EXPECT_EQ(vxm::FileName(kept).rfind("td_", 0), 0u);
  EXPECT_NE(head.find("User-Agent: VXM-Test/1\r\n"), std::string::npos);
  // The caller owns the file that DoDownload returns and has to delete it.
  unlink(kept.c_str());

  // An empty agent does not send an empty header: the downloader's default is used.
  const std::string ownAgent = CDBFuncs::DoDownload(server.Url("/list.m3u"), "");
  ASSERT_FALSE(ownAgent.empty());
  EXPECT_NE(head.find("User-Agent: " + CDownloader::GetDefaultUserAgent() + "\r\n"), std::string::npos);
  unlink(ownAgent.c_str());

  // An empty body counts as a failure just like a 404, so callers need to test only for an empty
  // path.
  EXPECT_EQ(CDBFuncs::DoDownload(server.Url("/empty"), ""), "");
  EXPECT_EQ(CDBFuncs::DoDownload(server.Url("/missing"), ""), "");
  // Nothing but http and https, and nothing without an address.
  EXPECT_EQ(CDBFuncs::DoDownload("file:///etc/hostname", ""), "");
  EXPECT_EQ(CDBFuncs::DoDownload("", ""), "");
}

}  // namespace
