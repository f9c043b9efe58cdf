// The online queue thread against mock services and real library files:
// pacing per service, service order, what a lookup writes, and a bounded stop.
#include <atomic>
#include <cmath>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/TimeUtils.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"
#include "core/db/DBOnlineQueueItem.h"
#include "core/db/DBQuery.h"
#include "core/info/OnlineSettings.h"
#include "core/info/ThreadProcessOnlineQueue.h"
#include "library/LibraryFixture.h"
#include "online/OnlineTestEnv.h"

namespace {

using namespace std::chrono_literals;

// The queue's clock runs four times faster than the wall clock, and it wakes
// every quarter second: one second of its own.
constexpr double kScale = 4;
constexpr std::chrono::milliseconds kPeriod{250};

const char* kDetails = R"({"title": "The Matrix", "release_date": "1999-03-30", "vote_average": 7.9,
  "overview": "A hacker.", "poster_path": "/p.jpg", "genres": [{"name": "Action"}],
  "casts": {"cast": [{"name": "Keanu Reeves"}], "crew": [{"name": "Lana Wachowski"}]},
  "production_companies": [{"name": "Silver Pictures"}],
  "releases": {"countries": [{"iso_3166_1": "US", "certification": "R"}]}})";

// Notes the queue clock's last reading at every hand-out. The queue thread
// reads its clock only to pace, and logs the hand-out right after on the same
// thread, so the reading is the hand-out's own time.
class CHandOutClock : public CLogHandler {
public:
  void Log(const CLogRecord& record) override {
    if (record.message.rfind("Next online thread to process:", 0) != 0) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_handOuts.push_back(m_last.load());
  }
  double Read(double value) {
    m_last.store(value);
    return value;
  }
  std::vector<double> HandOuts() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_handOuts;
  }

private:
  std::atomic<double> m_last{0};
  mutable std::mutex m_lock;
  std::vector<double> m_handOuts;
};

class OnlineQueueTest : public CLibraryFixture {
protected:
  void SetUp() override {
    CLibraryFixture::SetUp();
    ASSERT_TRUE(CLogManager::Instance().Configure("plist:.handlers=;.level=ALL"));
    COnlineMetadataHelper::ResetImageBaseForTest();
    CDBConfig* config = CDBConfig::GetDB(true, false);
    ASSERT_TRUE(config && config->IsOpen());
    const std::string base = m_mock.Base();
    for (const char* name : {COnlineSettings::kTheMovieDBAddress, COnlineSettings::kAmazonAddress})
      ASSERT_TRUE(config->SetOnlineSetting(name, base + "/"));
    ASSERT_TRUE(config->SetOnlineSetting(COnlineSettings::kTheMovieDBKey, vxmtest::kMovieKey));
    ASSERT_TRUE(config->SetOnlineSetting(COnlineSettings::kAmazonAccessKeyId, vxmtest::kAccessKey));
    ASSERT_TRUE(config->SetOnlineSetting(COnlineSettings::kAmazonSecretKey, vxmtest::kSecretKey));
    m_mock.Json("/3/configuration", R"({"images": {"base_url": ")" + base + R"(/img/"}})");
    m_mock.Json("/3/search/movie", R"({"results": [{"id": 603}]})");
    m_mock.Json("/3/movie/603", kDetails);
    m_mock.Json("/img/original/p.jpg", COnlineMock::Jpeg());
    m_mock.Json("/cover.png", COnlineMock::Png());
    m_mock.Json("/onca/xml", "<R><Items><Item><ASIN>A</ASIN><LargeImage><URL>" + base +
                                 "/cover.png</URL></LargeImage></Item></Items></R>");
    m_helper = CDBHelper::GetDB(true);
    ASSERT_TRUE(m_helper && m_helper->IsOpen());
    CLogManager::Instance().AddHandler(m_clock);
  }
  void TearDown() override {
    m_queue.reset();
    CLogManager::Instance().RemoveHandler(m_clock);
    COnlineMetadataHelper::ResetImageBaseForTest();
    CLibraryFixture::TearDown();
  }

