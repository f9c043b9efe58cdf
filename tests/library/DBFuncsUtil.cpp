#include <gtest/gtest.h>

#include <locale.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "core/db/DBFuncs.h"
#include "kit/LogManager.h"
#include "support/TestEnv.h"

namespace {

struct Metadata {  // the shape of a metadata record
  long long ID = 0;
  std::string Data;
  int DataType = 0;
};

std::unique_ptr<Metadata> Value(const char* data, long long id = 7, int type = 4) {
  auto record = std::make_unique<Metadata>();
  record->ID = id;
  record->Data = data;
  record->DataType = type;
  return record;
}

}  // namespace

TEST(DBFuncsUtil, LanguageCodes) {
  EXPECT_EQ(CDBFuncs::GetLanguageCode3("EN"), "eng");
  EXPECT_EQ(CDBFuncs::GetLanguageCode3("de"), "ger");
  EXPECT_EQ(CDBFuncs::GetLanguageCode3(" "), "");
  EXPECT_EQ(CDBFuncs::GetLanguageCode3("xx"), "");
  EXPECT_EQ(CDBFuncs::GetLanguageCode3("zu"), "zul");
  EXPECT_EQ(CDBFuncs::GetLanguageCode3ByName("German"), "");
  EXPECT_EQ(CDBFuncs::GetLanguageCode3ByName("DEUTSCH"), "ger");
  EXPECT_EQ(CDBFuncs::GetLanguageCode3ByName("Bengali; Bangla"), "ben");
  EXPECT_EQ(CDBFuncs::GetLanguageCode3ByName("Fran\xc3\xa7" "ais"), "fre");
  EXPECT_TRUE(CDBFuncs::IsLanguageCode3("ENG"));
  EXPECT_TRUE(CDBFuncs::IsLanguageCode3(""));
  EXPECT_FALSE(CDBFuncs::IsLanguageCode3("xyz"));
  EXPECT_FALSE(CDBFuncs::IsLanguageCode3("en"));
}

TEST(DBFuncsUtil, SmallTables) {
  const int bits[][2] = {{0, 8}, {5, 8}, {1, 16}, {6, 16}, {2, 32}, {7, 32}, {3, -1}, {8, -1}, {-1, -1}};
  for (const auto& b : bits)
    EXPECT_EQ(CDBFuncs::GetBitsPerSample(b[0]), b[1]) << b[0];

  for (int kind = -1; kind <= 50; ++kind) {
    bool expected = kind == 2 || (kind >= 10 && kind <= 15) || (kind >= 40 && kind <= 42);
    EXPECT_EQ(CDBFuncs::IsFileIDType(kind), expected) << kind;
  }

  const std::pair<const char*, int> ratings[] = {
      {"G", 1},  {"1", 1},    {"pg", 2},  {"TV-PG", 2}, {"3", 2}, {"pg-13", 3}, {"4", 3}, {"r", 4},
      {"6", 4},  {"NC-17", 5}, {"ao", 5}, {"5", 5},     {"2", 0}, {"", 0},      {"PG13", 0}};
  for (const auto& [text, level] : ratings)
    EXPECT_EQ(CDBFuncs::GetParentalFromText(text), level) << text;

  const std::pair<const char*, int> containers[] = {
      {"0", 0}, {"9", 9}, {"17", 17}, {"f", 18}, {"F", 18}, {"b", 19}, {"B", 19}, {"18", -1},
      {"007", -1}, {"07", -1}, {"", -1}, {"-1", -1}, {"+1", -1}, {"FB", -1}, {" 1", -1}};
  for (const auto& [id, index] : containers)
    EXPECT_EQ(CDBFuncs::GetSpecialContainerIndex(id), index) << id;
}

TEST(DBFuncsUtil, FileKindsByExtension) {
  const std::pair<const char*, int> playlists[] = {
      {"/m/a.m3u", 15}, {"/m/a.PLS", 14}, {"/m/A.Wpl", 16}, {"/m/a.m3u8", 0},
      {"/m/m3u", 0},    {"/m.m3u/list", 0}, {"", 0}};
  for (const auto& [path, kind] : playlists)
    EXPECT_EQ(CDBFuncs::GetPlaylistFileType(path), kind) << path;
  EXPECT_EQ(CDBFuncs::GetSpecialFileType("/dvd/VIDEO_TS/VTS_01_0.IFO"), 12);
  EXPECT_EQ(CDBFuncs::GetSpecialFileType("/dvd/VIDEO_TS/vts_01_0.ifo"), 12);
  EXPECT_EQ(CDBFuncs::GetSpecialFileType("/dvd/VIDEO_TS/VTS_01_0.VOB"), 0);
}

