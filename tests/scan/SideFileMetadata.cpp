// Metadata side files beside a video: one fixture per kind, the search order,
// and the ".tgmd" container's limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/library/DBItemFile.h"
#include "core/scan/ThreadProcessFile.h"
#include "core/scan/ZipStoredEntry.h"
#include "kit/LogManager.h"
#include "support/TestEnv.h"

namespace {

// One ZIP local file header with its data; `method` 0 stored, 8 deflated.
std::string ZipEntry(const std::string& name, const std::string& data, int method = 0, uint32_t claimed = 0) {
  // Writes the lowest byte first, as ZIP does: le(20, 2) gives the bytes 14 00 in hex.
  auto le = [](uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
  };
  // A claimed size of zero means the real length, so an entry can overstate its data but not claim
  // to be empty.
  const uint32_t size = claimed ? claimed : static_cast<uint32_t>(data.size());
  // The fields follow the ZIP local header: version, flags, method, time and date, checksum, both
  // sizes, name length and extra length, 30 bytes with the signature. The checksum stays zero and
  // no central directory follows, so a reader has to work from local headers alone. Method 8
  // changes only the number; the data is still written as given.
  return "PK\x03\x04" + le(20, 2) + le(0, 2) + le(static_cast<uint32_t>(method), 2) + le(0, 4) + le(0, 4) +
         le(size, 4) + le(size, 4) + le(static_cast<uint32_t>(name.size()), 2) + le(0, 2) + name + data;
}

// Order and duplicates are kept, so a comparison with the expected list checks both.
std::vector<std::string> Values(const CDBItemFile::MetadataList& list) {
  std::vector<std::string> values;
  for (const auto& value : list) values.push_back(value->Data);
  return values;
}

// Collects the log of each test and gives every Read a folder of its own, so a search that climbs
// to parent folders does not meet the side files of another case.
class SideFileMetadata : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    CLogManager::VXMM().SetLevel(LOG_ALL);
    CLogManager::Instance().AddHandler(m_log);
  }
  void TearDown() override {
    // The log manager is shared by the whole process, so the handler and level set for this test
    // must not reach the next one.
    CLogManager::Instance().RemoveHandler(m_log);
    CLogManager::Instance().Reset();
    CTestEnv::TearDown();
  }
  // Writes `files` (name, text) into a new folder; the item read for `media` there.
  std::unique_ptr<CDBItemFile> Read(const std::string& media, const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string folder = Root() + "case" + std::to_string(++m_cases) + "/";
    for (const auto& [name, text] : files) {
      // Names may hold folders, as in "Season 1/Metadata/Ep.xml".
      std::filesystem::create_directories(std::filesystem::path(folder + name).parent_path());
      EXPECT_TRUE(vxmtest::WriteFile(folder + name, text));
    }
    auto item = std::make_unique<CDBItemFile>();
    // The media file itself is never written; the search for side files needs only its path.
    CThreadProcessFile::LoadExternalMetadata(folder + media, *item);
    return item;
  }
  std::shared_ptr<CLogCaptureHandler> m_log = std::make_shared<CLogCaptureHandler>();
  int m_cases = 0;
};