  // `wake` false: as the other program queues it, whose change event is missed.
  void Queue(int64_t fileId, int type, int source, int processing = 0, const std::string& title = "The.Matrix.1999",
             bool wake = true) {
    CDBOnlineQueueItem row;
    row.FileID = fileId;
    row.FileType = type;
    row.OnlineSource = source;
    row.FileTitle = title;
    row.FileAlbum = "Album";
    row.ProcessingType = processing;
    m_helper->AddItemToProcessed(row);
    if (m_queue && wake) m_queue->WakeIfIdle();  // as the file queue wakes it for what it queues
  }
  void StartQueue() {
    const double start = vxm::OleNow() + 10.0 / 86400;
    const auto begin = std::chrono::steady_clock::now();
    m_queue = std::make_unique<CThreadProcessOnlineQueue>(true);
    CHandOutClock* clock = m_clock.get();
    m_queue->SetTestHooks(kPeriod, [start, begin, clock] {
      const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      return clock->Read(start + std::floor(real * kScale) / 86400);  // whole seconds, as the wall clock
    }, 3000);
    ASSERT_EQ(m_queue->Start(), 0);
  }
  // Waits (at most 20 s) until `done` holds and no lookup runs.
  bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (done() && m_queue->LookupCount() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  int64_t Rows() { return m_helper->GetOnlineQueueCount(); }
  // Wall-clock times (ms) of the hand-outs, with the service of each.
  std::vector<std::pair<long long, std::string>> HandOuts() {
    std::vector<std::pair<long long, std::string>> out;
    for (const CLogRecord& r : m_log->Records())
      if (r.message.rfind("Next online thread to process:", 0) == 0) out.emplace_back(r.timestamp_ms, r.message);
    return out;
  }
  int64_t AddThumbnail(int64_t fileId, int origin) {
    const std::string bytes = COnlineMock::Png() + std::to_string(fileId);
    const int64_t id = m_db->AddThumbnail(reinterpret_cast<const uint8_t*>(bytes.data()),
                                          static_cast<uint32_t>(bytes.size()), origin);
    m_db->SetItemThumbnail(fileId, 11, id);
    return id;
  }
  std::string ThumbnailData(int64_t fileId) {
    CDBStatement st(m_db->Handle(), "SELECT Data FROM Thumbnails JOIN Files ON Files.ThumbnailID=Thumbnails.ID "
                                    "WHERE Files.ID=?1");
    st.BindInt64(1, fileId);
    if (st.Step() != SQLITE_ROW) return "";
    const auto* blob = static_cast<const char*>(sqlite3_column_blob(st.Get(), 0));
    return blob ? std::string(blob, static_cast<size_t>(sqlite3_column_bytes(st.Get(), 0))) : "";
  }

  COnlineMock m_mock;
  CDBHelper* m_helper = nullptr;
  std::shared_ptr<CHandOutClock> m_clock = std::make_shared<CHandOutClock>();
  std::unique_ptr<CThreadProcessOnlineQueue> m_queue;
};

}  // namespace