TEST(DBFuncsUtil, ScaleToFit) {
  struct Case {
    int w, h, max_w, max_h, out_w, out_h;
  };
  const Case cases[] = {
      {1920, 1080, 160, 0, 160, 90},  {1000, 334, 500, 0, 500, 168}, {1000, 333, 500, 0, 500, 166},
      {801, 601, 0, 0, 801, 601},     {801, 601, 1000, 1000, 801, 601},
      {1080, 1920, 0, 160, 90, 160},  {1920, 1080, 160, 60, 106, 60},
      {1000, 1000, -5, -5, 1000, 1000}, {999, 500, 333, 0, 334, 166},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " into " << c.max_w << "x" << c.max_h);
    int w = -1, h = -1;
    CDBFuncs::ScaleToFit(c.w, c.h, c.max_w, c.max_h, w, h);
    EXPECT_EQ(w, c.out_w);
    EXPECT_EQ(h, c.out_h);
  }
}

TEST(DBFuncsUtil, CodePageNames) {
  const std::pair<int, const char*> names[] = {
      {0, "WINDOWS-1252"}, {1251, "WINDOWS-1251"}, {1250, "WINDOWS-1250"}, {1258, "WINDOWS-1258"},
      {1259, "ISO-8859-1"}, {850, "CP850"},        {852, "CP852"},        {874, "CP874"},
      {932, "CP932"},       {950, "CP950"},        {1200, "UTF-16LE"},    {1201, "UTF-16BE"},
      {65000, "UTF-7"},     {65001, "UTF-8"},      {437, "ISO-8859-1"},   {-1, "ISO-8859-1"}};
  for (const auto& [page, name] : names)
    EXPECT_EQ(CDBFuncs::GetCodePageName(page), name) << page;
}

TEST(DBFuncsUtil, IsInList) {
  const std::string list = ".mp3;.flac;.ogg";
  EXPECT_TRUE(CDBFuncs::IsInList(".MP3", list));
  EXPECT_TRUE(CDBFuncs::IsInList("flac", list));   // the tail of an entry
  EXPECT_FALSE(CDBFuncs::IsInList(".ogg", list));  // last entry without ";"
  EXPECT_FALSE(CDBFuncs::IsInList(".mp", list));
  EXPECT_FALSE(CDBFuncs::IsInList(".mp3", ""));
  EXPECT_TRUE(CDBFuncs::IsInList(".OGG", ".MP3;.OGG;"));
}

TEST(DBFuncsUtil, UrlEncode) {
  EXPECT_EQ(CDBFuncs::UrlEncode("a b/c"), "a%20b%2Fc");
  EXPECT_EQ(CDBFuncs::UrlEncode("Az09-._~"), "Az09-._~");
  EXPECT_EQ(CDBFuncs::UrlEncode("\xc3\xa9"), "%C3%A9");
  EXPECT_EQ(CDBFuncs::UrlEncode("+=&%"), "%2B%3D%26%25");
  EXPECT_EQ(CDBFuncs::UrlEncode(""), "");
}

TEST(DBFuncsUtil, Formatting) {
  EXPECT_EQ(CDBFuncs::FormatStringEnglish("npt=%0.1f-%0.1f/%0.1f", 1.25, 2.0, 10.5),
            "npt=1.2-2.0/10.5");
  EXPECT_EQ(CDBFuncs::FormatStringEnglish(" (%d)", 3), " (3)");
  EXPECT_EQ(CDBFuncs::FormatStringEnglish(nullptr), "");
  EXPECT_EQ(CDBFuncs::FormatStringEnglish("%s", ""), "");
  EXPECT_EQ(CDBFuncs::FormatString("%s-%d", "a", 5), "a-5");
  EXPECT_EQ(CDBFuncs::FormatString(nullptr), "");
}

TEST(DBFuncsUtil, FormatStringEnglishIgnoresTheLocale) {
  // A locale with a decimal comma, when the machine has one.
  const char* comma_locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"};
  locale_t comma = static_cast<locale_t>(0);
  for (const char* name : comma_locales) {
    if ((comma = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0))))
      break;
  }
  if (!comma)
    GTEST_SKIP() << "no locale with a decimal comma installed";
  locale_t previous = uselocale(comma);
  std::string english = CDBFuncs::FormatStringEnglish("%0.1f", 2.5);
  std::string local = CDBFuncs::FormatString("%0.1f", 2.5);
  uselocale(previous);
  freelocale(comma);
  EXPECT_EQ(english, "2.5");
  EXPECT_EQ(local, "2,5");
}

TEST(DBFuncsUtil, MonthNames) {
  EXPECT_EQ(CDBFuncs::GetMonthName(1), "January");  // the C locale of the test program
  EXPECT_EQ(CDBFuncs::GetMonthName(12), "December");
  EXPECT_EQ(CDBFuncs::GetMonthName(0), "");
  EXPECT_EQ(CDBFuncs::GetMonthName(13), "");
}

TEST(DBFuncsUtil, SetDefaultLocaleKeepsTheDecimalPoint) {
  std::string name = CDBFuncs::SetDefaultLocale();
  EXPECT_FALSE(name.empty());
  EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_FALSE(CDBFuncs::GetDecimalSeparator().empty());
  EXPECT_LE(CDBFuncs::GetDecimalSeparator().size(), 12u);
  char buf[16];
  snprintf(buf, sizeof buf, "%0.1f", 0.5);
  EXPECT_STREQ(buf, "0.5");
  setlocale(LC_ALL, "C");
}

class DBFuncsFileTest : public CTestEnv {};

