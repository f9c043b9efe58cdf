#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

#include "TagFixtures.h"
#include "core/info/TagLibHelper.h"
#include "kit/LogManager.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

namespace {

using Strings = std::vector<std::string>;

Strings Values(const CDBItemFile::MetadataList& list) {
  Strings values;
  for (const auto& value : list) values.push_back(value->Data);
  return values;
}

class TagLibHelperTest : public ::testing::Test {
protected:
  // Fixtures are made on first use and kept for the suite.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/vxmtags-XXXXXX";
    if (mkdtemp(pattern) == nullptr || !vxmtest::HaveFfmpeg()) return;
    s_folder = std::string(pattern) + "/";
  }
  static void TearDownTestSuite() {
    if (!s_folder.empty()) vxmtest::RemoveTree(s_folder);
    s_folder.clear();
    s_paths.clear();
  }
  void SetUp() override {
    if (s_folder.empty()) GTEST_SKIP() << "ffmpeg is missing";
    CLogManager::VXMM().SetLevel(LOG_ALL);
    CLogManager::Instance().AddHandler(m_log);
  }
  void TearDown() override {
    CLogManager::Instance().RemoveHandler(m_log);
    CLogManager::Instance().Reset();
  }
  static std::string Fixture(const std::string& name) {
    std::string& path = s_paths[name];
    if (path.empty()) path = vxmtest::MakeTagFixture(s_folder, name);
    EXPECT_FALSE(path.empty()) << name;
    return path;
  }
  // Reads `path` with a picture wanted; the picture as text.
  std::string Read(const std::string& path, CDBItemFile& item, bool expected = true) {
    std::unique_ptr<uint8_t[]> picture;
    uint32_t size = 0;
    EXPECT_EQ(m_helper.GetFileInformation(path, item, true, picture, size, true), expected) << path;
    return picture ? std::string(reinterpret_cast<const char*>(picture.get()), size) : std::string();
  }

  static inline std::string s_folder;
  static inline std::map<std::string, std::string> s_paths;
  CTagLibHelper m_helper;
  std::shared_ptr<CLogCaptureHandler> m_log = std::make_shared<CLogCaptureHandler>();
};

TEST_F(TagLibHelperTest, EveryFormatGivesItsFieldsAndPicture) {
  const Strings two = {"Artist One", "Artist Two"};
  struct SExpect {
    const char* name;
    Strings artists, albumArtists, creators, studios;
    std::string description;
    int rating;
    std::string picture;
  } rows[] = {
      {"mp3_v24", two, {"A", "B"}, {"Composer", "b"}, {}, "A comment", 8, "APIC24"},
      {"mp3_v23", two, {"A", "B"}, {"Composer", "b"}, {}, "[MOOD] calm", 3, "BACK23"},
      {"mp3_v1", two, {}, {}, {}, "A comment", 0, ""},
      {"mp3_ape", two, {}, {}, {}, "A comment", 0, "MP3APE"},
      // TagLib joins the two ARTIST fields with a blank; ALBUM ARTIST sorts before ALBUMARTIST.
      {"flac", {"Artist One", "Artist Two Third"}, {"solo"}, {}, {}, "A comment", 0, "FLACPIC"},
      {"ogg", two, {}, {}, {}, "A comment", 0, ""},
      {"m4a", two, {}, {}, {}, "A comment", 0, "MP4PIC"},
      {"wma", two, {"X", "Y"}, {}, {"Label"}, "A comment", 0, "ASF1"},
      {"wma_ape", two, {"X", "Y"}, {}, {"Label"}, "A comment", 0, "HELD"},  // the earlier picture stays
      {"wv", two, {}, {}, {}, "A comment", 0, "WVPIC"},
      {"mpc", two, {}, {}, {}, "A comment", 0, "MPCPIC"},
      {"ape", two, {}, {}, {}, "A comment", 0, "APEPIC"},
      {"tta", two, {"A", "B"}, {}, {}, "A comment", 0, "TTAPIC"},
      {"wav", two, {}, {}, {}, "A comment", 0, "WAVPIC"},
      {"aiff", two, {}, {}, {}, "A comment", 0, "AIFFPIC"},
  };
  for (const SExpect& row : rows) {
    SCOPED_TRACE(row.name);
    CDBItemFile item;
    item.Rating = 5;
    std::string picture = Read(Fixture(row.name), item);
    EXPECT_EQ(item.Title, vxmtest::kTagTitle);
    EXPECT_EQ(item.AlbumName, vxmtest::kTagAlbum);
    EXPECT_EQ(Values(item.Genres), Strings{vxmtest::kTagGenre});
    EXPECT_EQ(item.Year, static_cast<int>(vxmtest::kTagYear));
    EXPECT_EQ(item.TrackOrder, static_cast<int>(vxmtest::kTagTrack));
    EXPECT_EQ(Values(item.Artists), row.artists);
    EXPECT_EQ(Values(item.AlbumArtists), row.albumArtists);
    EXPECT_EQ(Values(item.Creators), row.creators);
    EXPECT_EQ(Values(item.Studios), row.studios);
    EXPECT_EQ(item.Description, row.description);
    EXPECT_EQ(item.Rating, row.rating);  // the MPEG reader always writes it
    EXPECT_EQ(picture, row.picture);
  }
}

