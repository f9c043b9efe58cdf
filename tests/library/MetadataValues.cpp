// Metadata values: found or inserted once per kind, linked to and unlinked
// from files, and brought in line with a new list.
#include <barrier>
#include <thread>
#include <vector>

#include "MaintenanceFixture.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBMetadata.h"

namespace {

class MetadataValues : public CMaintenanceTest {
protected:
  std::vector<std::string> LinkedValues(int64_t fileId, int kind) {
    std::vector<std::string> values;
    CDBStatement st(m_db,
                    "SELECT Data FROM Metadata JOIN MetadataToFiles ON DataID=ID WHERE FileID=?1 AND DataType=?2 "
                    "ORDER BY Data");
    st.BindInt64(1, fileId);
    st.BindInt(2, kind);
    while (st.Step() == SQLITE_ROW) values.push_back(st.ColumnText(0));
    return values;
  }
  static CDBItemFile::MetadataList List(std::initializer_list<const char*> values) {
    CDBItemFile::MetadataList list;
    for (const char* value : values) {
      list.push_back(std::make_unique<CDBMetadata>());
      list.back()->Data = value;
    }
    return list;
  }
};

TEST_F(MetadataValues, CaseVariantReusesTheRowOtherKindIsSeparate) {
  const int64_t rock = Db().SetMetadata(kMetadataGenre, "Rock");
  ASSERT_GT(rock, 0);
  EXPECT_EQ(Db().SetMetadata(kMetadataGenre, "ROCK"), rock);
  EXPECT_EQ(Db().GetMetadataID(kMetadataGenre, "rock"), rock);
  const int64_t artist = Db().SetMetadata(kMetadataArtist, "Rock");
  EXPECT_GT(artist, 0);
  EXPECT_NE(artist, rock);
  EXPECT_EQ(Number("SELECT count(*) FROM Metadata WHERE lower(Data)='rock'"), 2);
  EXPECT_EQ(Db().GetMetadataID(kMetadataStudio, "Rock"), 0);
}

TEST_F(MetadataValues, EmptyOrNullTextIsRefused) {
  EXPECT_EQ(Db().SetMetadata(kMetadataArtist, ""), 0);
  EXPECT_TRUE(Logged("Empty metadata for type: 4", LOG_SEVERE));
  EXPECT_EQ(Db().SetMetadata(kMetadataGenre, std::string_view()), 0);
  EXPECT_TRUE(Logged("Invalid metadata for type: 3", LOG_SEVERE));
  EXPECT_EQ(Number("SELECT count(*) FROM Metadata"), 0);
}

TEST_F(MetadataValues, LinkAndUnlink) {
  const int64_t file = AddFile(Row(10, "Song"));
  const int64_t jazz = Db().SetMetadata(kMetadataGenre, "Jazz");
  Db().AddMetadataToFile(file, jazz);
  EXPECT_EQ(LinkedValues(file, kMetadataGenre), std::vector<std::string>{"Jazz"});
  EXPECT_EQ(Number("SELECT DataID FROM MetadataToFiles WHERE FileID=" + N(file)), jazz);
  Db().RemoveMetadataFromFile(file, jazz);
  EXPECT_TRUE(LinkedValues(file, kMetadataGenre).empty());
  EXPECT_EQ(Db().GetMetadataID(kMetadataGenre, "Jazz"), jazz);  // the value itself stays
}

TEST_F(MetadataValues, ListBroughtInLine) {
  const int64_t file = AddFile(Row(10, "Song"));
  auto old = List({"Rock", "Pop"});
  for (auto& value : old) {
    value->ID = Db().SetMetadata(kMetadataGenre, value->Data);
    Db().AddMetadataToFile(file, value->ID);
  }
  auto fresh = List({"pop", "Jazz", ""});
  Db().UpdateMetadataList(file, old, fresh, kMetadataGenre);
  EXPECT_EQ(LinkedValues(file, kMetadataGenre), (std::vector<std::string>{"Jazz", "Pop"}));
  EXPECT_GT(fresh[1]->ID, 0);                       // the caller's record got its ID
  EXPECT_EQ(fresh[0]->ID, 0);                       // present in both: left alone
  EXPECT_GT(Db().GetMetadataID(kMetadataGenre, "Rock"), 0);  // rows are never deleted here
  EXPECT_FALSE(Logged("Empty metadata"));
}

// Eight connections add the same new value at the same moment, round after
// round: each value ends as one row and every thread gets its ID.
TEST_F(MetadataValues, ConcurrentInsertsEndWithOneRow) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 25;
  std::vector<std::vector<int64_t>> ids(kRounds, std::vector<int64_t>(kThreads, 0));
  std::barrier sync(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      CDB* db = CDB::GetDB(true);
      for (int round = 0; round < kRounds; ++round) {
        sync.arrive_and_wait();
        if (db && db->IsOpen()) ids[round][t] = db->SetMetadata(kMetadataArtist, "Artist " + std::to_string(round));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int round = 0; round < kRounds; ++round) {
    const std::string value = "Artist " + std::to_string(round);
    EXPECT_EQ(Number("SELECT count(*) FROM Metadata WHERE Data='" + value + "'"), 1) << value;
    const int64_t id = Number("SELECT ID FROM Metadata WHERE Data='" + value + "'");
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(ids[round][t], id) << value << " thread " << t;
  }
  EXPECT_FALSE(Logged("Failed to retrieve metadata"));
}

}  // namespace
