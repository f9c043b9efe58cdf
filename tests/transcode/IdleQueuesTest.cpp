// The threads that look at the shared queue tables sleep while these are
// empty: a row the other program adds reaches them through its change event,
// and, when that event was missed, through the folder watcher's minute look.
#include "core/devices/ThreadStreamingStatus.h"
#include "core/scan/ThreadWatchMutex.h"
#include "core/scan/WorkerThreads.h"
#include "transcode/TranscodeTestEnv.h"

namespace {

using namespace std::chrono_literals;
using EThread = CWorkerThreads::EThread;

class IdleQueuesTest : public CTranscodeTestEnv {
protected:
  // The server's threads of `order`; its watcher's change event 7 (the manager's) wakes the queues, as the server's does.
  void Start(std::initializer_list<CWorkerThreads::SStep> order, const SWatchTimings& timings = {}) {
    m_threads = std::make_unique<CWorkerThreads>(true, *m_devices, [this] {
      return std::make_unique<CThreadWatchMutex>([this](int index) {
        if (index == 7) m_threads->WakeQueues();
      });
    }, timings);
    ASSERT_TRUE(m_threads->Start(std::vector<CWorkerThreads::SStep>(order)));
  }
  void TearDown() override {
    if (m_threads) m_threads->Stop();
    m_threads.reset();
    CTranscodeTestEnv::TearDown();
  }
  // A picture served to a device, as the other program's answer would record it.
  int64_t AddPictureRow() {
    auto item = Music(Root() + "cover.mp3", "mp3", "mp3", 44100);
    ExecHelper(vxm::Format("INSERT INTO Streaming (FileID, DeviceID, FileType, Origin, StartTime, LastSent, "
                           "Processing, Visible, PlayCountSet, StatusSeconds) VALUES(%lld, 7, 12, 2, 46000, 46000, "
                           "0, 1, 0, 5)", static_cast<long long>(item->ID)));
    return item->ID;
  }
  long long Rows() { return HelperInt("SELECT COUNT(*) FROM Streaming"); }
  // Waits up to `limit` for the row to be turned into a play count.
  bool Counted(int64_t fileId, std::chrono::milliseconds limit) {
    for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      CRawDB raw(CDB::DatabaseFolder(true) + CDB::kFileName);
      if (Rows() == 0 && raw.Int("SELECT PlayCount FROM Files WHERE ID=" + std::to_string(fileId)) == 1) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  std::unique_ptr<CWorkerThreads> m_threads;
};

}  // namespace

TEST_F(IdleQueuesTest, ASleepingQueueWakesForTheOtherProgramsChangeEvent) {
  Start({{EThread::kWatcher, "watcher"}, {EThread::kStreamingStatus, "streaming"}});
  std::this_thread::sleep_for(2500ms);  // its first look (one period after the start) found nothing
  const int64_t file = AddPictureRow();
  std::this_thread::sleep_for(CThreadStreamingStatus::kPeriod + 1000ms);
  EXPECT_EQ(Rows(), 1);  // asleep: no look on the period
  CThreadWatchMutex::TriggerMutex(7);  // what the manager sends once it queued something
  EXPECT_TRUE(Counted(file, 2000ms));
}

TEST_F(IdleQueuesTest, TheMinuteLookWakesAQueueWhoseEventWasMissed) {
  SWatchTimings timings;
  timings.firstLiveMs = 100;
  timings.periodMs = 4000;  // a minute in the programs
  Start({{EThread::kStreamingStatus, "streaming"}, {EThread::kFolderWatcher, "folder watching"}}, timings);
  std::this_thread::sleep_for(2500ms);
  const int64_t file = AddPictureRow();  // no event comes
  EXPECT_TRUE(Counted(file, 5000ms));
}