TEST_F(SideFileMetadata, EveryKindFillsItsFields) {
  // Where a case has two sources for a value, the expected one shows which wins: "Nfo Title" from
  // movie.nfo over the original title in mymovies.xml, and the episode's own Metadata file over
  // series.xml one folder up.
  const struct {
    const char* media;
    // The names also test the matching: "Film.XML" belongs to Film.mkv despite its case, while the
    // container's "NFO.bak" comes first and must be passed over for the exact "NFO".
    std::vector<std::pair<std::string, std::string>> files;
    std::string title;
    // Ratings drop their fraction, 7.5 to 7. PG, PG-13 and R give 2, 3 and 4; in the JSON the
    // first US entry counts, in either case, so PG-13 wins over the later R. An aired date of
    // 2010-07-16 beats the year 2001. The real 40375.5 counts days from 1899-12-30 and falls in
    // July 2010; the 30000 in x.modd would give 1982.
    int year, month, parental, rating;
    // Splitting depends on the kind: "Drama, Comedy" becomes two genres in Film.XML, where the
    // later "drama" is dropped as a duplicate, but stays one in movie.nfo. The container's second
    // genre element, G3, is not taken.
    std::vector<std::string> genres, artists, creators, studios;
    std::string album;
  } cases[] = {
      {"Film.mkv",
       {{"Film.XML", "\xEF\xBB\xBF<Title><LocalTitle>Local</LocalTitle><OriginalTitle>Orig</OriginalTitle>"
                     "<ProductionYear>1999</ProductionYear><ParentalRating><Value>PG</Value></ParentalRating>"
                     "<MPAARating>R</MPAARating><Genres><Genre>Drama, Comedy</Genre><Genre>drama</Genre></Genres>"
                     "<Persons><Person><Type> Actor </Type><Name>A1</Name></Person><Person><Type>Director</Type>"
                     "<Name>D1</Name></Person><Person><Type>Writer</Type><Name>W</Name></Person></Persons>"
                     "<Studios><Studio>S1,S2</Studio></Studios><Rating>7.5</Rating></Title>"}},
       "Local", 1999, 0, 4, 7, {"Drama", "Comedy"}, {"A1"}, {"D1"}, {"S1", "S2"}, ""},
      {"Film.mkv",
       {{"mymovies.xml", "<Item><LocalTitle></LocalTitle><OriginalTitle>Orig</OriginalTitle></Item>"},
        {"movie.nfo", "<movie><TITLE>Nfo Title</TITLE><year>2001</year><aired>2010-07-16</aired><mpaa>PG-13</mpaa>"
                      "<genre>Drama, Comedy</genre><actor><name>B1</name></actor><actor><name>B2</name></actor>"
                      "<director>D2</director><album>Alb</album></movie>"}},
       "Nfo Title", 2010, 7, 3, 0, {"Drama, Comedy"}, {"B1", "B2"}, {"D2"}, {}, "Alb"},
      {"Film.mkv",
       {{"Film.mkv.tgmd", ZipEntry("NFO.bak", "<movie><title>No</title></movie>") +
                              ZipEntry("NFO", "<movie><title>Zip Title</title><year>1984</year>"
                                              "<certification>PG</certification><genre><name>G1</name>"
                                              "<name>G2</name></genre><genre><name>G3</name></genre></movie>")}},
       "Zip Title", 1984, 0, 2, 0, {"G1", "G2"}, {}, {}, {}, ""},
      {"Film.mkv",
       {{"tmdb3.json", R"({"title":"Json Title","vote_average":7.5,"genres":[{"name":"Action"}],
           "production_companies":[{"name":"P1"}],"release_date":"2012-05-04",
           "releases":{"countries":[{"iso_3166_1":"GB","certification":"15"},{"iso_3166_1":"us","certification":"PG-13"},
           {"iso_3166_1":"US","certification":"R"}]},"casts":{"cast":[{"name":"C1"}],"crew":[{"name":"W1"}]}})"}},
       "Json Title", 0, 0, 3, 7, {"Action"}, {"C1"}, {"W1"}, {"P1"}, ""},
      {"Season 1/Ep.avi",
       {{"series.xml", "<Series><EpisodeName>Ep</EpisodeName><SeriesName>Show</SeriesName>"
                       "<Genre>|Drama|Comedy|</Genre><Actors>|X|Y|</Actors><GuestStars>Z</GuestStars>"
                       "<FirstAired>2005-03-01</FirstAired></Series>"},
        {"Season 1/Metadata/Ep.xml", "<Item><EpisodeName>Metadata Ep</EpisodeName></Item>"}},
       "Metadata Ep", 2005, 3, 0, 0, {"Drama", "Comedy"}, {"X", "Y", "Z"}, {}, {}, "Show"},
      {"x.m2ts",
       {{"x.m2ts.modd", "<plist><dict><key>MetaDataList</key><array><dict><key>DateTimeOriginal</key>"
                        "<real>40375.5</real></dict></array></dict></plist>"},
        {"x.modd", "<plist><dict><key>MetaDataList</key><array><dict><key>DateTimeOriginal</key>"
                   "<real>30000</real></dict></array></dict></plist>"}},
       "", 2010, 7, 0, 0, {}, {}, {}, {}, ""},
  };
  for (const auto& c : cases) {
    // Most cases share the media name Film.mkv, so the first side file tells them apart in a
    // failure.
    SCOPED_TRACE(c.files[0].first);
    const auto item = Read(c.media, c.files);
    EXPECT_EQ(item->Title, c.title);
    EXPECT_EQ(item->SortTitle, c.title);
    EXPECT_EQ(item->Year, c.year);
    EXPECT_EQ(item->Month, c.month);
    EXPECT_EQ(item->Parental, c.parental);
    EXPECT_EQ(item->Rating, c.rating);
    EXPECT_EQ(Values(item->Genres), c.genres);
    EXPECT_EQ(Values(item->Artists), c.artists);
    EXPECT_EQ(Values(item->Creators), c.creators);
    EXPECT_EQ(Values(item->Studios), c.studios);
    EXPECT_EQ(item->AlbumName, c.album);
  }
}