TEST_F(OnlineQueueTest, MovieLookupsArePacedAndWriteTheFile) {
  {
    CRawDB config(ConfigPath());
    config.Exec("UPDATE Config SET TheMovieDBLanguage='de,en'");
  }
  const int64_t embedded = AddFile(11, "embedded");
  const int64_t metadataOnly = AddFile(11, "metadata only");
  const int64_t pictureOnly = AddFile(11, "picture only");
  const int64_t keptThumbnail = AddThumbnail(embedded, 1);
  const int64_t oldThumbnail = AddThumbnail(pictureOnly, 0);
  AddThumbnail(metadataOnly, 0);
  Queue(embedded, 11, 5);
  Queue(metadataOnly, 11, 5, 1);
  Queue(pictureOnly, 11, 5, 2);
  StartQueue();
  ASSERT_TRUE(WaitFor([&] { return Rows() == 0 && m_mock.TargetsOf("/3/search/movie").size() == 3; }));

  // One service hands out a row no sooner than two seconds (of the queue's clock) after the last.
  const std::vector<double> handOuts = m_clock->HandOuts();
  ASSERT_EQ(handOuts.size(), 3u);
  for (size_t i = 1; i < handOuts.size(); ++i)
    EXPECT_GE(std::lround((handOuts[i] - handOuts[i - 1]) * 86400), 2) << i;

  // Metadata from the first record, once per language; the cleaned title is searched.
  EXPECT_NE(m_mock.TargetsOf("/3/search/movie")[0].find("&query=The%20Matrix"), std::string::npos);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Files WHERE Title='The Matrix' AND SortTitle='The Matrix' AND Year=1999 AND "
                "Month=3 AND Rating=7 AND Parental=4 AND Description='A hacker.'"), 2);
  EXPECT_EQ(Int("SELECT Title='picture only' FROM Files WHERE ID=" + std::to_string(pictureOnly)), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MetadataToFiles JOIN Metadata ON Metadata.ID=DataID WHERE FileID=" +
                std::to_string(embedded) + " AND ((DataType=4 AND Data='Keanu Reeves') OR (DataType=15 AND "
                "Data='Lana Wachowski') OR (DataType=3 AND Data='Action') OR "
                "(DataType=16 AND Data='Silver Pictures'))"), 4);
  EXPECT_EQ(m_mock.TargetsOf("/3/movie/603").size(), 3u);  // one details request per lookup, not per language

  // The embedded picture stays; the downloaded poster replaces the others once per lookup.
  EXPECT_EQ(Int("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(embedded)), keptThumbnail);
  EXPECT_TRUE(Logged("Thumbnail already found for file: " + std::to_string(embedded)));
  EXPECT_EQ(ThumbnailData(pictureOnly), COnlineMock::Jpeg());
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Thumbnails WHERE ID=" + std::to_string(oldThumbnail)), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Thumbnails WHERE Origin=0 AND Hash=(SELECT Hash FROM Thumbnails JOIN Files ON "
                "Files.ThumbnailID=Thumbnails.ID WHERE Files.ID=" + std::to_string(pictureOnly) + ")"), 1);
  EXPECT_EQ(ThumbnailData(metadataOnly), COnlineMock::Png() + std::to_string(metadataOnly));

  // No key and no request query reaches the log.
  for (const CLogRecord& r : m_log->Records()) {
    EXPECT_EQ(r.message.find(vxmtest::kMovieKey), std::string::npos) << r.message;
    EXPECT_EQ(r.message.find("api_key"), std::string::npos) << r.message;
  }
}

TEST_F(OnlineQueueTest, ServiceOrderAndRowsThatAreNeverTaken) {
  const int64_t song = AddFile(10, "song");
  const int64_t film = AddFile(11, "film");
  const int64_t photo = AddFile(12, "photo");
  AddThumbnail(song, 1);
  Queue(film, 11, 5);
  Queue(film, 11, 1);
  Queue(film, 11, 3);
  Queue(photo, 12, 5);
  Queue(song, 10, 2, 0, "song");
  StartQueue();
  ASSERT_TRUE(WaitFor([&] { return Rows() == 2 && Logged("No item found to process"); }));
  const auto handOuts = HandOuts();
  ASSERT_EQ(handOuts.size(), 3u);
  EXPECT_NE(handOuts[0].second.find("origin: 2"), std::string::npos);
  EXPECT_NE(handOuts[1].second.find(std::to_string(film) + ", 11, origin: 5"), std::string::npos);
  EXPECT_NE(handOuts[2].second.find(std::to_string(photo) + ", 12, origin: 5"), std::string::npos);
  EXPECT_EQ(m_mock.TargetsOf("/3/search/movie").size(), 1u);  // the photo sends nothing
  EXPECT_EQ(CDBQuery::SelectInt64(m_helper->Handle(), "SELECT COUNT(*) FROM OnlineQueue WHERE OnlineSource IN (1, 3)"),
            2);
  // A music file's cover replaces its picture whatever the picture's origin.
  EXPECT_EQ(ThumbnailData(song), COnlineMock::Png());
  EXPECT_EQ(Int("SELECT Origin FROM Thumbnails JOIN Files ON Files.ThumbnailID=Thumbnails.ID WHERE Files.ID=" +
                std::to_string(song)), 0);
  EXPECT_TRUE(Logged("Retrieved online thumbnail: 10 [song] [] [Album]"));
}

TEST_F(OnlineQueueTest, LookupsAreOffWithoutAKey) {
  CDBConfig::GetDB(true, false)->SetOnlineSetting(COnlineSettings::kTheMovieDBKey, "");
  Queue(AddFile(11, "film"), 11, 5);
  StartQueue();
  ASSERT_TRUE(WaitFor([&] { return Rows() == 0; }));
  EXPECT_EQ(m_mock.Count(), 0u);
}

