// Merging newly read values into a stored file.
#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "MaintenanceFixture.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBMetadata.h"

namespace {

// Another connection counting a play of `file`, started from inside the merge.
struct SPlayMeanwhile {
  int64_t file = 0;
  std::thread player;
};

// lower() of the merging connection: the first call starts the play on
// another thread and gives it a moment, then lowers ASCII as SQLite does.
void LowerStartingAPlay(sqlite3_context* context, int, sqlite3_value** values) {
  auto* play = static_cast<SPlayMeanwhile*>(sqlite3_user_data(context));
  if (!play->player.joinable()) {
    std::promise<void> counted;
    std::future<void> done = counted.get_future();
    play->player = std::thread([file = play->file, counted = std::move(counted)]() mutable {
      CDB* db = CDB::GetDB(true);
      if (db && db->IsOpen()) db->IncrementPlayCount(file);
      counted.set_value();
    });
    done.wait_for(std::chrono::milliseconds(300));
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
  if (!text) return sqlite3_result_null(context);
  std::string lowered = text;
  for (char& c : lowered) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  sqlite3_result_text(context, lowered.c_str(), static_cast<int>(lowered.size()), SQLITE_TRANSIENT);
}

class MaintenanceMetadata : public CMaintenanceTest {
protected:
  void SetUp() override {
    CMaintenanceTest::SetUp();
    m_file = AddFile(Row(10, "\xc3\x89lan Vital").Year(1990).Rated(2).Path("/m/song.mp3"));
    Exec("UPDATE Files SET SortTitle='Elan', Description='Old', PlayCount=4, DateLastPlayed=45000.5, "
         "Parental=2, Month=3, TrackOrder=5, Duration=1000, DateCreated=40000.0, DateModified=41000.0 WHERE ID=" +
         N(m_file));
    AddMetadata(m_file, kMetadataArtist, "The Band");
    AddMetadata(m_file, kMetadataAlbum, "First Album");
    Exec("UPDATE Files SET AlbumID=(SELECT ID FROM Metadata WHERE Data='First Album') WHERE ID=" + N(m_file));
    Exec("CREATE TEMP TABLE Writes (ID INTEGER)");
    Exec("CREATE TEMP TRIGGER CountWrites AFTER UPDATE ON Files BEGIN INSERT INTO Writes VALUES(NEW.ID); END");
  }
  std::string Stored() {
    return Text("SELECT Title||'|'||SortTitle||'|'||Description||'|'||Rating||'|'||TrackOrder||'|'||Year||'|'||"
                "Month||'|'||Parental||'|'||Duration||'|'||DateCreated||'|'||DateModified||'|'||PlayCount||'|'||"
                "DateLastPlayed||'|'||AlbumID FROM Files WHERE ID=" + N(m_file));
  }
  std::vector<std::string> Linked(int kind) {
    std::vector<std::string> values;
    CDBStatement st(m_db, "SELECT Data FROM Metadata JOIN MetadataToFiles ON DataID=ID WHERE FileID=?1 AND "
                          "DataType=?2 ORDER BY Data");
    st.BindInt64(1, m_file);
    st.BindInt(2, kind);
    while (st.Step() == SQLITE_ROW) values.push_back(st.ColumnText(0));
    return values;
  }
  static void Add(CDBItemFile::MetadataList& list, const char* value) {
    list.push_back(std::make_unique<CDBMetadata>());
    list.back()->Data = value;
  }
  int64_t Writes() { return Number("SELECT count(*) FROM temp.Writes"); }

  int64_t m_file = 0;
};

TEST_F(MaintenanceMetadata, EmptyRecordChangesNothingButIsWritten) {
  const std::string before = Stored();
  CDBItemFile empty;
  Db().UpdateFileMetadata(m_file, empty);
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(Writes(), 1);
  EXPECT_EQ(Number("SELECT count(*) FROM MetadataToFiles WHERE FileID=" + N(m_file)), 2);
}

TEST_F(MaintenanceMetadata, CaseVariantsAddNothing) {
  const std::string before = Stored();
  CDBItemFile file;
  file.Title = "\xc3\xa9LAN VITAL";  // only the letter case differs, beyond ASCII too
  file.SortTitle = "new sort";
  file.AlbumName = "FIRST album";
  Add(file.Artists, "the band");
  Db().UpdateFileMetadata(m_file, file);
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(Linked(kMetadataArtist), std::vector<std::string>{"The Band"});
  EXPECT_EQ(Linked(kMetadataAlbum), std::vector<std::string>{"First Album"});
  EXPECT_EQ(Number("SELECT count(*) FROM Metadata"), 2);
}

TEST_F(MaintenanceMetadata, NewValuesAreAddedNeverRemoved) {
  CDBItemFile file;
  file.AlbumName = "Second Album";
  Add(file.Artists, "Guest");
  Add(file.Artists, "guest");  // linked once
  Add(file.Artists, "");
  Add(file.AlbumArtists, "Various");
  Add(file.Creators, "Composer");
  Add(file.Genres, "Rock");
  Add(file.Studios, "Label");
  const int64_t albumColumn = Number("SELECT AlbumID FROM Files WHERE ID=" + N(m_file));
  Db().UpdateFileMetadata(m_file, file);
  EXPECT_EQ(Linked(kMetadataArtist), (std::vector<std::string>{"Guest", "The Band"}));
  EXPECT_EQ(Linked(kMetadataAlbum), (std::vector<std::string>{"First Album", "Second Album"}));
  EXPECT_EQ(Linked(kMetadataAlbumArtist), std::vector<std::string>{"Various"});
  EXPECT_EQ(Linked(kMetadataCreator), std::vector<std::string>{"Composer"});
  EXPECT_EQ(Linked(kMetadataGenre), std::vector<std::string>{"Rock"});
  EXPECT_EQ(Linked(kMetadataStudio), std::vector<std::string>{"Label"});
  EXPECT_EQ(Number("SELECT AlbumID FROM Files WHERE ID=" + N(m_file)), albumColumn);  // the column stays
  EXPECT_FALSE(Logged("Empty metadata"));
}

TEST_F(MaintenanceMetadata, NumbersDatesAndTextsTakeNewValues) {
  CDBItemFile file;
  file.Title = "Other Title";
  file.SortTitle = "Other";
  file.Description = "New";
  file.Rating = 5;
  file.TrackOrder = 9;
  file.Year = 2001;
  file.Month = 12;
  file.Parental = 4;
  file.Duration = 2000;
  file.DateCreated = CDBDate(42000.5);
  file.DateModified = CDBDate(43000.5);
  file.PlayCount = 99;
  file.DateLastPlayed = CDBDate(46000.0);
  Db().UpdateFileMetadata(m_file, file);
  EXPECT_EQ(Stored(), "Other Title|Other|New|5|9|2001|12|4|2000|42000.5|43000.5|4|45000.5|" +
                       Text("SELECT ID FROM Metadata WHERE Data='First Album'"));

  CDBItemFile negative;  // below or at 0: ignored
  negative.Rating = -1;
  negative.Year = -5;
  negative.DateCreated = CDBDate(-3.0);
  const std::string before = Stored();
  Db().UpdateFileMetadata(m_file, negative);
  EXPECT_EQ(Stored(), before);
}

// A play counted by another connection while the merge looks its values up
// is not overwritten by the merge's write-back.
TEST_F(MaintenanceMetadata, PlayCountedMeanwhileIsKept) {
  SPlayMeanwhile play;
  play.file = m_file;
  ASSERT_EQ(sqlite3_create_function(m_db, "lower", 1, SQLITE_UTF8, &play, LowerStartingAPlay, nullptr, nullptr),
            SQLITE_OK);
  CDBItemFile file;
  file.AlbumName = "Second Album";
  Db().UpdateFileMetadata(m_file, file);
  ASSERT_TRUE(play.player.joinable());
  play.player.join();
  sqlite3_create_function(m_db, "lower", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(Number("SELECT PlayCount FROM Files WHERE ID=" + N(m_file)), 5);
  EXPECT_EQ(Linked(kMetadataAlbum), (std::vector<std::string>{"First Album", "Second Album"}));
}

TEST_F(MaintenanceMetadata, MissingFileIsLoggedAndNothingWritten) {
  CDBItemFile file;
  file.Title = "X";
  Db().UpdateFileMetadata(m_file + 50, file);
  EXPECT_TRUE(Logged("Unable to retrieve file: " + N(m_file + 50), LOG_SEVERE));
  EXPECT_EQ(Writes(), 0);
}

}  // namespace