TEST_F(SideFileMetadata, SeriesBesideTheFileStopsTheClimb) {
  // The nearer file names no series. The album staying empty shows that the upper file is not used
  // even to fill gaps.
  const auto item = Read("Show/Season/Ep.avi", {{"Show/Season/SERIES.xml", "<Series><EpisodeName>Here</EpisodeName></Series>"},
                                                {"Show/series.xml", "<Series><SeriesName>Up</SeriesName></Series>"}});
  EXPECT_EQ(item->Title, "Here");
  EXPECT_EQ(item->AlbumName, "");
  // Without the nearer file the upper one is found, so the empty album above came from stopping
  // early.
  const auto climbed = Read("Show/Season/Ep.avi", {{"Show/series.xml", "<Series><SeriesName>Up</SeriesName></Series>"}});
  EXPECT_EQ(climbed->AlbumName, "Up");
}

TEST_F(SideFileMetadata, BadFilesChangeNothing) {
  // All five lie in one folder: an empty file, unclosed XML, a document type with an entity, JSON
  // lacking a value and an entry marked as deflated. The title stays empty only if none of them
  // supplies one.
  const auto item = Read("Film.mkv", {{"Film.nfo", ""},
                                      {"movie.nfo", "<movie><title>x"},
                                      {"tvshow.nfo", "<!DOCTYPE x [<!ENTITY a 'b'>]><tvshow><title>&a;</title></tvshow>"},
                                      {"tmdb3.json", "{\"title\": }"},
                                      {"Film.mkv.tgmd", ZipEntry("NFO", "<movie><title>Deflated</title></movie>", 8)}});
  EXPECT_EQ(item->Title, "");
  EXPECT_TRUE(m_log->Contains("Unable to parse external metadata file", LOG_SEVERE));
  // The closing brace, where a value was due, is the 11th character of the first line.
  EXPECT_TRUE(m_log->Contains("Error in JSON: 1 11 11:", LOG_SEVERE));
  // A vote counts only when written with a fraction: 7 leaves the rating at 0, while 7.5 gave 7
  // above.
  const auto integer = Read("Film.mkv", {{"tmdb3.json", R"({"vote_average": 7})"}});
  EXPECT_EQ(integer->Rating, 0);
}

TEST_F(SideFileMetadata, ContainerLengthsAreCheckedAgainstTheFile) {
  const std::string path = Root() + "x.tgmd";
  // The header claims 1 GiB in a file of 41 bytes, so the length has to be held against the file
  // before it is used.
  ASSERT_TRUE(vxmtest::WriteFile(path, ZipEntry("NFO", "<movie/>", 0, 1u << 30)));
  EXPECT_EQ(ReadZipNfo(path), "");
  const std::string cover(70000, 'c');  // spans blocks
  // The filler puts the signature six bytes before the 64 KiB mark, so the header straddles it,
  // and the 70000 bytes of data run past the 128 KiB mark as well. The entry also does not start
  // at the beginning of the file.
  ASSERT_TRUE(vxmtest::WriteFile(path, std::string(65530, 'z') + ZipEntry("COVER", cover)));
  const std::string out = Root() + "cover.out";
  EXPECT_TRUE(SaveZipCoverToFile(path, out));
  EXPECT_EQ(vxmtest::ReadFile(out), cover);
  // One byte more than 1 MiB, with an honest length, so it is the size of the text alone that
  // refuses it.
  ASSERT_TRUE(vxmtest::WriteFile(path, ZipEntry("NFO", std::string((1 << 20) + 1, 'n'))));
  EXPECT_EQ(ReadZipNfo(path), "");  // over the text cap
}

TEST_F(SideFileMetadata, LargeSparseContainerIsReadInBlocks) {
  const std::string path = Root() + "big.tgmd";
  const std::string entry = ZipEntry("NFO", "<movie><title>At The End</title></movie>");
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Writing at 200 MiB leaves a hole before the entry, which reads as zeros and takes next to no
  // disk space.
  ASSERT_EQ(pwrite(fd, entry.data(), entry.size(), 200LL << 20), static_cast<ssize_t>(entry.size()));
  close(fd);
  const long growth =
      vxmtest::PeakGrowthKb([&] { EXPECT_EQ(ReadZipNfo(path), "<movie><title>At The End</title></movie>"); });
  // The limit is in KiB: 20 MiB, a tenth of the file, so loading it whole would fail here.
  EXPECT_LT(growth, 20 * 1024);
}

}  // namespace