TEST_F(TagLibHelperTest, TagsOnlyInAnInfoChunkAreNotRead) {
  CDBItemFile item;
  item.Title = "Kept";
  EXPECT_EQ(Read(Fixture("wav_info"), item), "");
  EXPECT_EQ(item.Title, "Kept");
  EXPECT_TRUE(item.Artists.empty());
}

TEST_F(TagLibHelperTest, PopularimeterBytesMapToLibraryRatings) {
  const std::pair<int, int> table[] = {{0, 0},   {1, 1},   {25, 1},  {26, 2},  {64, 3},  {128, 6}, {196, 8},
                                       {225, 9}, {226, 10}, {255, 10}, {-1, 0}, {256, 0}, {101, 4}, {102, 5}};
  for (auto [popm, rating] : table) EXPECT_EQ(CTagLibHelper::RatingFromPopularimeter(popm), rating) << popm;
}

TEST_F(TagLibHelperTest, MultiValueTextsSplitAtTheirSeparator) {
  const std::pair<const char*, Strings> table[] = {
      {"A;B", {"A", "B"}},
      {"A, B ,C", {"A", "B", "C"}},
      {"A;B,C", {"A", "B,C"}},
      {";A,B", {";A", "B"}},  // a separator at the first position does not count
      {" x \t; X ;\r\n", {"x"}},
      {"Solo", {"Solo"}},
      {"", {}},
  };
  for (const auto& [text, expected] : table) {
    CDBItemFile::MetadataList list;
    CTagLibHelper::AppendValues(text, list);
    EXPECT_EQ(Values(list), expected) << text;
  }
}

TEST_F(TagLibHelperTest, UntaggedFilesSucceedAndResetTheRating) {
  std::string path = vxmtest::MakeToneFile(s_folder, "untagged.mp3");
  ASSERT_FALSE(path.empty());
  CDBItemFile item;
  item.Title = "Kept";
  item.Rating = 7;
  EXPECT_EQ(Read(path, item), "");
  EXPECT_EQ(item.Title, "Kept");
  EXPECT_EQ(item.Rating, 0);
  EXPECT_TRUE(m_log->Contains("No ID3V2 tag found!", LOG_WARNING));
  EXPECT_TRUE(m_log->Contains("Data: 1 (0 bytes)", LOG_INFO));

  CDBItemFile missing;
  EXPECT_EQ(Read(s_folder + "missing.mp3", missing), "");
}

TEST_F(TagLibHelperTest, PathsWithoutExtensionAreRefused) {
  CDBItemFile item;
  item.Rating = 4;
  Read(s_folder + "no-extension", item, false);
  Read(s_folder + "folder.d/name", item, false);
  EXPECT_EQ(item.Rating, 4);
}

