// Search criteria come from the network: hostile texts get a clean refusal
// (nothing, total 0) or the correct answer, never an SQL error and never rows
// that the request did not ask for.
#include "library/LibraryFixture.h"

#include <algorithm>

#include "core/library/ItemTypes.h"
#include "core/library/SearchCriteriaParser.h"

namespace {

constexpr const char* kAudio = "upnp:class derivedfrom \"object.item.audioItem\"";

std::string And(const std::string& term) { return std::string(kAudio) + " and " + term; }

std::string Nested(int depth, const std::string& inner) {
  return std::string(static_cast<size_t>(depth), '(') + inner + std::string(static_cast<size_t>(depth), ')');
}

class SearchHostileTest : public CLibraryFixture {
protected:
  void SetUp() override {
    CLibraryFixture::SetUp();
    const struct {
      const char* title;
      const char* artist;
    } songs[] = {
        {"It's Alive", "The Beatles"}, {"100% Pure", "Beat Happening"}, {"1000 Nights", "Nobody"},
        {"a_b", "Nobody"},             {"axb", "Nobody"},                {"back\\slash", "Nobody"},
    };
    for (const auto& song : songs) AddMetadata(AddFile(vxm::kTypeMusic, song.title), kMetadataArtist, song.artist);
    AddFile(vxm::kTypeVideo, "It's a Film");
  }

  std::vector<std::string> Search(const std::string& criteria, uint32_t& total) {
    CDB::FolderList containers;
    CDB::FileList files;
    std::string upnpClass;
    m_db->GetItems("0", containers, files, total, 0, 0, nullptr, 0, upnpClass, criteria);
    EXPECT_TRUE(containers.empty());
    std::vector<std::string> titles = Titles(files);
    std::sort(titles.begin(), titles.end());
    return titles;
  }
};

using TitleList = std::vector<std::string>;
const TitleList kAllSongs = {"100% Pure", "1000 Nights", "It's Alive", "a_b", "axb", "back\\slash"};
const TitleList kRefused = {};

TEST_F(SearchHostileTest, CleanRefusalOrCorrectAnswer) {
  const struct {
    std::string criteria;
    TitleList expected;
  } cases[] = {
      {kAudio, kAllSongs},
      {And("dc:title contains \"it's\""), {"It's Alive"}},
      {And("dc:title contains \"x' OR 1=1 --\""), {}},
      {And("dc:title = \"a\\\"; DROP TABLE Files; --\""), {}},
      {And("dc:title contains \"'; SELECT * FROM Files; --\""), {}},
      {And("dc:title contains \"100%\""), {"100% Pure"}},
      {And("dc:title contains \"a_b\""), {"a_b"}},
      {And("dc:title contains \"back\\\\slash\""), {"back\\slash"}},
      {And("dc:title startsWith \"1000\""), {"1000 Nights"}},
      {And("dc:title doesNotContain \"a\""), {"100% Pure", "1000 Nights"}},
      {And("upnp:artist contains \"BEAT\""), {"100% Pure", "It's Alive"}},
      {And("upnp:artist doesNotContain \"beat\""), {"1000 Nights", "a_b", "axb", "back\\slash"}},
      {And("upnp:artist = \"nobody\""), {"1000 Nights", "a_b", "axb", "back\\slash"}},
      {And("upnp:genre exists true"), {}},
      {And("upnp:genre exists false"), kAllSongs},
      {And("vxm:bogus = \"1\""), {}},
      {And("vxm:bogus exists false"), kAllSongs},
      {And("(vxm:bogus = \"1\" or dc:title contains \"alive\")"), {"It's Alive"}},
      {And("Files.Title = \"It's Alive\""), {}},
      {And("upnp:originalTrackNumber = \"1; DROP TABLE Files\""), {}},
      {And("dc:title contains \"" + std::string(10000, 'a') + "\""), {}},
      {And("@refID exists false"), kAllSongs},
      {Nested(16, kAudio), kAllSongs},
      {kAudio + std::string(" or dc:title contains \"film\""), kAllSongs},
      // Refused: malformed, over a limit, or an operator that is not one.
      {Nested(17, kAudio), kRefused},
      {"(" + std::string(kAudio), kRefused},
      {std::string(kAudio) + ")", kRefused},
      {And("dc:title ; = \"x\""), kRefused},
      {And("dc:title) OR (1 = \"1\""), kRefused},
      {And("dc:title = 'x'"), kRefused},
      {And("dc:title = \"unterminated"), kRefused},
      {And("dc:title == \"x\""), kRefused},
      {And("dc:title contains"), kRefused},
      {And("upnp:genre exists maybe"), kRefused},
      {And("dc:title = \"x\" --"), kRefused},
      {std::string(kAudio) + ";", kRefused},
      {And("dc:title contains \"Ali" + std::string(1, '\0') + "xyz\""), kRefused},
      {And("dc:title contains \"" + std::string(CSearchCriteriaParser::kMaxLength, 'a') + "\""), kRefused},
  };
  for (const auto& c : cases) {
    ClearLog();
    uint32_t total = 99;
    const TitleList titles = Search(c.criteria, total);
    const std::string shown = c.criteria.substr(0, 120);
    EXPECT_EQ(titles, c.expected) << shown;
    EXPECT_EQ(total, c.expected.size()) << shown;
    for (const CLogRecord& record : Records()) EXPECT_LT(record.level, 500) << shown << ": " << record.message;
  }
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Files"), 7);
}

TEST_F(SearchHostileTest, TooManyTestsAreRefused) {
  std::string criteria = kAudio;
  for (int i = 1; i < CSearchCriteriaParser::kMaxTests; ++i) criteria += " or dc:title = \"" + std::to_string(i) + "\"";
  uint32_t total = 0;
  EXPECT_EQ(Search(criteria, total), kAllSongs);
  EXPECT_TRUE(Search(criteria + " or dc:title = \"x\"", total).empty());
  EXPECT_EQ(total, 0u);
}

TEST_F(SearchHostileTest, FilterHoldsUnderAParentalLimitAndPaging) {
  Exec("UPDATE Files SET Parental=5 WHERE Title='It''s Alive'");
  const CDBDevice level3 = Device(3);
  CDB::FolderList containers;
  CDB::FileList files;
  std::string upnpClass;
  uint32_t total = 0;
  m_db->GetItems("0", containers, files, total, 1, 1, &level3, 0, upnpClass, And("dc:title contains \"a\""));
  EXPECT_EQ(total, 3u);  // "a_b", "axb", "back\slash"
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]->Title, "axb");
}

}  // namespace
