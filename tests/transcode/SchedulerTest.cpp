// The scheduler over crafted Transcoding rows: the hour window, favouring the
// streamed job, start-now, pause, and one queued job at a time.
#include <fstream>

#include "core/db/DBTranscoding.h"
#include "core/devices/ThreadTranscoder.h"
#include "core/devices/ThreadTranscoders.h"
#include "transcode/TranscodeTestEnv.h"

namespace {

char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() ? '?' : text[paren + 2];
}

vxm::COleDateTime At(int hour) {
  vxm::COleDateTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 17;
  t.hour = hour;
  t.valid = true;
  return t;
}

class SchedulerTest : public CTranscodeTestEnv {
protected:
  void SetUp() override {
    CTranscodeTestEnv::SetUp();
    m_scheduler = std::make_unique<CThreadTranscoders>(true, m_devices.get());
  }
  void TearDown() override {
    m_scheduler.reset();
    CTranscodeTestEnv::TearDown();
  }
  void AddRow(int64_t id, int status, double start, int fileType = 11, int64_t fileId = 1, int64_t deviceId = 999) {
    ExecHelper(vxm::Format("INSERT INTO Transcoding (ID, FileID, DeviceID, FileType, Origin, StartTime, Status, "
                           "TranscodingPath) VALUES(%lld, %lld, %lld, %d, 1, %f, %d, '/out/%lld')",
                           static_cast<long long>(id), static_cast<long long>(fileId), static_cast<long long>(deviceId),
                           fileType, start, status, static_cast<long long>(id)));
  }
  int Status(int64_t id) { return static_cast<int>(HelperInt(vxm::Format("SELECT Status FROM Transcoding WHERE ID=%lld", static_cast<long long>(id)))); }
  // A job thread of row `id` whose child sleeps; its pid once it runs.
  pid_t StartJob(int64_t id) {
    const std::string pidFile = Root() + "pid" + std::to_string(id);
    CTranscoderCommand command{{m_bin + "ffmpeg", pidFile}, {}};
    auto* job = new CThreadTranscoder(true, command, id, m_scheduler.get(), CDBForcedFile());
    EXPECT_EQ(job->Start(), 0);
    pid_t pid = 0;
    WaitFor([&] { return (pid = std::atoi(vxmtest::ReadFile(pidFile).c_str())) > 0 && ProcessState(pid) == 'S'; });
    return pid;
  }

  std::unique_ptr<CThreadTranscoders> m_scheduler;
};

// A pass tells whether the scheduler still has a job to look after on its
// period; without one its thread sleeps until a job is queued.
TEST_F(SchedulerTest, APassTellsWhetherAJobIsLeftToLookAfter) {
  EXPECT_FALSE(m_scheduler->ProcessTranscodings());
  ExecConfig("UPDATE Config SET TranscodingHoursFrom=2.9166666667, TranscodingHoursTo=2.25");  // 22:00 to 06:00
  m_scheduler->SetClock([] { return At(7); });
  AddRow(1, TRANSCODING_QUEUED, 1.0);
  EXPECT_TRUE(m_scheduler->ProcessTranscodings());  // waits for its hours
  ExecHelper("UPDATE Transcoding SET Status=9");
  EXPECT_TRUE(m_scheduler->ProcessTranscodings());  // paused by the user
  ExecHelper("DELETE FROM Transcoding");
  EXPECT_FALSE(m_scheduler->ProcessTranscodings());
}

TEST_F(SchedulerTest, HourWindowPassesMidnight) {
  ExecConfig("UPDATE Config SET TranscodingHoursFrom=2.9166666667, TranscodingHoursTo=2.25");  // 22:00 to 06:00
  const struct {
    int hour;
    bool starts;
  } kCases[] = {{23, true}, {2, true}, {7, false}, {21, false}};
  for (const auto& c : kCases) {
    AddRow(1, TRANSCODING_QUEUED, 1.0);
    m_scheduler->SetClock([&] { return At(c.hour); });
    m_scheduler->ProcessTranscodings();
    EXPECT_EQ(HelperInt("SELECT count(*) FROM Transcoding") == 0, c.starts) << c.hour;  // a started row is taken out
    ExecHelper("DELETE FROM Transcoding");
  }
  ExecConfig("UPDATE Config SET TranscodingHoursFrom=0, TranscodingHoursTo=0");
  AddRow(1, TRANSCODING_HELD, 1.0);
  m_scheduler->ProcessTranscodings();
  EXPECT_EQ(Status(1), TRANSCODING_HELD);  // paused by the user: never started by itself
  AddRow(2, TRANSCODING_QUEUED, 2.0);
  m_scheduler->ProcessTranscodings();
  EXPECT_EQ(HelperInt("SELECT count(*) FROM Transcoding"), 1);
  EXPECT_TRUE(Logged("Device not found in DB with ID: 999"));
}

