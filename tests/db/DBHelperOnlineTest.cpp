// Update ids, and the online queue handed out per source at a paced rate,
// driven by an injected clock.
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "common/TimeUtils.h"
#include "core/db/DBOnlineQueueItem.h"
#include "db/DBHelperTestEnv.h"

namespace {

constexpr double kSecond = 1.0 / 86400.0;

class DBHelperOnlineTest : public CDBHelperTestEnv {
protected:
  void SetUp() override {
    CDBHelperTestEnv::SetUp();
    m_db = Helper();
    m_db->SetClock([this] { return m_now; });
  }

  void Queue(int64_t fileId, int source, const std::string& title = "") {
    CDBOnlineQueueItem item;
    item.FileID = fileId;
    item.FileType = 11;
    item.OnlineSource = source;
    item.FileTitle = title;
    m_db->AddItemToProcessed(item);
  }
  // The file id handed out for `source` now, 0 when none.
  int64_t Next(int source) {
    std::unique_ptr<CDBOnlineQueueItem> item;
    const bool handed = m_db->GetNextOnlineThreadToProcess(item, source);
    EXPECT_EQ(handed, item != nullptr);
    return item ? item->FileID : 0;
  }
  void SetLastSent(int source, double when) {
    CRawDB raw(HelperPath());
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw.Get(), "UPDATE OnlineQueueStatus SET LastSent=?1 WHERE OnlineSource=?2", -1, &st, nullptr);
    sqlite3_bind_double(st, 1, when);
    sqlite3_bind_int(st, 2, source);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
  }
  double LastSent(int source) {
    return Real(vxm::Format("SELECT LastSent FROM OnlineQueueStatus WHERE OnlineSource=%d", source));
  }

  const double m_base = 46000.5;  // a fixed local time
  double m_now = m_base;
  CDBHelper* m_db = nullptr;
};

TEST_F(DBHelperOnlineTest, UpdateIdsAreASetThatStaysUntilDeleted) {
  std::vector<int64_t> ids{99};
  m_db->GetUpdateIDs(ids);
  EXPECT_EQ(ids, std::vector<int64_t>{99});
  m_db->AddUpdateID(5);
  m_db->AddUpdateID(5);
  m_db->AddUpdateID(6);
  m_db->GetUpdateIDs(ids);
  EXPECT_EQ(ids, (std::vector<int64_t>{99, 5, 6}));
  m_db->DeleteUpdateID(5);
  ids.clear();
  m_db->GetUpdateIDs(ids);
  EXPECT_EQ(ids, std::vector<int64_t>{6});
  m_db->ClearUpdateIDs();
  ids.clear();
  m_db->GetUpdateIDs(ids);
  EXPECT_TRUE(ids.empty());
}

TEST_F(DBHelperOnlineTest, LookupIsHandedOutWholeAndLeavesTheQueue) {
  CDBOnlineQueueItem item;
  item.FileID = 42;
  item.FileType = 10;
  item.OnlineSource = 2;
  item.FileTitle = "Ça plane";
  item.FileArtist = "Ärtist";
  item.FileAlbum = "Album 'one'";
  item.ProcessingType = ONLINE_RELOAD_THUMBNAIL;
  m_db->AddItemToProcessed(item);
  SetLastSent(2, m_base - 10 * kSecond);
  std::unique_ptr<CDBOnlineQueueItem> out;
  ASSERT_TRUE(m_db->GetNextOnlineThreadToProcess(out, 2));
  EXPECT_EQ(out->FileID, 42);
  EXPECT_EQ(out->FileType, 10);
  EXPECT_EQ(out->OnlineSource, 2);
  EXPECT_EQ(out->FileTitle, "Ça plane");
  EXPECT_EQ(out->FileArtist, "Ärtist");
  EXPECT_EQ(out->FileAlbum, "Album 'one'");
  EXPECT_EQ(out->ProcessingType, 2);
  EXPECT_TRUE(Logged("Next online thread to process: 42, 10, origin: 2, type: 2", LOG_INFO));
  EXPECT_EQ(m_db->GetOnlineQueueCount(), 0);
  EXPECT_DOUBLE_EQ(LastSent(2), m_base);
}

