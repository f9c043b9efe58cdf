// Conversion jobs: storage of the whole conversion choice, the scheduler's
// queries, and the clean-up of a restarted program.
#include <memory>

#include "core/db/DBStreaming.h"
#include "core/db/DBTranscoding.h"
#include "db/DBHelperTestEnv.h"

namespace {

class DBHelperTranscodingTest : public CDBHelperTestEnv {
protected:
  int64_t AddJob(int status, double start, const std::string& path = "", int origin = 1) {
    CDBTranscoding job;
    job.FileID = 100;
    job.Status = status;
    job.StartTime = CDBDate(start);
    job.TranscodingPath = path;
    job.Origin = origin;
    return Helper()->AddTranscoding(job);
  }
  std::string Ids() { return CRawDB(HelperPath()).Text("SELECT group_concat(ID) FROM Transcoding"); }
};

TEST_F(DBHelperTranscodingTest, JobKeepsEveryColumnOfTheConversionChoice) {
  CDBTranscoding job;
  job.ID = 999;  // not stored: the row gets its own
  job.FileID = 1;
  job.DeviceID = 2;
  job.FilePath = "/video/Film é.mkv";
  job.FileTitle = "Film é";
  job.FileType = 11;
  job.FileSubtype = 3;
  job.FileDuration = 5400000000;
  job.CurrentDuration = 12;
  job.CurrentFps = 25;
  job.CurrentBitrate = 4000;
  job.Origin = 2;
  job.StartTime = CDBDate(46000.25);
  job.Status = TRANSCODING_QUEUED;
  job.TranscodingPath = "/data/Transcoding/TS/1-41.vxmv";
  job.ContainerID = "mpegts";
  job.ContainerName = "MPEG-TS";
  job.VideoCodecID = "h264";
  job.VideoCodecName = "H.264";
  job.VideoStreamID = 0;
  job.AudioCodecID = "ac3";
  job.AudioCodecName = "AC-3";
  job.AudioStreamID = 2;
  job.SubtitleCodecID = "burn";
  job.SubtitleCodecName = "Burn in";
  job.SubtitleStreamID = -3;
  job.IsRemuxing = true;
  job.AudioSync = true;
  job.OverwriteExisting = true;
  job.AspectRatio = 2;
  job.Upscale = true;
  job.FrameRate = 23976;
  job.DeviceSystem = 7;
  CDBHelper* db = Helper();
  const int64_t id = db->AddTranscoding(job);
  ASSERT_GT(id, 0);
  EXPECT_EQ(job.ID, 999);

  std::unique_ptr<CDBTranscoding> read;
  db->GetTranscoding(id, read);
  ASSERT_TRUE(read);
  job.ID = id;
  const CDBTranscoding& r = *read;
  EXPECT_EQ(std::tie(r.ID, r.FileID, r.DeviceID, r.FilePath, r.FileTitle, r.FileType, r.FileSubtype, r.FileDuration,
                     r.CurrentDuration, r.CurrentFps, r.CurrentBitrate, r.Origin, r.StartTime.Value, r.Status),
            std::tie(job.ID, job.FileID, job.DeviceID, job.FilePath, job.FileTitle, job.FileType, job.FileSubtype,
                     job.FileDuration, job.CurrentDuration, job.CurrentFps, job.CurrentBitrate, job.Origin,
                     job.StartTime.Value, job.Status));
  EXPECT_EQ(std::tie(r.TranscodingPath, r.ContainerID, r.ContainerName, r.VideoCodecID, r.VideoCodecName,
                     r.VideoStreamID, r.AudioCodecID, r.AudioCodecName, r.AudioStreamID, r.SubtitleCodecID,
                     r.SubtitleCodecName, r.SubtitleStreamID),
            std::tie(job.TranscodingPath, job.ContainerID, job.ContainerName, job.VideoCodecID, job.VideoCodecName,
                     job.VideoStreamID, job.AudioCodecID, job.AudioCodecName, job.AudioStreamID, job.SubtitleCodecID,
                     job.SubtitleCodecName, job.SubtitleStreamID));
  EXPECT_EQ(std::tie(r.IsRemuxing, r.AudioSync, r.OverwriteExisting, r.AspectRatio, r.Upscale, r.FrameRate,
                     r.DeviceSystem),
            std::tie(job.IsRemuxing, job.AudioSync, job.OverwriteExisting, job.AspectRatio, job.Upscale,
                     job.FrameRate, job.DeviceSystem));
  EXPECT_TRUE(r.StartTime.Valid);
  EXPECT_EQ(db->GetTranscodingPath(id), job.TranscodingPath);

  std::unique_ptr<CDBTranscoding> missing;
  db->GetTranscoding(id + 1, missing);
  EXPECT_FALSE(missing);
  EXPECT_EQ(db->GetTranscodingPath(id + 1), "");
}

TEST_F(DBHelperTranscodingTest, SchedulerTakesTheOldestQueuedJobAndNeverAHeldOne) {
  EXPECT_EQ(Helper()->GetNextQueuedTranscoding(), 0);
  AddJob(TRANSCODING_HELD, 46000.1);
  EXPECT_EQ(Helper()->GetNextQueuedTranscoding(), 0);
  AddJob(TRANSCODING_QUEUED, 46000.3);
  const int64_t oldest = AddJob(TRANSCODING_QUEUED, 46000.2);
  AddJob(TRANSCODING_CONVERTING, 46000.0);
  EXPECT_EQ(Helper()->GetNextQueuedTranscoding(), oldest);
}

TEST_F(DBHelperTranscodingTest, ListsSplitWaitingFromActiveJobsNewestFirst) {
  const int64_t held = AddJob(TRANSCODING_HELD, 46000.1);
  const int64_t queued = AddJob(TRANSCODING_QUEUED, 46000.3);
  const int64_t converting = AddJob(TRANSCODING_CONVERTING, 46000.2);
  const int64_t deleting = AddJob(TRANSCODING_DELETING, 46000.4);
  std::vector<std::unique_ptr<CDBTranscoding>> jobs;
  jobs.push_back(std::make_unique<CDBTranscoding>());  // lists are appended to
  EXPECT_EQ(Helper()->GetTranscodings(jobs, true), 3u);
  EXPECT_EQ(jobs[1]->ID, queued);
  EXPECT_EQ(jobs[2]->ID, held);
  jobs.clear();
  EXPECT_EQ(Helper()->GetTranscodings(jobs, false), 2u);
  EXPECT_EQ(jobs[0]->ID, deleting);
  EXPECT_EQ(jobs[1]->ID, converting);
}

TEST_F(DBHelperTranscodingTest, OutputPathIsComparedExactly) {
  // Paths are file-system paths: names that differ in case are two files.
  const int64_t id = AddJob(TRANSCODING_CONVERTING, 46000, "/data/Transcoding/MP4/5-41.vxmv");
  EXPECT_EQ(Helper()->GetTranscodingIDByPath("/data/Transcoding/MP4/5-41.vxmv"), id);
  EXPECT_EQ(Helper()->GetTranscodingIDByPath("/data/transcoding/mp4/5-41.VXMV"), 0);
  EXPECT_EQ(Helper()->GetTranscodingIDByPath("/data/Transcoding/MP4/6-41.vxmv"), 0);
}

TEST_F(DBHelperTranscodingTest, LastStreamedJobMustStillExist) {
  const int64_t older = AddJob(TRANSCODING_CONVERTING, 46000);
  const int64_t newer = AddJob(TRANSCODING_CONVERTING, 46000);
  CDBHelper* db = Helper();
  EXPECT_EQ(db->GetLastStreamedTranscoding(), 0);
  CDBStreaming a, b, c;
  a.FileID = 1, a.TranscodingID = older, a.LastSent = CDBDate(46000.1);
  b.FileID = 2, b.TranscodingID = newer, b.LastSent = CDBDate(46000.2);
  c.FileID = 3, c.TranscodingID = 0, c.LastSent = CDBDate(46000.3);  // a file served as it is
  for (CDBStreaming* s : {&a, &b, &c}) ASSERT_GT(db->AddStreaming(*s), 0);
  EXPECT_EQ(db->GetLastStreamedTranscoding(), newer);
  db->DeleteTranscoding(newer);
  EXPECT_EQ(db->GetLastStreamedTranscoding(), 0);
}

TEST_F(DBHelperTranscodingTest, StatusAndProgressAreWritten) {
  const int64_t id = AddJob(TRANSCODING_PREPARING, 46000);
  Helper()->SetTranscodingStatus(id, TRANSCODING_CONVERTING);
  Helper()->SetTranscodingProgress(id, 61, 24, 3500);
  std::unique_ptr<CDBTranscoding> job;
  Helper()->GetTranscoding(id, job);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->Status, TRANSCODING_CONVERTING);
  EXPECT_EQ(job->CurrentDuration, 61);
  EXPECT_EQ(job->CurrentFps, 24);
  EXPECT_EQ(job->CurrentBitrate, 3500);
}

TEST_F(DBHelperTranscodingTest, RestartKeepsOnlyQueuedJobsOfTheRestartedProgram) {
  const int64_t serverQueued = AddJob(TRANSCODING_QUEUED, 46000, "", 1);
  AddJob(TRANSCODING_CONVERTING, 46000, "", 1);
  AddJob(TRANSCODING_HELD, 46000, "", 1);
  const int64_t managerConverting = AddJob(TRANSCODING_CONVERTING, 46000, "", 2);
  const int64_t managerHeld = AddJob(TRANSCODING_HELD, 46000, "", 2);
  Restart();
  Helper(kServer);
  EXPECT_EQ(Ids(), vxm::Format("%lld,%lld,%lld", static_cast<long long>(serverQueued),
                               static_cast<long long>(managerConverting), static_cast<long long>(managerHeld)));
}

TEST_F(DBHelperTranscodingTest, FailedInsertGivesZero) {
  Helper();
  CRawDB(HelperPath()).Exec("DROP TABLE Transcoding");
  EXPECT_EQ(AddJob(TRANSCODING_QUEUED, 46000), 0);
}

}  // namespace