// Rows that no lookup can serve keep the queue awake no longer: a service
// without its key loses its rows at once, a service never taken keeps its row
// while the queue sleeps, and rows queued behind its back wait until it is woken.
TEST_F(OnlineQueueTest, RowsNoLookupCanServeLeaveTheQueueAsleep) {
  CDBConfig::GetDB(true, false)->SetOnlineSetting(COnlineSettings::kTheMovieDBKey, "");
  for (int i = 0; i < 4; ++i) Queue(AddFile(11, "film" + std::to_string(i)), 11, 5);
  Queue(AddFile(11, "other"), 11, 3);
  StartQueue();
  ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
  std::this_thread::sleep_for(4 * kPeriod);  // the look that dropped them has ended: asleep
  CDBConfig::GetDB(true, false)->SetOnlineSetting(COnlineSettings::kTheMovieDBKey, vxmtest::kMovieKey);
  for (int i = 0; i < 3; ++i) Queue(AddFile(11, "later" + std::to_string(i)), 11, 5, 0, "The.Matrix.1999", false);
  std::this_thread::sleep_for(3s);  // the pace would have handed out every row by now
  EXPECT_EQ(Rows(), 4);
  EXPECT_EQ(m_mock.Count(), 0u);
  m_queue->WakeIfIdle();
  ASSERT_TRUE(WaitFor([&] { return Rows() == 1 && m_mock.TargetsOf("/3/search/movie").size() == 3; }));
}

// The idle server's minute look asks the queue first: with no row it takes
// no configuration connection (each one opened reads the schema and makes
// the file's write-ahead log anew); with a row it is askable as before.
TEST_F(OnlineQueueTest, AnEmptyQueueIsLookedAtWithoutTheConfiguration) {
  std::thread look([] {
    CDBHelper* helper = CDBHelper::GetDB(true);
    ASSERT_TRUE(helper && helper->IsOpen());
    const size_t before = CDBConfig::ConnectionCount();
    EXPECT_FALSE(CThreadProcessOnlineQueue::HasAskableRows(true, *helper));
    EXPECT_EQ(CDBConfig::ConnectionCount(), before);
  });
  look.join();
  Queue(AddFile(11, "film"), 11, 5);
  EXPECT_TRUE(CThreadProcessOnlineQueue::HasAskableRows(true, *CDBHelper::GetDB(true)));
}

TEST_F(OnlineQueueTest, StopIsBoundedWhenAServiceHangs) {
  m_mock.Raw("/3/search/movie", "HANG");
  const int64_t film = AddFile(11, "film");
  Queue(film, 11, 5);
  StartQueue();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (m_mock.TargetsOf("/3/search/movie").empty() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(m_queue->LookupCount(), 1u);
  const auto begin = std::chrono::steady_clock::now();
  m_queue.reset();
  // Far below the 30 s answer deadline: the running download is cancelled.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), 5.0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Files WHERE Title='film' AND ID=" + std::to_string(film)), 1);
  EXPECT_FALSE(Logged("Attempt to stop online processing threads: 60"));
}

TEST_F(OnlineQueueTest, HostileAnswersStoreNothingWrong) {
  m_mock.Json("/img/original/p.jpg", "<html>not a picture</html>");
  const int64_t film = AddFile(11, "film");
  const int64_t old = AddThumbnail(film, 0);
  Queue(film, 11, 5);
  StartQueue();
  ASSERT_TRUE(WaitFor([&] { return Rows() == 0 && m_mock.TargetsOf("/img/w90/p.jpg").size() == 1; }));
  // The metadata is taken; the "poster" is not.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Files WHERE Title='The Matrix' AND ThumbnailID=" + std::to_string(old)), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Thumbnails"), 1);

  m_mock.Json("/3/movie/603", R"({"title": "Broken", )");
  const int64_t second = AddFile(11, "second");
  Queue(second, 11, 5);
  ASSERT_TRUE(WaitFor([&] { return Rows() == 0 && m_mock.TargetsOf("/3/movie/603").size() == 2; }));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Files WHERE Title='second'"), 1);
  EXPECT_TRUE(Logged("Error in JSON"));
}