TEST_F(DBFuncsFileTest, GetFileSize) {
  bool found = false;
  ASSERT_TRUE(vxmtest::WriteFile(Root() + "five.bin", "12345"));
  EXPECT_EQ(CDBFuncs::GetFileSize(Root() + "five.bin", found), 5);
  EXPECT_TRUE(found);
  ASSERT_TRUE(vxmtest::WriteFile(Root() + "empty.bin", ""));
  EXPECT_EQ(CDBFuncs::GetFileSize(Root() + "empty.bin", found), 0);
  EXPECT_TRUE(found);
  EXPECT_EQ(CDBFuncs::GetFileSize(Root() + "missing.bin", found), 0);
  EXPECT_FALSE(found);
  EXPECT_EQ(CDBFuncs::GetFileSize(Root(), found), 0);
  EXPECT_FALSE(found);
  ASSERT_EQ(mkfifo((Root() + "pipe").c_str(), 0600), 0);
  EXPECT_EQ(CDBFuncs::GetFileSize(Root() + "pipe", found), 0);  // returns at once
  EXPECT_FALSE(found);
}

TEST(DBFuncsUtil, MetadataLists) {
  std::vector<std::unique_ptr<Metadata>> list;
  list.push_back(Value("Rock"));
  list.push_back(Value("Jazz"));
  EXPECT_TRUE(CDBFuncs::IsInMetadataList("", list));
  EXPECT_TRUE(CDBFuncs::IsInMetadataList("rOCK", list));
  EXPECT_FALSE(CDBFuncs::IsInMetadataList("Roc", list));

  std::vector<std::unique_ptr<Metadata>> other;
  other.push_back(Value("JAZZ"));
  other.push_back(Value("Blues", 9, 3));
  other.push_back(Value("blues"));
  CDBFuncs::MergeMetadataList(list, other);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2]->Data, "Blues");
  EXPECT_EQ(list[2]->ID, 0);
  EXPECT_EQ(list[2]->DataType, 0);
  EXPECT_EQ(other.size(), 3u);

  std::vector<Metadata*> raw;  // lists of raw pointers the caller frees
  Metadata pop{1, "Pop", 3};
  raw.push_back(&pop);
  std::vector<Metadata*> more{&pop, list[0].get()};
  CDBFuncs::MergeMetadataList(raw, more);
  ASSERT_EQ(raw.size(), 2u);
  EXPECT_EQ(raw[1]->Data, "Rock");
  delete raw[1];
}

TEST(DBFuncsUtil, SplitDate) {
  vxm::COleDateTime date;
  date.year = 2010;
  date.month = 12;
  date.day = 25;
  date.hour = 10;
  date.minute = 11;
  date.second = 12;
  date.valid = true;
  int y, mo, d, h, mi, s;
  CDBFuncs::SplitDate(y, mo, d, h, mi, s, date);
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}), (std::vector<int>{2010, 12, 25, 10, 11, 12}));
  date.valid = false;
  CDBFuncs::SplitDate(y, mo, d, h, mi, s, date);
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}), (std::vector<int>(6, -1)));
  date.valid = true;
  date.month = 2;
  date.day = 31;
  CDBFuncs::SplitDate(y, mo, d, h, mi, s, date);
  EXPECT_EQ(y, -1);
}

TEST(DBFuncsUtil, DefaultFolderLookups) {
  auto capture = std::make_shared<CLogCaptureHandler>();
  CLogManager::Instance().AddHandler(capture);
  auto& table = CDBFuncs::DefaultFolderTable();
  auto entry = std::make_unique<CDBDefaultFolder>();
  entry->Type = 11;
  entry->Kind = 1;
  entry->Title = "All Video Files";
  entry->Description = "All of them.";
  table[1] = std::move(entry);

  EXPECT_EQ(CDBFuncs::GetDefaultFolder(1), 1);
  EXPECT_EQ(CDBFuncs::GetDefaultTitle(1), "All Video Files");
  EXPECT_EQ(CDBFuncs::GetDefaultDescription(1), "All of them.");
  EXPECT_FALSE(capture->Contains("Out of bounds"));
  for (int index : {2, 31, -1}) {
    capture->Clear();
    EXPECT_EQ(CDBFuncs::GetDefaultFolder(index), 0);
    EXPECT_EQ(CDBFuncs::GetDefaultTitle(index), "");
    EXPECT_EQ(CDBFuncs::GetDefaultDescription(index), "");
    EXPECT_TRUE(capture->Contains("Out of bounds: " + std::to_string(index), LOG_SEVERE));
  }
  table[1].reset();
  CLogManager::Instance().RemoveHandler(capture);
}

TEST(DBFuncsUtil, PlatformAnswers) {
  EXPECT_EQ(CDBFuncs::GetUNCPath("/srv/media/a.mkv"), "/srv/media/a.mkv");
  EXPECT_GE(CDBFuncs::GetVersionInfo(), 26);
  std::string version = CDBFuncs::GetFileVersion();
  int a, b, c, d;
  EXPECT_EQ(sscanf(version.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d), 4) << version;
  EXPECT_EQ(CDBFuncs::GetFileVersionUTF8(), version);
}