struct SPacingCase {
  double secondsSinceLast;
  bool served;
};

TEST_F(DBHelperOnlineTest, SourceServesOnlyAfterMoreThanOneRoundedSecond) {
  const SPacingCase cases[] = {
      {0.0, false}, {1.0, false}, {1.4, false}, {1.499, false}, {1.5, true}, {2.0, true}, {86400.0 * 3, true},
      // The clock was set back (a change of time or of daylight saving):
      // the gap counts as passed instead of holding the source. A last
      // hand-out up to a second ahead is the other program's.
      {-0.4, false}, {-1.0, false}, {-1.5, true}, {-3600.0, true},
  };
  for (const SPacingCase& c : cases) {
    SCOPED_TRACE(c.secondsSinceLast);
    Queue(1, 5);
    SetLastSent(5, m_base);
    m_now = m_base + c.secondsSinceLast * kSecond;
    EXPECT_EQ(Next(5), c.served ? 1 : 0);
    EXPECT_DOUBLE_EQ(LastSent(5), c.served ? m_now : m_base);
    EXPECT_EQ(m_db->GetOnlineQueueCount(), c.served ? 0 : 1);
    CRawDB(HelperPath()).Exec("DELETE FROM OnlineQueue");
  }
}

TEST_F(DBHelperOnlineTest, TwoQueuedLookupsGoOutOldestFirstAtTheGap) {
  SetLastSent(2, m_base - 60 * kSecond);
  Queue(11, 2);
  Queue(12, 2);
  EXPECT_EQ(Next(2), 11);
  m_now += 0.9 * kSecond;
  EXPECT_EQ(Next(2), 0);
  m_now = m_base + 2 * kSecond;
  EXPECT_EQ(Next(2), 12);
}

// A file processed again (after a kill, or work a full disk held back)
// queues its lookup again: the one already queued stays the only one, while
// another kind of lookup of the same file, or the same of another source,
// is queued beside it.
TEST_F(DBHelperOnlineTest, ALookupQueuedTwiceIsQueuedOnce) {
  SetLastSent(5, m_base - 60 * kSecond);
  Queue(41, 5, "First");
  Queue(41, 5, "Again");
  Queue(41, 2);
  CDBOnlineQueueItem reload;
  reload.FileID = 41;
  reload.FileType = 11;
  reload.OnlineSource = 5;
  reload.ProcessingType = ONLINE_RELOAD_THUMBNAIL;
  m_db->AddItemToProcessed(reload);
  EXPECT_EQ(m_db->GetOnlineQueueCount(), 3);
  EXPECT_FALSE(Logged("Error when adding item 41", LOG_SEVERE));
  std::unique_ptr<CDBOnlineQueueItem> out;
  ASSERT_TRUE(m_db->GetNextOnlineThreadToProcess(out, 5));
  EXPECT_EQ(out->FileTitle, "First");
  // Once handed out it may be queued again.
  Queue(41, 5, "Later");
  EXPECT_EQ(m_db->GetOnlineQueueCount(), 3);
}

TEST_F(DBHelperOnlineTest, SourcesArePacedApart) {
  SetLastSent(2, m_base - 60 * kSecond);
  SetLastSent(5, m_base - 60 * kSecond);
  Queue(21, 2);
  Queue(22, 2);
  Queue(23, 5);
  EXPECT_EQ(Next(2), 21);
  EXPECT_EQ(Next(2), 0);
  EXPECT_EQ(Next(5), 23);
}

TEST_F(DBHelperOnlineTest, SourceWithoutStatusRowIsNeverServed) {
  Queue(31, 1);
  Queue(32, 3);
  m_now = m_base + 3600 * kSecond;
  EXPECT_EQ(Next(1), 0);
  EXPECT_EQ(Next(3), 0);
  EXPECT_EQ(m_db->GetOnlineQueueCount(), 2);
}

TEST_F(DBHelperOnlineTest, EmptySourceKeepsItsLastSentSoTheNextLookupGoesAtOnce) {
  SetLastSent(5, m_base - 60 * kSecond);
  EXPECT_EQ(Next(5), 0);
  EXPECT_DOUBLE_EQ(LastSent(5), m_base - 60 * kSecond);
  Queue(41, 5);
  EXPECT_EQ(Next(5), 41);
}

