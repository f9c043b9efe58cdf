// Streaming rows with crafted times against the play-count, visibility and
// end-of-stream rules; a pass left half done blocks nothing.
#include <memory>

#include "core/db/DBTranscoding.h"
#include "core/devices/ThreadStreamingStatus.h"
#include "core/library/DBForcedFile.h"
#include "transcode/TranscodeTestEnv.h"

namespace {

constexpr double kNow = 46000.5;  // an OLE date
constexpr double kSecond = 1.0 / 86400;

struct SRow {
  const char* what;
  int type;
  int durationSeconds;
  int elapsed;  // since StartTime
  int idle;     // since LastSent
  int current;
  int total;
  int playCount;  // afterwards
  bool kept;
  bool visible;
};

const SRow kRows[] = {
    {"picture counts at once", 12, 0, 0, 0, 0, 0, 1, false, true},
    {"film after 18 min and half its bytes", 11, 3600, 1081, 1, 50, 100, 1, true, true},
    {"film after 17 min", 11, 3600, 1020, 1, 50, 100, 0, true, true},
    {"film with a third of its bytes", 11, 3600, 2000, 1, 33, 100, 0, true, true},
    {"film whose client stopped reading", 11, 3600, 600, 6, 10, 100, 0, true, false},
    {"film past its running time", 11, 3600, 3600, 100, 10, 100, 0, false, true},
    {"file without duration", 10, 0, 0, 0, 60, 100, 1, false, true},
    {"online stream silent 10 s", 50, 0, 100, 10, 10, 0, 0, true, false},
    {"online stream silent 16 s", 50, 0, 100, 16, 10, 0, 0, false, true},
    {"capture silent 30 s", 60, 0, 100, 30, 10, 0, 0, true, false},
};

class StreamingStatusTest : public CTranscodeTestEnv {
protected:
  long long MainInt(const std::string& sql) {
    CRawDB raw(CDB::DatabaseFolder(true) + CDB::kFileName);
    return raw.Int(sql);
  }
};

TEST_F(StreamingStatusTest, RowsGivePlayCountsVisibilityAndEnds) {
  m_helper->SetClock([] { return kNow; });
  std::vector<int64_t> files;
  for (const SRow& r : kRows) {
    auto item = Music(Root() + std::to_string(files.size()) + ".mp3", "mp3", "mp3", 44100);
    files.push_back(item->ID);
    m_db->AddFileToFolder(item->ID, 1);
    ExecHelper(vxm::Format("INSERT INTO Streaming (FileID, DeviceID, FileType, FileDuration, CurrentByte, TotalBytes, "
                           "Origin, StartTime, LastSent, Processing, Visible, PlayCountSet, TranscodingID, "
                           "StatusSeconds) VALUES(%lld, 7, %d, %lld, %d, %d, 1, %.10f, %.10f, 0, 1, 0, %lld, 5)",
                           static_cast<long long>(item->ID), r.type, r.durationSeconds * 1000000LL, r.current, r.total,
                           kNow - r.elapsed * kSecond, kNow - r.idle * kSecond, static_cast<long long>(item->ID)));
    ExecHelper(vxm::Format("INSERT INTO Transcoding (ID, FileID, Origin, Status) VALUES(%lld, %lld, 1, 3)",
                           static_cast<long long>(item->ID), static_cast<long long>(item->ID)));
    CDBForcedFile forced;
    forced.FileID = item->ID;
    forced.DeviceID = 7;
    m_db->AddForcedFile(forced);
  }
  // A pass of a program that died half way left its marks behind.
  ExecHelper("UPDATE Streaming SET Processing=1");
  std::vector<int> signalled;
  CThreadStreamingStatus status(true, [&](int index) { signalled.push_back(index); });
  status.ProcessStreamings();
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const SRow& r = kRows[i];
    const std::string where = " WHERE FileID=" + std::to_string(files[i]);
    EXPECT_EQ(MainInt("SELECT PlayCount FROM Files WHERE ID=" + std::to_string(files[i])), r.playCount) << r.what;
    EXPECT_EQ(HelperInt("SELECT count(*) FROM Streaming" + where), r.kept ? 1 : 0) << r.what;
    if (r.kept) {
      EXPECT_EQ(HelperInt("SELECT Visible FROM Streaming" + where), r.visible ? 1 : 0) << r.what;
    }
    const bool ended = r.type == 50 && !r.kept;  // its job is cancelled, its choice forgotten
    EXPECT_EQ(HelperInt("SELECT Status FROM Transcoding" + where), ended ? TRANSCODING_DELETING : 3) << r.what;
    EXPECT_EQ(m_db->HasForcedFile(files[i], 7), !ended) << r.what;
  }
  EXPECT_EQ(HelperInt("SELECT count(*) FROM Streaming WHERE Processing<>0"), 0);
  EXPECT_EQ(HelperInt("SELECT count(*) FROM UpdateIDs WHERE FolderID=1"), 1);
  EXPECT_FALSE(signalled.empty());
  EXPECT_EQ(signalled.front(), 7);

