#include <gtest/gtest.h>
#include <sqlite3.h>

#include <iterator>
#include <memory>
#include <string>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/DBCriteria.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/library/DBStream.h"
#include "core/library/DBSubtitle.h"
#include "db/DBTestEnv.h"

namespace {

class RowReadersTest : public CDBTestEnv {
protected:
  void SetUp() override {
    CDBTestEnv::SetUp();
    CDB* db = CDB::GetDB(true);
    ASSERT_TRUE(db && db->IsOpen());
    m_db = db->Handle();
  }
  void Exec(const char* sql) { ASSERT_EQ(CDBFuncs::SQLExecute(m_db, sql), SQLITE_DONE) << sql; }
  // Reads the first row of `sql` into `record` with `reader`.
  template <class Record, class Reader>
  void ReadFirst(const char* sql, Record& record, Reader reader) {
    CDBStatement st(m_db, sql);
    ASSERT_EQ(st.Step(), SQLITE_ROW) << sql;
    EXPECT_TRUE(reader(st, record));
  }

  sqlite3* m_db = nullptr;
};

TEST_F(RowReadersTest, FileRowRoundTrip) {
  CDBStatement insert(m_db,
                      "INSERT INTO Files VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
                      "?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25)");
  insert.BindInt(1, 11);
  insert.BindInt(2, 12);
  insert.BindText(3, "/media/Film \xc3\xa9t\xc3\xa9/VIDEO_TS.IFO");
  insert.BindText(4, "Title");
  insert.BindText(5, "Sort");
  insert.BindText(6, "VIDEO_TS.IFO");
  insert.BindInt64(7, 70);
  insert.BindInt64(8, 81);
  insert.BindInt64(9, 82);
  insert.BindInt64(10, 83);
  insert.BindInt64(11, 5'000'000'000LL);
  insert.BindInt64(12, 7'200'000'000LL);
  insert.BindInt(13, 4500);
  insert.BindInt64(14, 133'000'000'000'000'000LL);  // a FILETIME
  insert.BindDouble(15, 45000.25);
  insert.BindDouble(16, 45001.5);
  insert.BindText(17, "Desc");
  insert.BindInt(18, 3);
  insert.BindDouble(19, 45002.75);
  insert.BindInt(20, 80);
  insert.BindInt(21, 4);
  insert.BindInt(22, 2020);
  insert.BindInt(23, 6);
  insert.BindInt(24, 9);
  insert.BindInt(25, 0x40);
  ASSERT_EQ(insert.Step(), SQLITE_DONE);

  std::unique_ptr<CDBItem> item = std::make_unique<CDBItemFile>();
  auto& file = static_cast<CDBItemFile&>(*item);
  ReadFirst("SELECT * FROM Files", file, CDBFuncs::ReadRowFile);
  EXPECT_EQ(file.ID, 1);
  EXPECT_EQ(file.Type, 11);
  EXPECT_EQ(file.Subtype, 12);
  EXPECT_EQ(file.Path, "/media/Film \xc3\xa9t\xc3\xa9/VIDEO_TS.IFO");
  EXPECT_EQ(file.Title, "Title");
  EXPECT_EQ(file.SortTitle, "Sort");
  EXPECT_EQ(file.FileName, "VIDEO_TS.IFO");
  EXPECT_EQ(file.ThumbnailID, 70);
  EXPECT_EQ(file.ContainerID, 81);
  EXPECT_EQ(file.ExtensionID, 82);
  EXPECT_EQ(file.AlbumID, 83);
  EXPECT_EQ(file.FileSize, 5'000'000'000LL);
  EXPECT_EQ(file.Duration, 7'200'000'000LL);
  EXPECT_EQ(file.Bitrate, 4500);
  EXPECT_EQ(file.DateAdded.Value, 133'000'000'000'000'000.0);
  EXPECT_EQ(file.DateCreated.Value, 45000.25);
  EXPECT_EQ(file.DateModified.Value, 45001.5);
  EXPECT_EQ(file.Description, "Desc");
  EXPECT_EQ(file.PlayCount, 3);
  EXPECT_EQ(file.DateLastPlayed.Value, 45002.75);
  EXPECT_TRUE(file.DateAdded.Valid && file.DateCreated.Valid && file.DateModified.Valid && file.DateLastPlayed.Valid);
  EXPECT_EQ(file.Rating, 80);
  EXPECT_EQ(file.Parental, 4);
  EXPECT_EQ(file.Year, 2020);
  EXPECT_EQ(file.Month, 6);
  EXPECT_EQ(file.TrackOrder, 9);
  EXPECT_EQ(file.Advanced, 0x40);
  EXPECT_TRUE(file.ContainerName.empty() && file.AudioStreams.empty() && file.Artists.empty());
  const vxm::COleDateTime created = file.DateCreated.ToDateTime();
  EXPECT_TRUE(created.valid);
  EXPECT_EQ(created.hour, 6);
}

TEST_F(RowReadersTest, NullDatesAreZeroAndValid) {
  Exec("INSERT INTO Files (Type,Path) VALUES (10,'/a.mp3')");
  CDBItemFile file;
  file.DateCreated = CDBDate(5.0, false);
  ReadFirst("SELECT * FROM Files", file, CDBFuncs::ReadRowFile);
  for (const CDBDate* date : {&file.DateAdded, &file.DateCreated, &file.DateModified, &file.DateLastPlayed}) {
    EXPECT_EQ(date->Value, 0.0);
    EXPECT_TRUE(date->Valid);
  }
  const vxm::COleDateTime zero = file.DateCreated.ToDateTime();
  EXPECT_TRUE(zero.valid);
  EXPECT_EQ(zero.year, 1899);
  EXPECT_EQ(zero.day, 30);
  EXPECT_EQ(file.Title, "");
}

TEST_F(RowReadersTest, FolderPathOnlyForDiskFoldersAndPlaylists) {
  struct SCase {
    int type;
    bool hasPath;
  };
  for (const SCase c : {SCase{30, false}, SCase{31, false}, SCase{32, true}, SCase{33, true}}) {
    Exec("DELETE FROM Folders");
    CDBStatement insert(m_db,
                        "INSERT INTO Folders VALUES(NULL, ?1, 4, 7, 2, 5, 0, 1, 100, '/m/x/', 'T', 'S', 'D', 9, "
                        "'mp3;flac;', 2, 3, 45000.5, 6, 1252, 0)");
    insert.BindInt(1, c.type);
    ASSERT_EQ(insert.Step(), SQLITE_DONE);
    CDBItemFolder folder;
    ReadFirst("SELECT * FROM Folders", folder, CDBFuncs::ReadRowFolder);
    EXPECT_EQ(folder.Type, c.type);
    EXPECT_EQ(folder.Path, c.hasPath ? "/m/x/" : "") << c.type;
    EXPECT_EQ(folder.Subtype, 4);
    EXPECT_EQ(folder.ParentID, 7);
    EXPECT_EQ(folder.FolderOrder, 2);
    EXPECT_EQ(folder.SortAttribute, 5);
    EXPECT_FALSE(folder.SortAscending);
    EXPECT_EQ(folder.LimitType, 1);
    EXPECT_EQ(folder.LimitValue, 100);
    EXPECT_EQ(folder.Title, "T");
    EXPECT_EQ(folder.SortTitle, "S");
    EXPECT_EQ(folder.Description, "D");
    EXPECT_EQ(folder.ThumbnailID, 9);
    EXPECT_EQ(folder.FileExtensions, "mp3;flac;");
    EXPECT_EQ(folder.UpdateType, 2);
    EXPECT_EQ(folder.UpdateFrequency, 3);
    EXPECT_EQ(folder.UpdateLast, 45000.5);
    EXPECT_EQ(folder.Parental, 6);
    EXPECT_EQ(folder.ExtraData, 1252);
    EXPECT_FALSE(folder.ProcessSubfolders);
  }
}

TEST_F(RowReadersTest, FolderDefaultsAndNumericDescription) {
  CDBItemFolder fresh;
  EXPECT_TRUE(fresh.SortAscending);
  EXPECT_TRUE(fresh.ProcessSubfolders);
  EXPECT_EQ(fresh.ExtraData, 65001);
  // Description is declared INTEGER: a number-like text is stored as a number and reads back as text.
  Exec("INSERT INTO Folders (Type,ParentID,Title,Description,ProcessSubfolders) VALUES (31,1,'x','2001',1)");
  CDBItemFolder folder;
  ReadFirst("SELECT * FROM Folders WHERE Title='x'", folder, CDBFuncs::ReadRowFolder);
  EXPECT_EQ(folder.Description, "2001");
  EXPECT_TRUE(folder.ProcessSubfolders);
}

TEST_F(RowReadersTest, StreamRowRoundTrip) {
  Exec("INSERT INTO FileStreams VALUES(NULL, 4, 11, 'h264', 27, 1920, 1080, 8000, 41, 100, 23976.0, 16, 9, 1, 2, 6, "
       "48000, 8, 24, 420, 3, 90, 0, 1, 'eng', 875967080, 1, 'Main')");
  CDBStream stream;
  ReadFirst("SELECT * FROM FileStreams", stream, CDBFuncs::ReadRowStream);
  EXPECT_EQ(stream.ID, 1);
  EXPECT_EQ(stream.FileID, 4);
  EXPECT_EQ(stream.Type, 11);
  EXPECT_EQ(stream.Codec, "h264");
  const int numbers[] = {stream.CodecID,        stream.Width,        stream.Height,       stream.Bitrate,
                         stream.Level,          stream.Profile,      stream.Framerate,    stream.AspectRatioNum,
                         stream.AspectRatioDen, stream.Flags,        stream.Flags2,       stream.Channels,
                         stream.Samplerate,     stream.SampleFormat, stream.BitsPerPixel, stream.Subsampling,
                         stream.Compression,    stream.Rotation,     stream.PixelFormat,  stream.StreamIndex};
  const int expected[] = {27, 1920, 1080, 8000, 41, 100, 23976, 16, 9, 1, 2, 6, 48000, 8, 24, 420, 3, 90, 0, 1};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(numbers[i], expected[i]) << "column " << i + 4;
  EXPECT_EQ(stream.StreamLanguage, "eng");
  EXPECT_EQ(stream.FourCCTag, 875967080);
  EXPECT_EQ(stream.StreamDisposition, 1);
  EXPECT_EQ(stream.Description, "Main");

  CDBStream defaults;
  EXPECT_EQ(defaults.Level, -99);
  EXPECT_EQ(defaults.Profile, -99);
  EXPECT_EQ(defaults.SampleFormat, -1);
  EXPECT_EQ(defaults.PixelFormat, -1);
  EXPECT_EQ(defaults.StreamIndex, -1);
}

TEST_F(RowReadersTest, StreamDispositionUnderItsOldName) {
  // Migrated files call column 27 FileDisposition; rows are read by position.
  Exec("CREATE TABLE OldStreams AS SELECT * FROM FileStreams WHERE 0");
  Exec("ALTER TABLE OldStreams RENAME COLUMN StreamDisposition TO FileDisposition");
  Exec("INSERT INTO OldStreams (ID,FileID,Type,FileDisposition,Description) VALUES (5, 4, 10, 3, 'x')");
  CDBStream stream;
  ReadFirst("SELECT * FROM OldStreams", stream, CDBFuncs::ReadRowStream);
  EXPECT_EQ(stream.StreamDisposition, 3);
  EXPECT_EQ(stream.Description, "x");
  EXPECT_EQ(stream.Level, 0);  // NULL reads as 0
}

TEST_F(RowReadersTest, SubtitleDataGetsATerminator) {
  Exec("INSERT INTO Subtitles VALUES(1, 4, 64, 'eng', '/m/a.ass', x'')");
  Exec("INSERT INTO Subtitles VALUES(2, 4, 1, 'fre', '/m/a.srt', x'00010203040506070809')");
  Exec("INSERT INTO Subtitles VALUES(3, 4, 1, NULL, NULL, NULL)");
  CDBSubtitle empty;
  ReadFirst("SELECT * FROM Subtitles WHERE ID=1", empty, CDBFuncs::ReadRowSubtitle);
  EXPECT_EQ(empty.SubtitleDataLength(), 0);
  EXPECT_EQ(empty.SubtitleType, 64);
  EXPECT_EQ(empty.SubtitleLanguage, "eng");
  EXPECT_EQ(empty.SubtitleFile, "/m/a.ass");
  CDBSubtitle ten;
  ReadFirst("SELECT * FROM Subtitles WHERE ID=2", ten, CDBFuncs::ReadRowSubtitle);
  EXPECT_EQ(ten.ID, 2);
  EXPECT_EQ(ten.FileID, 4);
  ASSERT_EQ(ten.SubtitleDataLength(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ten.SubtitleData[i], static_cast<char>(i));
  EXPECT_EQ(ten.SubtitleData.c_str()[10], '\0');
  CDBSubtitle none;
  ReadFirst("SELECT * FROM Subtitles WHERE ID=3", none, CDBFuncs::ReadRowSubtitle);
  EXPECT_EQ(none.SubtitleDataLength(), 0);
  EXPECT_EQ(none.SubtitleLanguage, "");
}

TEST_F(RowReadersTest, ForcedFileKeepsWorkingFlags) {
  Exec("INSERT INTO ForcedFile VALUES(7, 3, 'mpegts', 'h264', 0, 'ac3', 1, 'srt', 2, 169, 1, 1, 0, 25, 2)");
  CDBForcedFile forced;
  forced.QueueOnly = false;
  forced.TranscodeNative = true;
  forced.Retranscode = true;
  ReadFirst("SELECT * FROM ForcedFile", forced, CDBFuncs::ReadRowForcedFile);
  EXPECT_EQ(forced.FileID, 7);
  EXPECT_EQ(forced.DeviceID, 3);
  EXPECT_EQ(forced.ContainerID, "mpegts");
  EXPECT_EQ(forced.VideoCodecID, "h264");
  EXPECT_EQ(forced.VideoIndex, 0);
  EXPECT_EQ(forced.AudioCodecID, "ac3");
  EXPECT_EQ(forced.AudioIndex, 1);
  EXPECT_EQ(forced.SubtitleCodecID, "srt");
  EXPECT_EQ(forced.SubtitleIndex, 2);
  EXPECT_EQ(forced.AspectRatio, 169);
  EXPECT_TRUE(forced.Upscale);
  EXPECT_TRUE(forced.IsRemuxing);
  EXPECT_FALSE(forced.AudioSync);
  EXPECT_EQ(forced.FrameRate, 25);
  EXPECT_EQ(forced.DeviceSystem, 2);
  EXPECT_FALSE(forced.QueueOnly);
  EXPECT_TRUE(forced.TranscodeNative);
  EXPECT_TRUE(forced.Retranscode);

  CDBForcedFile copy;
  copy = forced;
  EXPECT_EQ(copy.ContainerID, "mpegts");
  EXPECT_FALSE(copy.QueueOnly);
  EXPECT_TRUE(copy.Retranscode);
  EXPECT_TRUE(CDBForcedFile().QueueOnly);
}

TEST_F(RowReadersTest, CriteriaValueAsNumberAndText) {
  struct SCase {
    const char* value;
    int64_t number;
    const char* text;
  };
  const SCase cases[] = {{"'12'", 12, "12"}, {"12", 12, "12"}, {"'Jazz'", 0, "Jazz"}, {"NULL", 0, ""},
                         {"'7 days'", 7, "7 days"}};
  for (const SCase& c : cases) {
    Exec("DELETE FROM Criteria");
    const std::string sql = std::string("INSERT INTO Criteria VALUES(3, 5, 1, 20, 2, ") + c.value + ", 1, 2, 1)";
    Exec(sql.c_str());
    CDBCriteria rule;
    ReadFirst("SELECT * FROM Criteria", rule, CDBFuncs::ReadRowCriteria);
    EXPECT_EQ(rule.NumericValue, c.number) << c.value;
    EXPECT_EQ(rule.Value, c.text) << c.value;
    EXPECT_EQ(rule.ID, 3);
    EXPECT_EQ(rule.FolderID, 5);
    EXPECT_EQ(rule.ParentID, 1);
    EXPECT_EQ(rule.Type, 20);
    EXPECT_EQ(rule.Operand, 2);
    EXPECT_EQ(rule.RelationSibling, 1);
    EXPECT_EQ(rule.RelationChild, 2);
    EXPECT_TRUE(rule.Folders);
    EXPECT_EQ(rule.Parent, nullptr);
    EXPECT_EQ(rule.FirstChild, nullptr);
  }
}

TEST(RecordsTest, FolderOwnsItsRuleTrees) {
  // Three levels and long sibling chains; ASan reports a rule deleted twice or never.
  auto folder = std::make_unique<CDBItemFolder>();
  for (int top = 0; top < 3; ++top) {
    auto root = std::make_unique<CDBCriteria>();
    CDBCriteria* child = nullptr;
    for (int i = 0; i < 100000; ++i) {  // a long chain must not recurse per sibling
      auto rule = std::make_unique<CDBCriteria>();
      rule->Parent = root.get();
      rule->FirstChild = std::make_unique<CDBCriteria>();
      rule->FirstChild->Parent = rule.get();
      if (!child) {
        root->FirstChild = std::move(rule);
        child = root->FirstChild.get();
      } else {
        child->NextSibling = std::move(rule);
        child = child->NextSibling.get();
      }
    }
    folder->Criteria.push_back(std::move(root));
  }
  std::unique_ptr<CDBItem> item = std::move(folder);
  item.reset();
  SUCCEED();
}

TEST(RecordsTest, FileOwnsStreamsAndMetadata) {
  std::unique_ptr<CDBItem> item = std::make_unique<CDBItemFile>();
  auto& file = static_cast<CDBItemFile&>(*item);
  file.AudioStreams.push_back(std::make_unique<CDBStream>());
  file.VideoStreams.push_back(std::make_unique<CDBStream>());
  file.SubtitleStreams.push_back(std::make_unique<CDBStream>());
  for (auto* list : {&file.Artists, &file.AlbumArtists, &file.Creators, &file.Genres, &file.Studios})
    list->push_back(std::make_unique<CDBMetadata>());
  item.reset();  // through the base: LSan reports anything left
  SUCCEED();
}

}  // namespace