TEST_F(TagLibHelperTest, PicturesOnlyWhenWanted) {
  CDBItemFile item;
  auto sentinel = std::make_unique<uint8_t[]>(1);
  uint8_t* before = sentinel.get();
  uint32_t size = 99;
  EXPECT_TRUE(m_helper.GetFileInformation(Fixture("mp3_v24"), item, false, sentinel, size, false));
  EXPECT_EQ(sentinel.get(), before);
  EXPECT_EQ(size, 99u);
  EXPECT_EQ(item.Title, vxmtest::kTagTitle);

  // A picture found by one call is not handed out by the next.
  CDBItemFile first, second;
  EXPECT_EQ(Read(Fixture("wma"), first), "ASF1");
  EXPECT_EQ(Read(Fixture("ogg"), second), "");
}

TEST_F(TagLibHelperTest, UpperCaseExtensionsChooseTheirReader) {
  std::string copy = s_folder + "SONG.FLAC";
  ASSERT_TRUE(vxmtest::WriteFile(copy, vxmtest::ReadFile(Fixture("flac"))));
  CDBItemFile item;
  EXPECT_EQ(Read(copy, item), "FLACPIC");
  EXPECT_EQ(Values(item.AlbumArtists), Strings{"solo"});
}

// A folder watcher takes a file closed after writing for a changed file.
TEST_F(TagLibHelperTest, ReadingTagsLeavesNoWrittenFileBehind) {
  for (const vxmtest::STagFixture& fixture : vxmtest::TagFixtures()) Fixture(fixture.name);
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_GE(inotify_add_watch(fd, s_folder.c_str(), IN_CLOSE_WRITE | IN_MODIFY), 0);
  for (const vxmtest::STagFixture& fixture : vxmtest::TagFixtures()) {
    CDBItemFile item;
    Read(Fixture(fixture.name), item);
    alignas(inotify_event) char events[4096];
    const ssize_t got = read(fd, events, sizeof events);
    const auto* event = reinterpret_cast<const inotify_event*>(events);
    EXPECT_LE(got, 0) << fixture.name << ": " << (got > 0 && event->len > 0 ? event->name : "");
  }
  close(fd);
}

TEST_F(TagLibHelperTest, ReadersOnSeveralThreadsTakeTurns) {
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&good, path = Fixture(t % 2 ? "flac" : "mp3_v24")] {
      CTagLibHelper helper;
      for (int i = 0; i < 10; ++i) {
        CDBItemFile item;
        std::unique_ptr<uint8_t[]> picture;
        uint32_t size = 0;
        if (helper.GetFileInformation(path, item, true, picture, size, true) && item.Title == vxmtest::kTagTitle &&
            size > 0)
          ++good;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good.load(), 40);
}

TEST_F(TagLibHelperTest, CutAndMutatedFilesNeverCrash) {
  uint32_t seed = 11;
  for (const vxmtest::STagFixture& fixture : vxmtest::TagFixtures()) {
    std::string source = vxmtest::ReadFile(Fixture(fixture.name));
    for (size_t cut : {size_t{16}, source.size() / 2, source.size() - 3}) {
      std::string damaged = source.substr(0, cut);
      for (size_t i = 0; i < 12 && !damaged.empty(); ++i) {
        seed = seed * 1103515245u + 12345u;
        damaged[(seed >> 8) % damaged.size()] ^= static_cast<char>(seed >> 24 | 1);
      }
      std::string path = s_folder + "damaged" + fixture.extension;
      ASSERT_TRUE(vxmtest::WriteFile(path, damaged));
      CDBItemFile item;
      std::unique_ptr<uint8_t[]> picture;
      uint32_t size = 0;
      m_helper.GetFileInformation(path, item, true, picture, size, true);
      EXPECT_TRUE(picture == nullptr || size > 0);
    }
  }
}

}  // namespace
