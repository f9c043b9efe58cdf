// Container and stream tags mapped from dictionaries built with FFmpeg's own
// dictionary functions, so that every key and order can be set.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/info/FFmpegHelper.h"
#include "core/library/DBItemFile.h"
#include "info/InfoTestEnv.h"

namespace {

using Entries = std::vector<std::pair<const char*, const char*>>;

std::vector<std::string> Values(const CDBItemFile::MetadataList& list) {
  std::vector<std::string> values;
  for (const auto& value : list) values.push_back(value->Data);
  return values;
}

class ContainerMetadataTest : public CInfoTestEnv {
protected:
  void TearDown() override {
    Clear();
    CInfoTestEnv::TearDown();
  }
  void Clear() {
    while (const AVDictionaryEntry* entry = m_helper.DictGet(m_dictionary, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
      const std::string key = entry->key;
      m_helper.DictSet(&m_dictionary, key.c_str(), nullptr, 0);
    }
  }
  // A new dictionary with `entries` in this order (repeated keys kept).
  const AVDictionary* Dictionary(const Entries& entries) {
    Clear();
    for (const auto& [key, value] : entries) m_helper.DictSet(&m_dictionary, key, value, AV_DICT_MULTIKEY);
    return m_dictionary;
  }
  CFFmpegHelper m_helper{1};
  AVDictionary* m_dictionary = nullptr;
};

TEST_F(ContainerMetadataTest, ListsSplitTrimAndSkipRepeats) {
  CDBItemFile item;
  m_helper.GetFileMetadata(Dictionary({{"artist", "A; b ;;B;a"},
                                       {"ALBUM_ARTIST", "X, Y"},
                                       {"genre", "AC/DC"},
                                       {"composer", ";A,B"},
                                       {"genre", "Rock"}}),
                           item);
  EXPECT_EQ(Values(item.Artists), (std::vector<std::string>{"A", "b"}));
  EXPECT_EQ(Values(item.AlbumArtists), (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(Values(item.Genres), (std::vector<std::string>{"AC/DC", "Rock"}));
  EXPECT_EQ(Values(item.Creators), (std::vector<std::string>{";A", "B"})) << "a leading \";\" is no separator";
  for (const auto& value : item.Artists) EXPECT_EQ(value->ID, 0);
}

TEST_F(ContainerMetadataTest, TrackNumbers) {
  const std::pair<const char*, int> cases[] = {{"3/12", 3}, {"/5", 0}, {"7", 7}, {"x", 0}, {"12a", 12}};
  for (const auto& [value, track] : cases) {
    CDBItemFile item;
    m_helper.GetFileMetadata(Dictionary({{"ITRK", value}}), item);
    EXPECT_EQ(item.TrackOrder, track) << value;
  }
}

TEST_F(ContainerMetadataTest, RecordingTitleAndEpisode) {
  CDBItemFile item;
  m_helper.GetFileMetadata(Dictionary({{"title", "Series"}, {"WM/SubTitle", "Episode"},
                                       {"WM/SubTitleDescription", "Plot"}}),
                           item);
  EXPECT_EQ(item.Title, "Episode");
  EXPECT_EQ(item.SortTitle, "Episode");
  EXPECT_EQ(item.AlbumName, "Series");
  EXPECT_EQ(item.Description, "Plot");
}

TEST_F(ContainerMetadataTest, TitleReplacesAnEarlierTitleUnlessItIsTheFileName) {
  const struct {
    const char* title;
    const char* album;
  } cases[] = {{"clip.mkv", "Kept"}, {"Old Title", "Old Title"}, {"", "Kept"}};
  for (const auto& c : cases) {
    CDBItemFile item;
    item.FileName = "clip.mkv";
    item.Title = c.title;
    item.AlbumName = "Kept";
    m_helper.GetFileMetadata(Dictionary({{"title", "New"}}), item);
    EXPECT_EQ(item.Title, "New") << c.title;
    EXPECT_EQ(item.AlbumName, c.album) << c.title;
  }
}

TEST_F(ContainerMetadataTest, MediaCreditsGroups) {
  CDBItemFile item;
  m_helper.GetFileMetadata(Dictionary({{"WM/MediaCredits", ";Writer/Director;Actor;;Extra/Actor"}}), item);
  EXPECT_EQ(Values(item.Creators), (std::vector<std::string>{"Writer", "Director"}));
  EXPECT_EQ(Values(item.Artists), (std::vector<std::string>{"Actor", "Extra"}));
}

TEST_F(ContainerMetadataTest, BrandDatesAndOtherKeys) {
  CDBItemFile item;
  item.Year = 1999;
  m_helper.GetFileMetadata(Dictionary({{"major_brand", "qt  "},
                                       {"creation_time", "not a date"},
                                       {"album", "  Live \r\n"},
                                       {"empty", ""},
                                       {"encoder", "Lavf"}}),
                           item);
  EXPECT_EQ(item.Advanced, 1);
  EXPECT_EQ(item.Year, 1999) << "an unreadable date changes nothing";
  EXPECT_EQ(item.AlbumName, "Live");
  EXPECT_TRUE(Logged("Found stream metadata: encoder = Lavf", LOG_INFO));
  EXPECT_FALSE(Logged("Found stream metadata: empty"));

  CDBItemFile other;
  m_helper.GetFileMetadata(Dictionary({{"major_brand", "isom"}, {"date_released", "2019-11-30"}}), other);
  EXPECT_EQ(other.Advanced, 0);
  EXPECT_TRUE(Logged("Found stream metadata: major_brand = isom", LOG_INFO));
  EXPECT_EQ(other.Year, 2019);
  EXPECT_EQ(other.Month, 11);
}

TEST_F(ContainerMetadataTest, StreamTitleFirstLanguageLast) {
  CDBStream stream;
  m_helper.GetStreamMetadata(Dictionary({{"title", ""}, {"title", "Main"}, {"title", "Other"},
                                         {"language", "eng"}, {"language", "ger"}, {"language", ""}}),
                             stream);
  EXPECT_EQ(stream.Description, "Main");
  EXPECT_EQ(stream.StreamLanguage, "ger");
}

}  // namespace
