// Conversion jobs (Transcoding): the row reader and the operations of the
// scheduler, the job threads and the status page.
#include "common/PathUtils.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBQuery.h"
#include "core/db/DBStatement.h"
#include "core/db/DBTranscoding.h"
#include "core/library/TranscodedOutputs.h"

namespace {

void BindJob(CDBStatement& st, const CDBTranscoding& job) {
  st.BindInt64(1, job.FileID);
  st.BindInt64(2, job.DeviceID);
  st.BindText(3, job.FilePath);
  st.BindText(4, job.FileTitle);
  st.BindInt(5, job.FileType);
  st.BindInt(6, job.FileSubtype);
  st.BindInt64(7, job.FileDuration);
  st.BindInt64(8, job.CurrentDuration);
  st.BindInt(9, job.CurrentFps);
  st.BindInt(10, job.CurrentBitrate);
  st.BindInt(11, job.Origin);
  st.BindDouble(12, job.StartTime.Value);
  st.BindInt(13, job.Status);
  const std::string* texts[] = {&job.TranscodingPath, &job.ContainerID, &job.ContainerName, &job.VideoCodecID,
                                &job.VideoCodecName};
  for (int i = 0; i < 5; ++i) st.BindText(14 + i, *texts[i]);
  st.BindInt64(19, job.VideoStreamID);
  st.BindText(20, job.AudioCodecID);
  st.BindText(21, job.AudioCodecName);
  st.BindInt64(22, job.AudioStreamID);
  st.BindText(23, job.SubtitleCodecID);
  st.BindText(24, job.SubtitleCodecName);
  st.BindInt64(25, job.SubtitleStreamID);
  st.BindBool(26, job.IsRemuxing);
  st.BindBool(27, job.AudioSync);
  st.BindBool(28, job.OverwriteExisting);
  st.BindInt(29, job.AspectRatio);
  st.BindBool(30, job.Upscale);
  st.BindInt(31, job.FrameRate);
  st.BindInt(32, job.DeviceSystem);
}

}  // namespace

bool CDBFuncs::ReadRowTranscoding(const CDBStatement& st, CDBTranscoding& job) {
  job.ID = st.ColumnInt64(0);
  job.FileID = st.ColumnInt64(1);
  job.DeviceID = st.ColumnInt64(2);
  job.FilePath = st.ColumnText(3);
  job.FileTitle = st.ColumnText(4);
  job.FileType = st.ColumnInt(5);
  job.FileSubtype = st.ColumnInt(6);
  job.FileDuration = st.ColumnInt64(7);
  job.CurrentDuration = st.ColumnInt64(8);
  job.CurrentFps = st.ColumnInt(9);
  job.CurrentBitrate = st.ColumnInt(10);
  job.Origin = st.ColumnInt(11);
  job.StartTime = CDBDate(st.ColumnDouble(12));
  job.Status = st.ColumnInt(13);
  std::string* texts[] = {&job.TranscodingPath, &job.ContainerID, &job.ContainerName, &job.VideoCodecID,
                          &job.VideoCodecName};
  for (int i = 0; i < 5; ++i) *texts[i] = st.ColumnText(14 + i);
  job.VideoStreamID = st.ColumnInt64(19);
  job.AudioCodecID = st.ColumnText(20);
  job.AudioCodecName = st.ColumnText(21);
  job.AudioStreamID = st.ColumnInt64(22);
  job.SubtitleCodecID = st.ColumnText(23);
  job.SubtitleCodecName = st.ColumnText(24);
  job.SubtitleStreamID = st.ColumnInt64(25);
  job.IsRemuxing = st.ColumnBool(26);
  job.AudioSync = st.ColumnBool(27);
  job.OverwriteExisting = st.ColumnBool(28);
  job.AspectRatio = st.ColumnInt(29);
  job.Upscale = st.ColumnBool(30);
  job.FrameRate = st.ColumnInt(31);
  job.DeviceSystem = st.ColumnInt(32);
  return true;
}

int64_t CDBHelper::AddTranscoding(const CDBTranscoding& job) {
  CDBStatement st(Handle(),
                  "INSERT INTO Transcoding VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
                  "?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32)");
  if (!st.IsPrepared()) return 0;
  BindJob(st, job);
  return st.Step() == SQLITE_DONE ? sqlite3_last_insert_rowid(Handle()) : 0;
}