  // Counted once per row: the second pass changes no play count.
  status.ProcessStreamings();
  EXPECT_EQ(MainInt("SELECT PlayCount FROM Files WHERE ID=" + std::to_string(files[1])), 1);
}

TEST_F(StreamingStatusTest, PlayedPercentIsAtMost95) {
  ExecConfig("UPDATE Config SET PlayCountPercent=100");
  m_helper->SetClock([] { return kNow; });
  auto item = Music(Root() + "x.mp3", "mp3", "mp3", 44100);
  ExecHelper(vxm::Format("INSERT INTO Streaming (FileID, DeviceID, FileType, FileDuration, CurrentByte, TotalBytes, "
                         "Origin, StartTime, LastSent, Processing, Visible, PlayCountSet, TranscodingID, StatusSeconds) "
                         "VALUES(%lld, 7, 10, 100000000, 100, 100, 1, %.10f, %.10f, 0, 1, 0, 0, 5)",
                         static_cast<long long>(item->ID), kNow - 95 * kSecond, kNow));
  CThreadStreamingStatus status(true, nullptr);
  status.LoadPlayedPercent();
  status.ProcessStreamings();
  EXPECT_EQ(MainInt("SELECT PlayCount FROM Files WHERE ID=" + std::to_string(item->ID)), 1);
}

// A pass whose main transaction cannot be had (another writer holds the
// library) leaves its rows as they were, and the next pass stores their
// play counts: also the first pass of the next start, after a stop or a kill.
TEST_F(StreamingStatusTest, PlaysNotStoredAreStoredByTheNextPass) {
  for (const bool nextStart : {false, true}) {
    SCOPED_TRACE(nextStart ? "the next start's pass" : "the next pass");
    auto item = Music(Root() + std::to_string(nextStart) + "held.mp3", "mp3", "mp3", 44100);
    m_db->AddFileToFolder(item->ID, 1);
    ExecHelper(vxm::Format("INSERT INTO Streaming (FileID, DeviceID, FileType, Origin, Processing, Visible, "
                           "PlayCountSet, StatusSeconds) VALUES(%lld, 7, 12, 1, 0, 1, 0, 5)",
                           static_cast<long long>(item->ID)));
    const std::string plays = "SELECT PlayCount FROM Files WHERE ID=" + std::to_string(item->ID);
    auto status = std::make_unique<CThreadStreamingStatus>(true, CThreadStreamingStatus::Trigger());
    {
      CRawDB writer(CDB::DatabaseFolder(true) + CDB::kFileName);
      writer.Exec("BEGIN IMMEDIATE");
      status->ProcessStreamings();
      writer.Exec("COMMIT");
    }
    EXPECT_EQ(HelperInt("SELECT count(*) FROM Streaming"), 1);  // the row waits for the library
    EXPECT_EQ(MainInt(plays), 0);
    if (nextStart) status = std::make_unique<CThreadStreamingStatus>(true, CThreadStreamingStatus::Trigger());
    status->ProcessStreamings();
    EXPECT_EQ(MainInt(plays), 1);
    EXPECT_EQ(HelperInt("SELECT count(*) FROM Streaming"), 0);
    // Counted once.
    status->ProcessStreamings();
    EXPECT_EQ(MainInt(plays), 1);
  }
}

// A pass whose plays landed in the library but whose own commit did not
// counts them no second time.
TEST_F(StreamingStatusTest, PlaysStoredWhileTheirRowsStayAreNotCountedAgain) {
  auto item = Music(Root() + "twice.mp3", "mp3", "mp3", 44100);
  ExecHelper(vxm::Format("INSERT INTO Streaming (FileID, DeviceID, FileType, Origin, Processing, Visible, "
                         "PlayCountSet, StatusSeconds) VALUES(%lld, 7, 12, 1, 0, 1, 0, 5)",
                         static_cast<long long>(item->ID)));
  const std::string plays = "SELECT PlayCount FROM Files WHERE ID=" + std::to_string(item->ID);
  CThreadStreamingStatus status(true, {});
  // The pass's own transaction ends before its commit (as when that fails): the row's delete rolls it back.
  ExecHelper("CREATE TRIGGER Held AFTER DELETE ON Streaming BEGIN SELECT RAISE(ROLLBACK, 'held'); END");
  status.ProcessStreamings();
  EXPECT_EQ(MainInt(plays), 1);
  EXPECT_EQ(HelperInt("SELECT count(*) FROM Streaming"), 1);
  ExecHelper("DROP TRIGGER Held");
  status.ProcessStreamings();
  EXPECT_EQ(HelperInt("SELECT count(*) FROM Streaming"), 0);
  EXPECT_EQ(MainInt(plays), 1);
}

}  // namespace
