// Conversion jobs with a fake ffmpeg: states, progress, success, failure,
// suspend, resume, cancel, and the clean-up after a crash.
#include <signal.h>

#include <fstream>

#include "core/db/DBTranscoding.h"
#include "core/devices/ThreadTranscoder.h"
#include "core/devices/ThreadTranscoders.h"
#include "core/devices/Transcoder.h"
#include "core/library/DBForcedFile.h"
#include "transcode/TranscodeTestEnv.h"

namespace {

// Writes its pid, a progress line and `bytes` bytes to the output (the last argument), then runs `tail`.
std::string Script(const std::string& pidFile, int bytes, const std::string& tail = "exit 0") {
  // The loop leaves the last argument in `last`, and `${last#file:}` strips a leading "file:" to
  // give a plain path. The progress line has fewer than 100 characters, so it is printed twice:
  // ParseProgress reads nothing from a text of 120 characters or fewer.
  return "echo $$ > '" + pidFile + "'\nfor a; do last=$a; done\nout=${last#file:}\n" +
         "head -c " + std::to_string(bytes) + " /dev/zero > \"$out\"\n" +
         "echo 'frame=  250 fps= 25 q=28.0 size=    1024kB time=00:01:05.40 bitrate=1218.5kbits/s speed=1.0x    '\n" +
         "echo 'frame=  250 fps= 25 q=28.0 size=    1024kB time=00:01:05.40 bitrate=1218.5kbits/s speed=1.0x    '\n" +
         tail + "\n";
}

// The state letter follows the last ')' because the program name before it may itself hold
// parentheses or spaces. 'S' is sleeping, 'T' is stopped, and '?' means that the entry could not
// be read, as for a process that is gone.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() ? '?' : text[paren + 2];
}

class JobsTest : public CTranscodeTestEnv {
protected:
  void SetUp() override {
    CTranscodeTestEnv::SetUp();
    m_pidFile = Root() + "pid";  // the test's own folder: Root() is empty before SetUp
  }
  // The script writes its pid first, so a positive number shows that the child has started.
  // Returns 0 when WaitFor gives up after ten seconds.
  pid_t ReadPid() {
    pid_t pid = 0;
    WaitFor([&] { return (pid = std::atoi(vxmtest::ReadFile(m_pidFile).c_str())) > 0; });
    return pid;
  }
  // Asks for the video output of a new item on device "0", started at once.
  std::string Request(CThreadTranscoders* scheduler, CDBForcedFile& request) {
    // Only the database record is made, no film on disk, since the fake ffmpeg never reads its
    // input.
    auto item = Video(Root() + "film.mkv", "matroska,webm", "hevc", 640, 480, "aac", 2);
    CDBDevice device = Device("0");
    m_fileId = item->ID;
    CDevicesFormatChoice choice;
    const CDevicesFormat* format = m_devices->FindTranscodingFormatVideo(device, *item, choice, request, true, false);
    request.QueueOnly = false;
    return CTranscoder(true, scheduler).GetFilePath(*item, CTranscoder::kKindVideo, device, *m_devices, format, choice,
                                                    true, request);
  }
  // HelperInt opens the database file by itself, so this counts what the job threads have
  // committed.
  long long Jobs() { return HelperInt("SELECT count(*) FROM Transcoding"); }

  std::string m_pidFile;
  int64_t m_fileId = 0;
};

// The script's last second of sleep keeps the row in place long enough to see its state and
// progress before success removes it.
TEST_F(JobsTest, SucceedsThroughTheStatesAndKeepsItsOutput) {
  FakeFfmpeg(Script(m_pidFile, 200000, "sleep 1"));
  CDBForcedFile request;
  const std::string path = Request(nullptr, request);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(HelperInt("SELECT Status FROM Transcoding"), TRANSCODING_CONVERTING);
  EXPECT_TRUE(WaitFor([&] { return HelperInt("SELECT CurrentDuration FROM Transcoding") == 65; }));
  // The fraction is dropped before scaling: 1218.5 kbits/s becomes 1218 * 1024 = 1247232.
  EXPECT_EQ(HelperInt("SELECT CurrentBitrate FROM Transcoding"), 1218 * 1024);
  EXPECT_TRUE(WaitFor([&] { return Jobs() == 0; }));
  EXPECT_TRUE(Exists(path));
  EXPECT_TRUE(m_db->HasForcedFile(m_fileId, 7));
  // The row goes as the end text arrives; the child is reaped right after.
  const pid_t pid = ReadPid();
  // Signal 0 only asks whether the pid exists. An unreaped child still counts as existing, so -1
  // proves it was reaped.
  EXPECT_TRUE(WaitFor([&] { return kill(pid, 0) == -1; }, 3000));
}

// The script still exits with 0, so the exit code is not what tells failure here: the output has
// 100 bytes, against 200000 in the test that succeeds.
TEST_F(JobsTest, FailureRemovesOutputChoiceAndChild) {
  FakeFfmpeg(Script(m_pidFile, 100));
  CDBForcedFile request;
  const std::string path = Request(nullptr, request);
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(WaitFor([&] { return Jobs() == 0 && !Exists(path); }));
  EXPECT_FALSE(m_db->HasForcedFile(m_fileId, 7));
  const pid_t pid = ReadPid();
  EXPECT_TRUE(WaitFor([&] { return kill(pid, 0) == -1; }, 3000));
}

