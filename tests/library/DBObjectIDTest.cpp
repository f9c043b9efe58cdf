#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/library/DBObjectID.h"
#include "core/library/ItemTypes.h"

namespace {

struct SParseCase {
  std::string text;
  bool ok;
  std::string idText;
  std::string parentPath;
  int64_t id;
  int64_t parentId;
  int32_t type;
  int32_t parentType;
  int64_t deviceId;
  int32_t subtitleKind;
  int32_t resourceIndex;
};

constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();

const SParseCase kParseCases[] = {
    // text, ok, IDText, ParentPath, ID, ParentID, Type, ParentType, DeviceID, SubtitleKind, ResourceIndex
    {"0", true, "0", "-1", 0, -1, 30, 0, 0, 0, 0},
    {"0D7", true, "0", "-1", 0, -1, 30, 0, 7, 0, 0},
    {"", false, "", "", 0, -1, 0, 0, 0, 0, 0},
    {"1", false, "1", "", 0, -1, 0, 0, 0, 0, 0},
    {"0I5I", false, "0I5I", "", 0, -1, 0, 0, 0, 0, 0},
    {".srt", false, ".srt", "", 0, -1, 0, 0, 0, 0, 0},
    {"0I5I30", true, "0I5I30", "0", 5, 0, 30, 0, 0, 0, 0},
    {"0I5I30I12I31I345I11", true, "0I5I30I12I31I345I11", "0I5I30I12I31", 345, 12, 11, 31, 0, 0, 0},
    {"0I5I30I345I14S2.SRT", true, "0I5I30I345I14", "0I5I30", 345, 5, 14, 30, 0, 9, 2},
    {"0I5I30I345I14.smi", true, "0I5I30I345I14", "0I5I30", 345, 5, 14, 30, 0, 10, 0},
    {"0I5I30I345I14.Sub", true, "0I5I30I345I14", "0I5I30", 345, 5, 14, 30, 0, 11, 0},
    {"0I5I30I345I14.ass", true, "0I5I30I345I14", "0I5I30", 345, 5, 14, 30, 0, 21, 0},
    {"0I5I30I345I14.idx", true, "0I5I30I345I14", "0I5I30", 345, 5, 14, 30, 0, 23, 0},
    {"0I5I30I345I14.mkv", true, "0I5I30I345I14", "0I5I30", 345, 5, 14, 30, 0, 0, 0},
    {"0I5I30I345I14.srt.gz", true, "0I5I30I345I14", "0I5I30", 345, 5, 14, 30, 0, 0, 0},
    {"0I5I30I345I11S2D7", true, "0I5I30I345I11", "0I5I30", 345, 5, 11, 30, 7, 0, 2},
    // The "D" part is cut first and takes the rest, so "S2" is lost.
    {"0I5I30I345I11D7S2", true, "0I5I30I345I11", "0I5I30", 345, 5, 11, 30, 7, 0, 0},
    {"0I5I30D", true, "0I5I30", "0", 5, 0, 30, 0, 0, 0, 0},
    {"0II5II30", true, "0II5II30", "0", 5, 0, 30, 0, 0, 0, 0},
    {"0IabcIxyz", false, "0IabcIxyz", "", 0, 0, 0, 0, 0, 0, 0},
    {"0I99999999999999999999I30", true, "0I99999999999999999999I30", "0", kMax64, 0, 30, 0, 0, 0, 0},
    {"0I5I99999999999", true, "0I5I99999999999", "0", 5, 0, kMax32, 0, 0, 0, 0},
    {"0I5I30I345I11D99999999999999999999", true, "0I5I30I345I11", "0I5I30", 345, 5, 11, 30, kMax64, 0, 0},
    {"0I20000000000000000000I30", true, "0I20000000000000000000I30", "0", kMax64, 0, 30, 0, 0, 0, 0},
    {"0I5I30I345I11D-20000000000000000000", true, "0I5I30I345I11", "0I5I30", 345, 5, 11, 30, kMin64, 0, 0},
};

TEST(DBObjectID, ParsesTheTableOfIds) {
  for (const auto& c : kParseCases) {
    SCOPED_TRACE(c.text);
    CDBObjectID id;
    EXPECT_EQ(id.Parse(c.text.c_str()), c.ok);
    EXPECT_EQ(id.IDText, c.idText);
    EXPECT_EQ(id.ParentPath, c.parentPath);
    EXPECT_EQ(id.ID, c.id);
    EXPECT_EQ(id.ParentID, c.parentId);
    EXPECT_EQ(id.Type, c.type);
    EXPECT_EQ(id.ParentType, c.parentType);
    EXPECT_EQ(id.DeviceID, c.deviceId);
    EXPECT_EQ(id.SubtitleKind, c.subtitleKind);
    EXPECT_EQ(id.ResourceIndex, c.resourceIndex);
  }
}

TEST(DBObjectID, RefusesNullAndTakesBytesAfterNul) {
  CDBObjectID none;
  EXPECT_FALSE(none.Parse(static_cast<const char*>(nullptr)));
  CDBObjectID withNul;
  EXPECT_TRUE(withNul.Parse(std::string_view("0I5I30I7\0I11", 12)));
  EXPECT_EQ(withNul.Type, 11);
}

TEST(DBObjectID, ParsesAVeryLongIdInLinearTime) {
  std::string text = "0";
  for (int i = 0; i < 200000; ++i) text += "I5I30";
  text += "I345I11";
  CDBObjectID id;
  ASSERT_TRUE(id.Parse(text));
  EXPECT_EQ(id.ID, 345);
  EXPECT_EQ(id.Type, 11);
  EXPECT_EQ(id.ParentID, 5);
  EXPECT_EQ(id.ParentType, 30);
  EXPECT_EQ(id.ParentPath.size(), text.size() - 7);
}

TEST(DBObjectID, BuildsTopContainers) {
  CDBObjectID id;
  std::string out;
  EXPECT_EQ(id.BuildTopContainerID(out, 1), "0");
  EXPECT_EQ(id.ParentPath, "");
  EXPECT_EQ(id.BuildTopContainerID(out, 5), "0I5I30");
  EXPECT_EQ(id.ParentPath, "0");
  EXPECT_EQ(id.ParentID, 0);
}

struct SFolder {
  int64_t ID;
  int64_t ParentID;
};
struct SItem {
  int64_t ID;
  int32_t Type;
};

TEST(DBObjectID, BuildsChildrenOfATopContainer) {
  CDBObjectID id;
  ASSERT_TRUE(id.Parse("0I5I30"));
  std::string out;
  EXPECT_EQ(id.BuildItemID(out, SItem{345, 11}, 11, 0), "0I5I30I345I11");
  EXPECT_EQ(id.BuildItemID(out, SItem{346, 10}, 10, 0), "0I5I30I346I10");
  EXPECT_EQ(id.BuildContainerID(out, SFolder{12, 5}, 31, true), "0I5I30I12I31");
  EXPECT_EQ(id.GetParentID(), "0I5I30");
}

TEST(DBObjectID, BuildsChildrenOfTheRoot) {
  CDBObjectID id;
  ASSERT_TRUE(id.Parse("0"));
  std::string out;
  EXPECT_EQ(id.BuildItemID(out, 345, 11, 11, 0), "0I345I11");
  EXPECT_EQ(id.BuildContainerID(out, 5, 1, 30, true), "0I5I30");
  EXPECT_EQ(id.BuildContainerID(out, 1, -1, 30, true), "0");
}

TEST(DBObjectID, ItemIdsExtendTheParsedContainerAndKeepItsDevice) {
  CDBObjectID id;
  ASSERT_TRUE(id.Parse("0I5I30I12I31D7"));
  std::string out;
  EXPECT_EQ(id.BuildItemID(out, 345, 11, 11, 0), "0I5I30I12I31I345I11D7");
  EXPECT_EQ(id.BuildItemID(out, 345, 11, vxm::kKindSubtitle, 2), "0I5I30I12I31I345I14S2D7");
  EXPECT_EQ(id.BuildItemID(out, 0, 11, 11, 0), "0");
}

TEST(DBObjectID, DescribesTheParsedObjectItself) {
  CDBObjectID item;
  ASSERT_TRUE(item.Parse("0I5I30I12I31I345I11"));
  std::string out;
  EXPECT_EQ(item.BuildItemID(out, 345, 11, 11, 0), "0I5I30I12I31I345I11");
  EXPECT_EQ(item.BuildItemID(out, 345, 11, vxm::kKindThumbnail, 0), "0I5I30I12I31I345I13");
  EXPECT_EQ(item.GetParentID(), "0I5I30I12I31");

  CDBObjectID folder;
  ASSERT_TRUE(folder.Parse("0I5I30I12I31"));
  EXPECT_EQ(folder.BuildContainerID(out, 12, 5, 31, false), "0I5I30I12I31");
  EXPECT_EQ(folder.BuildContainerID(out, 12, 5, vxm::kKindFolderPicture, false), "0I5I30I12I16");
}

TEST(DBObjectID, TopLevelFoldersIgnoreTheParsedObject) {
  for (const char* parsed : {"0", "0I5I30", "0I5I30I12I31I345I11D3"}) {
    SCOPED_TRACE(parsed);
    CDBObjectID id;
    ASSERT_TRUE(id.Parse(parsed));
    std::string out;
    EXPECT_EQ(id.BuildContainerID(out, 8, 1, 30, true), "0I8I30");
  }
}

TEST(DBObjectID, BuiltIdsParseBack) {
  CDBObjectID container;
  ASSERT_TRUE(container.Parse("0I5I30I12I31D7"));
  std::string out;
  container.BuildItemID(out, 345, 11, vxm::kKindSubtitle, 3);
  CDBObjectID back;
  ASSERT_TRUE(back.Parse(out + ".srt"));
  EXPECT_EQ(back.ID, 345);
  EXPECT_EQ(back.Type, vxm::kKindSubtitle);
  EXPECT_EQ(back.ParentID, 12);
  EXPECT_EQ(back.ParentType, 31);
  EXPECT_EQ(back.DeviceID, 7);
  EXPECT_EQ(back.ResourceIndex, 3);
  EXPECT_EQ(back.SubtitleKind, 9);
}

// Ids come from the network: a million random and mutated texts must parse
// without harm (the sanitizer builds check the memory side) and keep the contract.
std::string RandomId(std::mt19937_64& rng) {
  static const std::string kSeeds[] = {"0", "0I5I30", "0I5I30I12I31I345I11", "0I5I30I345I14S2.SRT",
                                       "0I5I30I345I11S2D7", "0I99999999999999999999I-3", ".srt"};
  static const char kAlphabet[] = "0123456789ISD.-+ srtIIII";
  std::string text = kSeeds[rng() % std::size(kSeeds)];
  const int edits = static_cast<int>(rng() % 6);
  for (int i = 0; i < edits; ++i) {
    const size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
    const char c = rng() % 8 == 0 ? static_cast<char>(rng()) : kAlphabet[rng() % (sizeof(kAlphabet) - 1)];
    switch (rng() % 4) {
      case 0: text.insert(at, 1, c); break;
      case 1: if (at < text.size()) text.erase(at, 1); break;
      case 2: if (at < text.size()) text[at] = c; break;
      default: text.insert(at, text.substr(0, rng() % (text.size() + 1))); break;
    }
  }
  return text;
}

TEST(DBObjectID, SurvivesAMillionRandomIds) {
  std::mt19937_64 rng(20240517);
  int accepted = 0;
  for (int i = 0; i < 1000000; ++i) {
    const std::string text = RandomId(rng);
    CDBObjectID id;
    const bool ok = id.Parse(text);
    accepted += ok;
    if (ok != (id.Type != 0) || id.IDText.size() > text.size() ||
        text.compare(0, id.IDText.size(), id.IDText) != 0) {
      FAIL() << "contract broken for \"" << text << "\"";
    }
    if (ok) {
      std::string out;
      id.BuildItemID(out, 17, vxm::kTypeVideo, vxm::kTypeVideo, 1);
      if (out.size() < 5) FAIL() << "item id \"" << out << "\" from \"" << text << "\"";
    }
  }
  EXPECT_GT(accepted, 100000);
  EXPECT_LT(accepted, 1000000);
}

}  // namespace