void CDBHelper::GetTranscoding(int64_t id, std::unique_ptr<CDBTranscoding>& job) {
  CDBStatement st(Handle(), "SELECT * FROM Transcoding WHERE ID=?1");
  st.BindInt64(1, id);
  if (st.Step() != SQLITE_ROW) return;
  job = std::make_unique<CDBTranscoding>();
  CDBFuncs::ReadRowTranscoding(st, *job);
}

size_t CDBHelper::GetTranscodings(std::vector<std::unique_ptr<CDBTranscoding>>& jobs, bool waitingOnly) {
  CDBStatement st(Handle(), waitingOnly
                                ? "SELECT * FROM Transcoding WHERE Status=?1 OR Status=?2 ORDER BY StartTime DESC"
                                : "SELECT * FROM Transcoding WHERE Status<>?1 AND Status<>?2 ORDER BY StartTime DESC");
  CDBQuery::Bind(st, {TRANSCODING_QUEUED, TRANSCODING_HELD});
  while (st.Step() == SQLITE_ROW) {
    auto job = std::make_unique<CDBTranscoding>();
    CDBFuncs::ReadRowTranscoding(st, *job);
    jobs.push_back(std::move(job));
  }
  return jobs.size();
}

int64_t CDBHelper::GetNextQueuedTranscoding() {
  return CDBQuery::SelectInt64(Handle(), "SELECT ID FROM Transcoding WHERE STATUS=?1 ORDER BY StartTime ASC LIMIT 1",
                               {TRANSCODING_QUEUED});
}

int64_t CDBHelper::GetLastStreamedTranscoding() {
  return CDBQuery::SelectInt64(Handle(),
                               "SELECT ID FROM Transcoding WHERE ID IN (SELECT TranscodingID FROM Streaming WHERE "
                               "TranscodingID>0 ORDER BY LastSent DESC LIMIT 1)");
}

std::string CDBHelper::GetTranscodingPath(int64_t id) {
  CDBStatement st(Handle(), "SELECT TranscodingPath FROM Transcoding WHERE ID=?1");
  st.BindInt64(1, id);
  return st.Step() == SQLITE_ROW ? st.ColumnText(0) : std::string();
}

// Output paths are file-system paths and compare exactly: two names that
// differ in case are two files here.
int64_t CDBHelper::GetTranscodingIDByPath(const std::string& path) {
  CDBStatement st(Handle(), "SELECT ID FROM Transcoding WHERE TranscodingPath=?1");
  st.BindText(1, path);
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : 0;
}

bool CDBHelper::HasTranscoding() { return CDBQuery::HasRow(Handle(), "SELECT ID FROM Transcoding LIMIT 1"); }

void CDBHelper::SetTranscodingStatus(int64_t id, int status) {
  CDBQuery::Execute(Handle(), "UPDATE Transcoding SET Status=?2 WHERE ID=?1", {id, status});
}

void CDBHelper::SetTranscodingProgress(int64_t id, int64_t seconds, int fps, int kbps) {
  CDBQuery::Execute(Handle(),
                    "UPDATE Transcoding SET CurrentDuration=?2, CurrentFps=?3, CurrentBitrate=?4 WHERE ID=?1",
                    {id, seconds, fps, kbps});
}

void CDBHelper::DeleteTranscoding(int64_t id) {
  CDBQuery::Execute(Handle(), "DELETE FROM Transcoding WHERE ID=?1", {id});
}

// The outputs of jobs cut off by the end of the program are partial: they go
// with their rows (only the transcoder's own names, never through a link).
void CDBHelper::DeleteOwnTranscodings() {
  {
    CDBStatement st(Handle(), "SELECT * FROM Transcoding WHERE Origin=?1 AND Status<>?2");
    CDBQuery::Bind(st, {Origin(), TRANSCODING_QUEUED});
    while (st.Step() == SQLITE_ROW) {
      CDBTranscoding job;
      CDBFuncs::ReadRowTranscoding(st, job);
      const std::string subfolder = vxm::WithoutTrailingSeparator(vxm::FolderOf(job.TranscodingPath));
      const CTranscodedOutputs::SOutput output{vxm::FileName(subfolder), vxm::FileName(job.TranscodingPath)};
      if (!output.subfolder.empty() && CTranscodedOutputs::IsOutputName(output.name, job.FileID))
        CTranscodedOutputs::Delete(vxm::FolderOf(subfolder), output);
    }
  }
  CDBQuery::Execute(Handle(), "DELETE FROM Transcoding WHERE Origin=?1 AND Status<>?2", {Origin(), TRANSCODING_QUEUED});
}
