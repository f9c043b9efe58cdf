#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "kit/LogManager.h"
#include "db/DBTestEnv.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every column of every row as text ("NULL" for NULL).
Rows Query(sqlite3* db, const char* sql) {
  // The checks here are EXPECT, not ASSERT: a gtest ASSERT returns from the function without a
  // value, which does not compile in a function that returns rows.
  Rows rows;
  CDBStatement st(db, sql);
  EXPECT_TRUE(st.IsPrepared()) << sql;
  while (st.Step() == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(st.Get()); ++i)
      row.push_back(st.ColumnIsNull(i) ? "NULL" : st.ColumnText(i));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The first column of the first row. No row at all and an empty text both give "", so a test that
// must tell them apart needs Query. Numbers come back as text, and std::stoi on them throws if the
// query found nothing.
std::string One(sqlite3* db, const char* sql) {
  const Rows rows = Query(db, sql);
  return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}

bool Exists(const std::string& path) {
  // The word struct is needed: the function stat hides the type of the same name. Any entry at the
  // path counts, a directory too.
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

class MainSchemaTest : public CDBTestEnv {
protected:
  // Where the main file lives: the data folder, as a new configuration sets it.
  std::string MainPath() const { return DataFolder() + "VexmiraMediaMain.vxm"; }
  // Null when the file could not be opened, with the connection's own error in the failure
  // message. Callers follow with ASSERT_NE, since going on with a null handle would only bury the
  // real cause.
  sqlite3* Open() {
    CDB* db = CDB::GetDB(true);
    EXPECT_TRUE(db && db->IsOpen()) << (db ? db->OpenError() : "no connection");
    return db && db->IsOpen() ? db->Handle() : nullptr;
  }
  // Compares the result code of the statement, by default SQLITE_DONE, so a setup insert that
  // fails shows up at once instead of making a later count look right. Statements meant to be
  // refused pass SQLITE_CONSTRAINT.
  void Exec(sqlite3* db, const char* sql, int expected = SQLITE_DONE) {
    EXPECT_EQ(CDBFuncs::SQLExecute(db, sql), expected) << sql;
  }
};

TEST_F(MainSchemaTest, NewFileHasEveryObjectInOrder) {
  sqlite3* db = Open();
  ASSERT_NE(db, nullptr);
  // Opening with GetDB(true) is enough to create the file; no separate creation call is made.
  EXPECT_TRUE(Exists(MainPath()));
  const Rows expected = {
      {"table", "Config"},
      {"table", "Folders"},
      {"table", "Files"},
      {"index", "sqlite_autoindex_Files_1"},
      {"table", "FileStreams"},
      {"table", "FilesToFolders"},
      {"table", "Thumbnails"},
      {"table", "Metadata"},
      {"table", "MetadataToFiles"},
      {"table", "ExternalFilesToFiles"},
      {"table", "Totals"},
      {"table", "Criteria"},
      {"table", "ForcedFile"},
      {"table", "AuxFileData"},
      {"table", "Subtitles"},
      {"table", "SubtitlesToFiles"},
      {"table", "RemotePlayerFiles"},
      {"table", "SubtitleSettings"},
      {"table", "UnfinishedWork"},
      {"trigger", "UpdateTotalsAddMusic"},
      {"trigger", "UpdateTotalsAddVideos"},
      {"trigger", "UpdateTotalsAddPhotos"},
      {"trigger", "UpdateTotalsAddFolders"},
      {"trigger", "UpdateTotalsDeleteMusic"},
      {"trigger", "UpdateTotalsDeleteVideos"},
      {"trigger", "UpdateTotalsDeletePhotos"},
      {"trigger", "DeleteFiles"},
      {"trigger", "DeleteFolders"},
      {"trigger", "UpdateTotalsUpdateFiles"},
      {"trigger", "DeleteCriteria"},
      {"trigger", "DeleteMetadata"},
      {"index", "Folder1"},
      {"index", "Folder2"},
      {"index", "Folder3"},
      {"index", "Folder4"},
      {"index", "Folder5"},
      {"index", "Folder6"},
      {"index", "Files1"},
      {"index", "Files2"},
      {"index", "FileStreams1"},
      {"index", "FileStreams2"},
      {"index", "FilesToFolders1"},
      {"index", "FilesToFolders2"},
      {"index", "Thumbnails1"},
      {"index", "Metadata1"},
      {"index", "Metadata2"},
      {"index", "Metadata3"},
      {"index", "MetadataToFiles1"},
      {"index", "MetadataToFiles2"},
      {"index", "ExternalFilesToFiles1"},
      {"index", "ExternalFilesToFiles2"},
      {"index", "Criteria1"},
      {"index", "AuxFileData1"},
      {"index", "Subtitles1"},
      {"index", "SubtitlesToFiles1"},
      {"index", "RemotePlayerFiles1"},
      {"index", "SubtitleSettings1"},
      {"index", "UnfinishedWork1"},
  };
  // In a new file the rowids of sqlite_master follow the order of creation, so a moved CREATE
  // statement fails here as well as a missing one. The sqlite_autoindex entry is made by SQLite
  // itself for a constraint inside the Files table, and so comes right after it.
  EXPECT_EQ(Query(db, "SELECT type,name FROM sqlite_master ORDER BY rowid"), expected);
  // The unique indexes are unique.
  EXPECT_EQ(One(db, "SELECT group_concat(name) FROM (SELECT name FROM pragma_index_list('Folders') "
                    "WHERE \"unique\"=1 ORDER BY name)"),
            "Folder6");
}

TEST_F(MainSchemaTest, ColumnsOfFilesAndFileStreamsInOrder) {
  sqlite3* db = Open();
  ASSERT_NE(db, nullptr);
  // An empty type is a column declared without one. SQLite then stores values as they are given,
  // while an INTEGER column turns numeric text into a number, so adding a type would change what
  // is stored.
  const Rows files = {
      {"ID", "INTEGER"},        {"Type", "INTEGER"},        {"Subtype", "INTEGER"},     {"Path", ""},
      {"Title", ""},            {"SortTitle", ""},          {"FileName", ""},           {"ThumbnailID", "INTEGER"},
      {"ContainerID", "INTEGER"}, {"ExtensionID", "INTEGER"}, {"AlbumID", "INTEGER"},   {"FileSize", "INTEGER"},
      {"Duration", "INTEGER"},  {"Bitrate", "INTEGER"},     {"DateAdded", "INTEGER"},   {"DateCreated", ""},
      {"DateModified", ""},     {"Description", ""},        {"PlayCount", "INTEGER"},   {"DateLastPlayed", ""},
      {"Rating", "INTEGER"},    {"Parental", "INTEGER"},    {"Year", "INTEGER"},        {"Month", "INTEGER"},
      {"TrackOrder", "INTEGER"}, {"Advanced", "INTEGER"},
  };
  EXPECT_EQ(Query(db, "SELECT name,type FROM pragma_table_info('Files') ORDER BY cid"), files);
  const Rows streams = {
      {"ID", "INTEGER"},          {"FileID", "INTEGER"},      {"Type", "INTEGER"},         {"Codec", ""},
      {"CodecID", "INTEGER"},     {"Width", "INTEGER"},       {"Height", "INTEGER"},       {"Bitrate", "INTEGER"},
      {"Level", "INTEGER"},       {"Profile", "INTEGER"},     {"Framerate", ""},           {"AspectRatioNum", "INTEGER"},
      {"AspectRatioDen", "INTEGER"}, {"Flags", "INTEGER"},    {"Flags2", "INTEGER"},       {"Channels", "INTEGER"},
      {"Samplerate", "INTEGER"},  {"SampleFormat", "INTEGER"}, {"BitsPerPixel", "INTEGER"}, {"Subsampling", "INTEGER"},
      {"Compression", "INTEGER"}, {"Rotation", "INTEGER"},    {"PixelFormat", "INTEGER"},  {"StreamIndex", "INTEGER"},
      {"StreamLanguage", ""},     {"FourCCTag", ""},          {"StreamDisposition", "INTEGER"}, {"Description", ""},
  };
  EXPECT_EQ(Query(db, "SELECT name,type FROM pragma_table_info('FileStreams') ORDER BY cid"), streams);
  // A sample of six positions, counted from 0. A column added or removed ahead of one of them
  // shifts the names and fails the comparison.
  EXPECT_EQ(Query(db, "SELECT name,type FROM pragma_table_info('Folders') WHERE cid IN (0,9,12,17,19,20) ORDER BY cid"),
            (Rows{{"ID", "INTEGER"}, {"Path", ""}, {"Description", "INTEGER"}, {"UpdateLast", ""}, {"ExtraData", ""},
                  {"ProcessSubfolders", "INTEGER"}}));
  // Names and their order only; the types of this table are not compared.
  EXPECT_EQ(One(db, "SELECT group_concat(name) FROM pragma_table_info('ForcedFile')"),
            "FileID,DeviceID,ContainerID,VideoCodecID,VideoIndex,AudioCodecID,AudioIndex,SubtitleCodecID,"
            "SubtitleIndex,AspectRatio,Upscale,IsRemuxing,AudioSync,FrameRate,DeviceSystem");
}

TEST_F(MainSchemaTest, NewFileHasDefaultRowsAndPragmas) {
  sqlite3* db = Open();
  ASSERT_NE(db, nullptr);
  // SELECT * also fixes the width of the table: one row of twelve values, the last six NULL.
  EXPECT_EQ(Query(db, "SELECT * FROM Config"),
            (Rows{{"144", "0", "Vexmira Media", "53180", "80", "0", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}}));
  EXPECT_EQ(Query(db, "SELECT TotalVideos,TotalMusic,TotalPhotos,TotalDuration,TotalSize FROM Totals"),
            (Rows{{"0", "0", "0", "0", "0"}}));
  // The folder total is compared with the real count, not with a number, because a new file
  // already holds default folders. The comparison is done in SQL, where true reads back as 1.
  EXPECT_EQ(One(db, "SELECT TotalFolders=(SELECT count(*) FROM Folders) FROM Totals"), "1");
  // Both are properties of the file. SQLite does not change the page size of a database in WAL
  // mode, so the size has to be settled before the switch.
  EXPECT_EQ(One(db, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(One(db, "PRAGMA page_size"), "4096");
}

TEST_F(MainSchemaTest, ExistingFileOpensAgainWithItsRows) {
  sqlite3* db = Open();
  ASSERT_NE(db, nullptr);
  Exec(db, "INSERT INTO Metadata VALUES(NULL, 3, 'Jazz')");
  CDBFuncs::ResetForTest();  // as a new process
  // The handle is fetched again after the reset; the one from before it must not be used.
  db = Open();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(One(db, "SELECT Data FROM Metadata"), "Jazz");
  // The same 58 objects as in the list for a new file: 18 tables, 1 automatic index, 12 triggers
  // and 27 named indexes. Opening again neither adds nor drops one.
  EXPECT_EQ(One(db, "SELECT count(*) FROM sqlite_master"), "58");
}

TEST_F(MainSchemaTest, DeletingAFileEmptiesItsRowsAndLowersTotals) {
  sqlite3* db = Open();
  ASSERT_NE(db, nullptr);
  Exec(db, "INSERT INTO Files (ID,Type,Path,FileSize,Duration) VALUES (1,10,'/m/a.mp3',1000,300)");
  Exec(db, "INSERT INTO Files (ID,Type,Path,FileSize,Duration) VALUES (2,11,'/m/b.mkv',5000,900)");
  Exec(db, "INSERT INTO Files (ID,Type,Path,FileSize,Duration) VALUES (3,12,'/m/c.jpg',70,0)");
  Exec(db, "INSERT INTO Files (ID,Type,Path,FileSize,Duration) VALUES (4,10,'/m/A.mp3',1,1)");  // paths are exact
  // Types 10, 11 and 12 count as music, video and photo. Duration is 300+900+0+1=1201, size
  // 1000+5000+70+1=6071.
  EXPECT_EQ(Query(db, "SELECT TotalVideos,TotalMusic,TotalPhotos,TotalDuration,TotalSize FROM Totals"),
            (Rows{{"1", "2", "1", "1201", "6071"}}));
  // The same path in the same case is refused. The music count checked after the delete below
  // would be one too high if this insert had been counted.
  Exec(db, "INSERT INTO Files (Type,Path) VALUES (10,'/m/a.mp3')", SQLITE_CONSTRAINT);

  // One row for file 1 in each of the nine tables checked below, plus Metadata row 9. That row is
  // a value files share and has no FileID, so it must outlive the file; only its link goes.
  const char* dependents[] = {
      "INSERT INTO FilesToFolders VALUES (1, 7)",
      "INSERT INTO FileStreams (FileID,Type) VALUES (1, 10)",
      "INSERT INTO Metadata VALUES (9, 3, 'Jazz')",
      "INSERT INTO MetadataToFiles VALUES (9, 1)",
      "INSERT INTO ExternalFilesToFiles VALUES ('/m/a.srt', 1, 1)",
      "INSERT INTO AuxFileData (FileID,DeviceID) VALUES (1, 5)",
      "INSERT INTO ForcedFile (FileID,DeviceID) VALUES (1, 5)",
      "INSERT INTO Subtitles (FileID,SubtitleType) VALUES (1, 64)",
      "INSERT INTO RemotePlayerFiles VALUES (1, 5, 0, 1)",
      "INSERT INTO SubtitlesToFiles VALUES (1, 1, 5)",
  };
  for (const char* sql : dependents) Exec(db, sql);
  Exec(db, "INSERT INTO FileStreams (FileID,Type) VALUES (2, 11)");  // another file's row stays

  Exec(db, "DELETE FROM Files WHERE ID=1");
  const char* tables[] = {"FilesToFolders",  "FileStreams", "MetadataToFiles",   "ExternalFilesToFiles", "AuxFileData",
                          "ForcedFile",      "Subtitles",   "RemotePlayerFiles", "SubtitlesToFiles"};
  for (const char* table : tables) {
    const std::string sql = std::string("SELECT count(*) FROM ") + table + " WHERE FileID=1";
    EXPECT_EQ(One(db, sql.c_str()), "0") << table;
  }
  EXPECT_EQ(One(db, "SELECT count(*) FROM FileStreams"), "1");
  EXPECT_EQ(One(db, "SELECT Data FROM Metadata WHERE ID=9"), "Jazz");
  // File 1 took 300 of the duration and 1000 of the size with it: 1201-300=901 and 6071-1000=5071.
  // Only the music count drops.
  EXPECT_EQ(Query(db, "SELECT TotalVideos,TotalMusic,TotalPhotos,TotalDuration,TotalSize FROM Totals"),
            (Rows{{"1", "1", "1", "901", "5071"}}));

  // One statement, two rows: SQLite triggers run for each row, so both files are subtracted.
  // 901-900-0=1 and 5071-5000-70=1 leave just file 4.
  Exec(db, "DELETE FROM Files WHERE ID IN (2, 3)");
  EXPECT_EQ(Query(db, "SELECT TotalVideos,TotalMusic,TotalPhotos,TotalDuration,TotalSize FROM Totals"),
            (Rows{{"0", "1", "0", "1", "1"}}));
}

TEST_F(MainSchemaTest, UpdatingAFileMovesDurationAndSizeOnly) {
  sqlite3* db = Open();
  ASSERT_NE(db, nullptr);
  Exec(db, "INSERT INTO Files (ID,Type,Path,FileSize,Duration) VALUES (1,10,'/m/a.mp3',1000,300)");
  // Type changes from music to video in the same statement, yet the counts stay at 0 videos and 1
  // music: they follow inserts and deletes. Duration and size end at the new 100 and 1500.
  Exec(db, "UPDATE Files SET FileSize=1500, Duration=100, Type=11 WHERE ID=1");
  EXPECT_EQ(Query(db, "SELECT TotalVideos,TotalMusic,TotalDuration,TotalSize FROM Totals"),
            (Rows{{"0", "1", "100", "1500"}}));
}

TEST_F(MainSchemaTest, DeletingAFolderKeepsChildrenAndFiles) {
  sqlite3* db = Open();
  ASSERT_NE(db, nullptr);
  // The number of default folders is not assumed; the checks below compare with this starting
  // value.
  const std::string before = One(db, "SELECT TotalFolders FROM Totals");
  Exec(db, "DELETE FROM Criteria");  // the default folders' rules
  Exec(db, "INSERT INTO Folders (ID,Type,ParentID,Title) VALUES (100,31,-1,'Rules')");
  Exec(db, "INSERT INTO Folders (ID,Type,ParentID,Title) VALUES (101,32,100,'Child')");
  Exec(db, "INSERT INTO Files (ID,Type,Path,FileSize,Duration) VALUES (1,10,'/m/a.mp3',1,1)");
  Exec(db, "INSERT INTO FilesToFolders VALUES (1, 100)");
  Exec(db, "INSERT INTO FilesToFolders VALUES (1, 101)");
  Exec(db, "INSERT INTO Criteria (ID,FolderID,ParentID) VALUES (1, 100, 0)");
  Exec(db, "INSERT INTO Criteria (ID,FolderID,ParentID) VALUES (2, 100, 1)");
  Exec(db, "INSERT INTO Criteria (ID,FolderID,ParentID) VALUES (3, 101, 0)");
  EXPECT_EQ(std::stoi(One(db, "SELECT TotalFolders FROM Totals")), std::stoi(before) + 2);

  // The total falls by one, not two: folder 101 stays although its ParentID still names the
  // deleted 100. Rules 1 and 2 and the file link of folder 100 go, while rule 3 and the other link
  // belong to 101 and stay.
  Exec(db, "DELETE FROM Folders WHERE ID=100");
  EXPECT_EQ(std::stoi(One(db, "SELECT TotalFolders FROM Totals")), std::stoi(before) + 1);
  EXPECT_EQ(One(db, "SELECT group_concat(FolderID) FROM FilesToFolders"), "101");
  EXPECT_EQ(One(db, "SELECT group_concat(ID) FROM Criteria"), "3");
  EXPECT_EQ(One(db, "SELECT count(*) FROM Folders WHERE ID=101"), "1");
  EXPECT_EQ(One(db, "SELECT count(*) FROM Files"), "1");
}

TEST_F(MainSchemaTest, DeletingARuleRemovesItsDirectChildren) {
  sqlite3* db = Open();
  ASSERT_NE(db, nullptr);
  Exec(db, "DELETE FROM Criteria");  // the default folders' rules
  Exec(db, "INSERT INTO Criteria (ID,FolderID,ParentID) VALUES (1, 5, 0)");
  Exec(db, "INSERT INTO Criteria (ID,FolderID,ParentID) VALUES (2, 5, 1)");
  Exec(db, "INSERT INTO Criteria (ID,FolderID,ParentID) VALUES (3, 5, 2)");
  Exec(db, "INSERT INTO Criteria (ID,FolderID,ParentID) VALUES (4, 5, 0)");
  // Rule 2 has ParentID 1 and goes with it. Rule 3 hangs on rule 2, and rule 4 has no tie to rule
  // 1.
  Exec(db, "DELETE FROM Criteria WHERE ID=1");
  // Triggers are not recursive: the grandchild stays.
  EXPECT_EQ(One(db, "SELECT group_concat(ID) FROM (SELECT ID FROM Criteria ORDER BY ID)"), "3,4");
}

TEST_F(MainSchemaTest, DeletingAMetadataValueRemovesItsLinks) {
  sqlite3* db = Open();
  ASSERT_NE(db, nullptr);
  Exec(db, "INSERT INTO Metadata VALUES (9, 4, 'Artist')");
  Exec(db, "INSERT INTO MetadataToFiles VALUES (9, 1)");
  // A link of another value to the same file, to show that the delete goes by value and not by
  // file.
  Exec(db, "INSERT INTO MetadataToFiles VALUES (8, 1)");
  // The ID is NULL, so it cannot be the ID that clashes: the type and text together are what must
  // be unique.
  Exec(db, "INSERT INTO Metadata VALUES (NULL, 4, 'Artist')", SQLITE_CONSTRAINT);
  Exec(db, "DELETE FROM Metadata WHERE ID=9");
  EXPECT_EQ(One(db, "SELECT group_concat(DataID) FROM MetadataToFiles"), "8");
}

TEST_F(MainSchemaTest, UniqueIndexesStepToConstraint) {
  sqlite3* db = Open();
  ASSERT_NE(db, nullptr);
  Exec(db, "INSERT INTO Folders (Type,ParentID,Title) VALUES (32,7,'Music')");
  // The same type and title under another parent is allowed; the next insert repeats the parent
  // too and is refused.
  Exec(db, "INSERT INTO Folders (Type,ParentID,Title) VALUES (32,8,'Music')");
  Exec(db, "INSERT INTO Folders (Type,ParentID,Title) VALUES (32,7,'Music')", SQLITE_CONSTRAINT);
  Exec(db, "INSERT INTO FilesToFolders VALUES (1, 7)");
  Exec(db, "INSERT INTO FilesToFolders VALUES (1, 7)", SQLITE_CONSTRAINT);
  Exec(db, "INSERT INTO AuxFileData (FileID,DeviceID) VALUES (1, 5)");
  Exec(db, "INSERT INTO AuxFileData (FileID,DeviceID) VALUES (1, 5)", SQLITE_CONSTRAINT);
  Exec(db, "INSERT INTO RemotePlayerFiles VALUES (1, 5, 0, 0)");
  // Differs from the row before in the last column alone and is still refused, so that column is
  // not part of the unique key.
  Exec(db, "INSERT INTO RemotePlayerFiles VALUES (1, 5, 0, 1)", SQLITE_CONSTRAINT);
  EXPECT_TRUE(Logged("Failed due to constraint violation, retrying: ", LOG_FINE));
}

TEST_F(MainSchemaTest, ConnectionsSortNaturally) {
  sqlite3* db = Open();
  ASSERT_NE(db, nullptr);
  // Plain text order would put Track 10 before Track 2, and the 1 followed by zeros before the 2.
  // Both long numbers exceed the largest unsigned 64-bit value, about 1.8e19, so a comparison that
  // parsed digits into an integer would overflow. "Track" sorts before "n" because capitals come
  // first in byte order.
  Exec(db, "INSERT INTO Files (Type,Path,Title) VALUES (10,'/a','Track 10'),(10,'/b','Track 2'),"
           "(10,'/c','n 100000000000000000000'),(10,'/d','n 20000000000000000000'),(10,'/e','Track 1')");
  // SQLite keeps collations per connection, not in the file. A connection on which DBNaturalSort
  // was not registered fails to prepare this query.
  EXPECT_EQ(One(db, "SELECT group_concat(Title,'|') FROM (SELECT Title FROM Files ORDER BY Title COLLATE DBNaturalSort)"),
            "Track 1|Track 2|Track 10|n 20000000000000000000|n 100000000000000000000");
}

// Creation runs in one transaction: when a statement fails, no file is left.
int DenyTriggers(void*, int action, const char*, const char*, const char*, const char*) {
  // SQLite asks the authorizer while it compiles a statement, and a denial makes the prepare fail.
  // Tables come before triggers in the schema, so creation breaks off after real work was done,
  // which is the case to test.
  return action == SQLITE_CREATE_TRIGGER ? SQLITE_DENY : SQLITE_OK;
}
// SQLite calls this entry point for each connection opened while it is registered. Anything but
// SQLITE_OK would make the open itself fail, before creation starts.
int InstallDenyTriggers(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_set_authorizer(db, DenyTriggers, nullptr);
  return SQLITE_OK;
}

// The directory scan uses rfind with position 0, which matches at the start of the name only. It
// thus catches the main file, its -wal and -shm companions and any other name with that beginning.
TEST_F(MainSchemaTest, FailedCreationLeavesNoFile) {
  // The configuration file first, so that only the main file's creation fails.
  ASSERT_TRUE(CDBConfig::GetDB(true, false)->IsOpen());
  // Called before the hook is in place, so that a connection it might open is not given the
  // authorizer.
  CDBLibraryConnection::DatabaseFolder(true);
  // The cast is the form SQLite asks for: it takes a pointer to a function without parameters but
  // calls it with the three of an extension entry point. The registration holds for the whole
  // process.
  ASSERT_EQ(sqlite3_auto_extension(reinterpret_cast<void (*)()>(InstallDenyTriggers)), SQLITE_OK);
  CDB* db = CDB::GetDB(true);
  // Must come right after the one open that should fail. Left registered, the hook would also
  // break the second attempt below and the tests that run later in this process.
  sqlite3_reset_auto_extension();
  // A failed creation still yields an object; IsOpen tells the failure, not a null pointer.
  ASSERT_NE(db, nullptr);
  EXPECT_FALSE(db->IsOpen());
  EXPECT_TRUE(Logged("Unable to create tables!", LOG_SEVERE));
  // Nothing half-made is left: no main file and no file being built.
  for (const auto& entry : std::filesystem::directory_iterator(DataFolder()))
    EXPECT_EQ(entry.path().filename().string().rfind("VexmiraMediaMain", 0), std::string::npos) << entry.path();
  // The next request creates the file.
  sqlite3* handle = Open();
  ASSERT_NE(handle, nullptr);
  // All 12 triggers exist, so the second attempt ran to its end on a connection without the
  // authorizer.
  EXPECT_EQ(One(handle, "SELECT count(*) FROM sqlite_master WHERE type='trigger'"), "12");
}

// SQLite alone would accept a file of zero bytes as a new, empty database. Here a file that
// already exists goes the way of an update, not of creation, and the open fails.
TEST_F(MainSchemaTest, AnEmptyFileIsNotADatabase) {
  // Nothing has been opened yet in this test, so the folder may not exist; create_directories does
  // nothing if it does.
  std::filesystem::create_directories(DataFolder());
  ASSERT_TRUE(vxmtest::WriteFile(MainPath(), ""));
  CDB* db = CDB::GetDB(true);
  ASSERT_NE(db, nullptr);
  EXPECT_FALSE(db->IsOpen());
  EXPECT_TRUE(Logged("Unable to update database!", LOG_SEVERE));
  // The file that could not be used is left in place, not deleted or moved away.
  EXPECT_TRUE(Exists(MainPath()));
}

}  // namespace