TEST_F(SchedulerTest, FavoursTheStreamedJobThenTheOldestAndStartsNow) {
  FakeFfmpeg("echo $$ > \"$1\"\nexec sleep 30\n");
  AddRow(1, TRANSCODING_CONVERTING, 1.0);
  AddRow(2, TRANSCODING_CONVERTING, 2.0);
  AddRow(3, TRANSCODING_CONVERTING, 3.0, 10);  // audio: never suspended by favouring
  const pid_t a = StartJob(1), b = StartJob(2), music = StartJob(3);
  ExecHelper("INSERT INTO Streaming (FileID, DeviceID, TranscodingID, LastSent, Processing) VALUES(1, 7, 2, 5.0, 0)");
  m_scheduler->ProcessTranscodings();
  EXPECT_EQ(Status(2), TRANSCODING_CONVERTING);
  EXPECT_EQ(Status(1), TRANSCODING_SUSPENDED);
  EXPECT_TRUE(WaitFor([&] { return ProcessState(a) == 'T' && ProcessState(b) == 'S'; }));
  EXPECT_EQ(ProcessState(music), 'S');

  ExecHelper("DELETE FROM Streaming");
  m_scheduler->ProcessTranscodings();
  EXPECT_EQ(Status(1), TRANSCODING_CONVERTING);
  EXPECT_EQ(Status(2), TRANSCODING_SUSPENDED);

  ExecHelper("UPDATE Transcoding SET Status=8 WHERE ID=2");
  m_scheduler->ProcessTranscodings();
  EXPECT_EQ(Status(2), TRANSCODING_CONVERTING);
  EXPECT_EQ(Status(1), TRANSCODING_SUSPENDED);
  EXPECT_EQ(Status(3), TRANSCODING_SUSPENDED);  // start-now suspends every other job
  EXPECT_TRUE(WaitFor([&] { return ProcessState(b) == 'S' && ProcessState(music) == 'T'; }));
}

TEST_F(SchedulerTest, OneQueuedJobAtATime) {
  FakeFfmpeg("for a; do last=$a; done\nhead -c 200000 /dev/zero > \"${last#file:}\"\nexec sleep 30\n");
  ExecConfig("INSERT INTO Devices (ID, IPAddress, DeviceDefinition, DeviceTranscoding) VALUES(7, '10.0.0.7', '0', 1)");
  const int64_t deviceId = 7;
  auto first = Video(Root() + "a.mkv", "matroska,webm", "hevc", 640, 480, "aac", 2);
  auto second = Video(Root() + "b.mkv", "matroska,webm", "hevc", 640, 480, "aac", 2);
  AddRow(1, TRANSCODING_QUEUED, 1.0, 11, first->ID, deviceId);
  AddRow(2, TRANSCODING_QUEUED, 2.0, 11, second->ID, deviceId);
  m_scheduler->ProcessTranscodings();
  EXPECT_EQ(HelperInt("SELECT count(*) FROM Transcoding WHERE Status<>1"), 1);
  EXPECT_EQ(HelperInt("SELECT FileID FROM Transcoding WHERE Status<>1"), first->ID);
  EXPECT_EQ(m_scheduler->TranscoderCount(), 1u);
  m_scheduler->ProcessTranscodings();
  EXPECT_EQ(HelperInt("SELECT count(*) FROM Transcoding WHERE Status=1"), 1);
  EXPECT_EQ(m_scheduler->TranscoderCount(), 1u);
}

// Job threads delete themselves when they end. Start-now requests that meet
// jobs at their end, pass after pass, must never touch a freed job (the
// sanitizer build reports it).
TEST_F(SchedulerTest, StartNowMeetingEndingJobsIsSafe) {
  FakeFfmpeg("exit 0\n");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  int64_t id = 0;
  for (int round = 0; round < 12 && std::chrono::steady_clock::now() < until; ++round) {
    for (int i = 0; i < 8; ++i) {
      ++id;
      AddRow(id, TRANSCODING_RESUMING, static_cast<double>(id), 10);
      auto* job = new CThreadTranscoder(true, CTranscoderCommand{{m_bin + "ffmpeg"}, {}}, id, m_scheduler.get(),
                                        CDBForcedFile());
      ASSERT_EQ(job->Start(), 0);
    }
    for (int pass = 0; pass < 5000 && m_scheduler->TranscoderCount() > 0; ++pass) {
      ExecHelper("UPDATE Transcoding SET Status=8");
      m_scheduler->ProcessTranscodings();
    }
    ASSERT_EQ(m_scheduler->TranscoderCount(), 0u) << "round " << round;
    m_scheduler->ProcessTranscodings();  // a row whose job has just gone is taken out
    EXPECT_EQ(HelperInt("SELECT count(*) FROM Transcoding"), 0);
  }
}

}  // namespace