TEST_F(DBHelperOnlineTest, PacingResumesFromTheEarlierTimeAfterTheClockWentBack) {
  SetLastSent(5, m_base);
  Queue(51, 5);
  Queue(52, 5);
  Queue(53, 5);
  m_now = m_base - 3600 * kSecond;  // one hour back
  EXPECT_EQ(Next(5), 51);
  EXPECT_EQ(Next(5), 0);
  m_now += 2 * kSecond;
  EXPECT_EQ(Next(5), 52);
}

TEST_F(DBHelperOnlineTest, TheOtherProgramSeesTheSamePacing) {
  SetLastSent(2, m_base - 60 * kSecond);
  Queue(61, 2);
  Queue(62, 2);
  EXPECT_EQ(Next(2), 61);
  const double now = m_now;
  int64_t handed = -1;
  OnThread(kManager, [&](CDBHelper& db) {
    db.SetClock([now] { return now + 0.5 * kSecond; });
    std::unique_ptr<CDBOnlineQueueItem> item;
    db.GetNextOnlineThreadToProcess(item, 2);
    handed = item ? item->FileID : 0;
  });
  EXPECT_EQ(handed, 0);
}

TEST_F(DBHelperOnlineTest, HandOutByTheOtherProgramJustAfterThisOneReadTheClockHoldsTheSource) {
  SetLastSent(5, m_base - 60 * kSecond);
  Queue(91, 5);
  Queue(92, 5);
  // The manager hands out 91 one second later, between the server's clock and its read of LastSent.
  m_db->SetClock([this] {
    OnThread(kManager, [this](CDBHelper& db) {
      db.SetClock([this] { return m_now + kSecond; });
      std::unique_ptr<CDBOnlineQueueItem> item;
      EXPECT_TRUE(db.GetNextOnlineThreadToProcess(item, 5));
    });
    return m_now;
  });
  EXPECT_EQ(Next(5), 0);
  EXPECT_EQ(m_db->GetOnlineQueueCount(), 1);
}

// Calls `before` once, on this thread, just as `db` starts a statement that begins with `sql`.
class CBeforeStatement {
public:
  CBeforeStatement(sqlite3* db, const char* sql, std::function<void()> before)
      : m_db(db), m_sql(sql), m_before(std::move(before)) {
    sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &CBeforeStatement::OnStatement, this);
  }
  ~CBeforeStatement() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }

private:
  static int OnStatement(unsigned, void* self, void* statement, void*) {
    auto* me = static_cast<CBeforeStatement*>(self);
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (me->m_before && sql && std::string_view(sql).starts_with(me->m_sql)) std::exchange(me->m_before, nullptr)();
    return 0;
  }
  sqlite3* m_db;
  std::string_view m_sql;
  std::function<void()> m_before;
};

TEST_F(DBHelperOnlineTest, BothProgramsReachingTheSameLookupHandItOutOnce) {
  SetLastSent(2, m_base - 60 * kSecond);
  Queue(81, 2);
  Queue(82, 2);
  const double now = m_now;
  int64_t managerGot = 0;
  // The manager takes the oldest lookup between the server's read of it and the server's delete.
  CBeforeStatement race(m_db->Handle(), "DELETE FROM OnlineQueue", [&] {
    OnThread(kManager, [&](CDBHelper& db) {
      db.SetClock([now] { return now; });
      std::unique_ptr<CDBOnlineQueueItem> item;
      db.GetNextOnlineThreadToProcess(item, 2);
      managerGot = item ? item->FileID : 0;
    });
  });
  EXPECT_EQ(Next(2), 0);
  EXPECT_EQ(managerGot, 81);
  EXPECT_EQ(CountLogged("Next online thread to process: 81"), 1);
  EXPECT_EQ(m_db->GetOnlineQueueCount(), 1);
}

TEST_F(DBHelperOnlineTest, FailedQueueingIsLogged) {
  CRawDB(HelperPath()).Exec("DROP TABLE OnlineQueue");
  Queue(71, 2);
  EXPECT_TRUE(Logged("Error when adding item 71 to processing database!", LOG_SEVERE));
}

}  // namespace