// `exec` lets sleep take over the shell's pid, so the pid in the file is that of the process being
// stopped and continued.
TEST_F(JobsTest, SuspendResumeAndCancel) {
  FakeFfmpeg(Script(m_pidFile, 200000, "exec sleep 30"));
  CThreadTranscoders scheduler(true, m_devices.get());
  CDBForcedFile request;
  const std::string path = Request(&scheduler, request);
  const pid_t pid = ReadPid();
  const int64_t id = HelperInt("SELECT ID FROM Transcoding");
  const auto act = [&](const std::function<void(CThreadTranscoder&)>& what) {
    EXPECT_TRUE(scheduler.WithTranscoder(id, what));
  };
  ASSERT_TRUE(WaitFor([&] { return ProcessState(pid) == 'S'; }));
  act([](CThreadTranscoder& job) { EXPECT_EQ(job.Suspend(), 0); });
  EXPECT_TRUE(WaitFor([&] { return ProcessState(pid) == 'T'; }));
  act([](CThreadTranscoder& job) { EXPECT_EQ(job.Resume(), 1); });
  EXPECT_TRUE(WaitFor([&] { return ProcessState(pid) == 'S'; }));
  // Cancelled while stopped, because a stopped process does not act on TERM until it is continued.
  act([](CThreadTranscoder& job) { job.Suspend(); });
  ExecHelper("UPDATE Transcoding SET Status=6");
  // The pass removes the row before it returns, but the job thread ends in its own time, hence the
  // wait on TranscoderCount. Once that is 0 the child must already be reaped.
  scheduler.ProcessTranscodings();
  EXPECT_EQ(Jobs(), 0);
  EXPECT_TRUE(WaitFor([&] { return scheduler.TranscoderCount() == 0; }));
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_FALSE(Exists(path));
  EXPECT_TRUE(m_db->HasForcedFile(m_fileId, 7));  // a cancelled job keeps the device's choice
}

TEST_F(JobsTest, StopEndsEveryJobWithinSeconds) {
  // The child ignores TERM and loops forever, so ending it takes more than a polite signal.
  FakeFfmpeg(Script(m_pidFile, 200000, "trap '' TERM\nwhile :; do sleep 0.1; done"));
  auto scheduler = std::make_unique<CThreadTranscoders>(true, m_devices.get());
  ASSERT_EQ(scheduler->Start(), 0);
  CDBForcedFile request;
  Request(scheduler.get(), request);
  const pid_t pid = ReadPid();
  const auto start = std::chrono::steady_clock::now();
  // The destructor has to end the job before it returns: the pid is checked right after, without a
  // wait.
  scheduler.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(kill(pid, 0), -1);
}

TEST_F(JobsTest, StartAfterACrashClearsRunningRowsAndPartialOutputs) {
  const std::string sub = m_transcoding + "ts_h264_00_aac_01_00/";
  std::filesystem::create_directories(sub);
  ASSERT_TRUE(vxmtest::WriteFile(sub + "5-41.vxmv", "partial"));
  ASSERT_TRUE(vxmtest::WriteFile(sub + "notes.txt", "mine"));
  // Of the three rows only this one is both running (3) and of origin 1, so only it and its file
  // may go.
  ExecHelper("INSERT INTO Transcoding (FileID, Origin, Status, TranscodingPath) VALUES(5, 1, 3, '" + sub + "5-41.vxmv')");
  ExecHelper("INSERT INTO Transcoding (FileID, Origin, Status, TranscodingPath) VALUES(6, 1, 1, '" + sub + "6-41.vxmv')");
  ExecHelper("INSERT INTO Transcoding (FileID, Origin, Status, TranscodingPath) VALUES(8, 2, 3, '" + sub + "8-41.vxmv')");
  CDBHelper::CloseDB(true);
  CDBHelper::ResetForTest();
  // The clean-up happens as the database is opened again. m_helper must be fetched anew, since the
  // reset leaves the old pointer stale.
  m_helper = CDBHelper::GetDB(true);
  EXPECT_EQ(HelperInt("SELECT count(*) FROM Transcoding WHERE FileID=5"), 0);
  EXPECT_EQ(HelperInt("SELECT count(*) FROM Transcoding"), 2);  // the queued row and the other program's
  EXPECT_FALSE(Exists(sub + "5-41.vxmv"));
  EXPECT_TRUE(Exists(sub + "notes.txt"));
}

TEST(ProgressTest, StatusLineWindow) {
  const std::string pad(200, 'x');
  // 01:02:03.40 gives 3600 + 120 + 3 = 3723 seconds.
  auto p = CThreadTranscoder::ParseProgress(pad + "frame=  250 fps= 25 q=28.0 size= 1024kB time=01:02:03.40 bitrate=1218.5kbits/s");
  EXPECT_EQ(p.seconds, 3723);
  EXPECT_EQ(p.fps, 25);
  EXPECT_EQ(p.bitrate, 1218 * 1024);
  p = CThreadTranscoder::ParseProgress(std::string(100, 'x') + "time=00:00:05.00");
  EXPECT_EQ(p.seconds, 0);  // 120 characters or fewer
  // The 16 characters of the time and 104 of padding fill the last 120 exactly, so the match sits
  // at position 0, which counts as not found.
  p = CThreadTranscoder::ParseProgress(pad + "time=00:00:05.00" + std::string(104, 'y'));
  EXPECT_EQ(p.seconds, 0);  // at the window's first character
  p = CThreadTranscoder::ParseProgress(pad + "bitrate=N/A kbits" + std::string(110, 'y'));
  EXPECT_EQ(p.bitrate, 0);
}

}  // namespace
