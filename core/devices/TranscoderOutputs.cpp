// Converted outputs: their paths, their jobs, and the wait for a growing one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBHelper.h"
#include "core/db/DBTranscoding.h"
#include "core/db/DBWriteTransaction.h"
#include "core/devices/Devices.h"
#include "core/devices/ThreadTranscoder.h"
#include "core/devices/Transcoder.h"
#include "core/library/DBForcedFile.h"
#include "core/library/ItemRowFields.h"
#include "core/library/TranscodedOutputs.h"
#include "kit/LogManager.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 50;
constexpr int kStallMs = 1000;  // an output that has not grown this long is checked for a live job

// Only a regular file counts; a folder of that name does not.
bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A missing file and an empty one both give 0, so WaitForFile treats them alike.
int64_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
}

// For commands that no started job has taken over. A file that is already gone is no problem, as
// the result of unlink is ignored.
void RemoveTempFiles(const CTranscoderCommand& command) {
  for (const std::string& file : command.TempFiles) unlink(file.c_str());
}

// A queued job is not live: nothing writes its output yet, so waiting for growth would be in vain.
bool IsLiveStatus(int status) {
  return status == TRANSCODING_PREPARING || status == TRANSCODING_CONVERTING ||
         status == TRANSCODING_SUSPENDED || status == TRANSCODING_RESUMING;
}

// True while a job row in a running state names `path`.
bool LiveJobWrites(bool server, const std::string& path) {
  CDBHelper* helper = CDBHelper::GetDB(server);
  if (!helper || !helper->IsOpen()) return false;
  const int64_t id = helper->GetTranscodingIDByPath(path);
  std::unique_ptr<CDBTranscoding> job;
  if (id > 0) helper->GetTranscoding(id, job);
  return job && IsLiveStatus(job->Status);
}

std::string TranscodingFolder(bool server) {
  CDBConfig* config = CDBConfig::GetDB(server, false);
  return config && config->IsOpen() ? config->GetPathToTranscoding() : std::string();
}

void MakeFolder(const std::string& folder) {
  std::error_code error;
  // The error_code form does not throw, and a folder that exists already is no error. After a
  // failure the caller carries on with the path.
  std::filesystem::create_directories(folder, error);
  if (error) LOG_VXMM(LOG_SEVERE, "SHCreateDirectoryEx failed: %s - %ld", folder.c_str(), static_cast<long>(error.value()));
}

// Adds the format and stream details to the common fields from JobFor. Codecs come from the
// resolved choice, stream IDs from the request. For sound, the subtitle codec, aspect ratio and
// upscaling are blanked, and remuxing follows CopyAudio instead of CopyVideo.
CDBTranscoding JobRow(const CDBItemFile& item, const CDBDevice& device, const std::string& path,
                      const CDevicesFormat& format, const CDevicesFormatChoice& c, const CDBForcedFile& request,
                      bool video, CDBHelper& helper) {
  CDBTranscoding job = CTranscoder::JobFor(item, device, path, request, helper);
  job.ContainerID = format.Id;
  job.ContainerName = format.Format;
  job.VideoCodecID = c.VideoCodecID;
  job.VideoCodecName = c.VideoCodec;
  job.VideoStreamID = request.VideoIndex;
  job.AudioCodecID = c.AudioCodecID;
  job.AudioCodecName = c.AudioCodec;
  job.AudioStreamID = request.AudioIndex;
  job.SubtitleCodecName = video ? c.SubtitleCodec : "";
  job.SubtitleStreamID = request.SubtitleIndex;
  job.IsRemuxing = video ? c.CopyVideo : c.CopyAudio;
  job.AudioSync = request.AudioSync;
  job.OverwriteExisting = request.Retranscode;
  job.FrameRate = request.FrameRate;
  job.DeviceSystem = request.DeviceSystem;
  job.AspectRatio = video ? request.AspectRatio : 0;
  job.Upscale = video && request.Upscale;
  return job;
}

// The job of `path`, found or inserted in one immediate transaction, so two
// requests (of either program) never make two jobs for one output.
int64_t FindOrAddJob(CDBHelper& helper, const CDBTranscoding& job, CDBForcedFile& request) {
  CDBWriteTransaction transaction(helper.Handle(), "addjob");
  int64_t id = helper.GetTranscodingIDByPath(job.TranscodingPath);
  // Another request has added the job since the caller looked. Setting QueueOnly tells the caller
  // not to start a second conversion; nothing was written, so there is nothing to commit.
  if (id > 0) {
    request.QueueOnly = true;
    return id;
  }
  id = helper.AddTranscoding(job);
  transaction.Commit();
  return id;
}

}  // namespace

// The name depends only on the item and the kind: item 42 of kind 3 gives "42-3." and the
// extension of that kind. Later requests can therefore find the file and its job by path alone.
std::string CTranscoder::GetOutputFileName(const CDBItemFile& item, int kind) {
  return vxm::Format("%lld-%d.%s", static_cast<long long>(item.ID), kind,
                     std::string(CTranscodedOutputs::ExtensionOfKind(kind)).c_str());
}

// Works out where an output belongs and, if make is set, sees to it that it exists. An empty
// result means that it could not be made. The request is changed in place: an open one is filled
// in here, and MakeJobOutput may turn it into a queue-only one.
std::string CTranscoder::GetFilePath(CDBItemFile& item, int kind, const CDBDevice& device, const CDevices& devices,
                                     const CDevicesFormat* format, const CDevicesFormatChoice& choice, bool make,
                                     CDBForcedFile& request) const {
  std::string folderName = devices.GetFolderName(kind, format, choice, m_server);
  if (folderName.empty()) {
    LOG_VXMM(LOG_SEVERE, "Failed to find transcoding folder name for item %lld, type %d", static_cast<long long>(item.ID),
             kind);
    // The output still gets a path, below a folder of this name.
    folderName = "Failed";
  }
  const std::string folder = vxm::PathJoin(TranscodingFolder(m_server), folderName);
  MakeFolder(folder);
  const std::string path = vxm::PathJoin(folder, GetOutputFileName(item, kind));
  LOG_VXMM(LOG_INFO, "Checking for existence: %s", path.c_str());
  int64_t jobId = 0;
  // Pictures and thumbnails are made directly by this call and have no job row to look for.
  if (kind == kKindVideo || kind == kKindAudio) {
    CDBHelper* helper = CDBHelper::GetDB(m_server);
    jobId = helper && helper->IsOpen() ? helper->GetTranscodingIDByPath(path) : 0;
    if (jobId > 0) LOG_VXMM(LOG_INFO, "File is currently being transcoded (%lld): %s", static_cast<long long>(jobId), path.c_str());
  }
  // Without make the caller only learns the path. The folder has been created by now, but the file
  // may not exist.
  if (!make) return path;
  // A finished output is used again unless a new conversion is requested. If a job row still names
  // the path, the file may be growing, so the wait comes first.
  if (FileExists(path) && !request.Retranscode) {
    if (jobId > 0) WaitForFile(path, device);
    return path;
  }
  // The request is complete before a job starts, so a failing job finds the choice it must drop.
  if (request.ContainerID.empty()) {
    if (kind == kKindVideo) {
      request.AspectRatio = device.TranscodingAspectRatio;
      request.Upscale = device.TranscodingUpscale;
    }
    request.FileID = item.ID;
    request.DeviceID = device.ID;
    // The format pointer may be null here; the container then stays empty.
    request.ContainerID = format ? format->Id : std::string();
    request.VideoCodecID = choice.VideoCodecID;
    request.VideoIndex = choice.VideoStreamID;
    request.AudioCodecID = choice.AudioCodecID;
    request.AudioIndex = choice.AudioStreamID;
    request.SubtitleCodecID = choice.SubtitleCodec;
    request.SubtitleIndex = choice.SubtitleStreamID;
  }
  switch (kind) {
    case kKindVideo:
    case kKindAudio: return MakeJobOutput(item, path, device, devices, jobId, request, kind);
    case kKindImage: {
      const std::string result = GetPathImage(item, path, device, devices, request);
      // Video and audio record their choice inside MakeJobOutput, so a picture has to do it here.
      // Thumbnails record none.
      if (!result.empty()) RecordChoice(request);
      return result;
    }
    case kKindThumbnail: return GetPathThumbnail(item, path, device, devices, request);
    default: return path;  // nothing is made, so no choice is recorded
  }
}

// Only an output that was made or really queued records the choice.
void CTranscoder::RecordChoice(const CDBForcedFile& request) const {
  CDB* db = CDB::GetDB(m_server);
  // A choice already stored for this file and device is kept; the new one is not written over it.
  if (db && db->IsOpen() && !db->HasForcedFile(request.FileID, request.DeviceID)) db->AddForcedFile(request);
}

std::string CTranscoder::GetPathVideo(CDBItemFile& item, const std::string& path, const CDBDevice& device,
                                      const CDevices& devices, int64_t jobId, CDBForcedFile& request) const {
  return MakeJobOutput(item, path, device, devices, jobId, request, kKindVideo);
}

std::string CTranscoder::GetPathAudio(CDBItemFile& item, const std::string& path, const CDBDevice& device,
                                      const CDevices& devices, int64_t jobId, CDBForcedFile& request) const {
  return MakeJobOutput(item, path, device, devices, jobId, request, kKindAudio);
}

// Resolves the format, builds the command, joins a job that is already there or starts a new one,
// then waits for enough output. The order matters: the slot is taken before the file and the job
// row are created, so a refused conversion leaves neither behind. An empty result means failure or
// refusal.
std::string CTranscoder::MakeJobOutput(CDBItemFile& item, const std::string& path, const CDBDevice& device,
                                       const CDevices& devices, int64_t jobId, CDBForcedFile& request,
                                       int kind) const {
  const bool video = kind == kKindVideo;
  CDevicesFormatChoice choice;
  const CDevicesFormat* format = video ? devices.FindTranscodingFormatVideo(device, item, choice, request, m_server, false)
                                       : devices.FindTranscodingFormatAudio(device, item, choice, request, false);
  if (!format) {
    LOG_VXMM(LOG_SEVERE, "Format not found in the device definition!");
    return {};
  }
  const CTranscoderCommand command = BuildCommandLine(item, path, device, *format, choice, devices);
  if (command.Empty()) return {};
  // The command may own temporary files. From here on, every return that does not hand it to a
  // started job must remove them first.
  CDBHelper* helper = CDBHelper::GetDB(m_server);
  if (!helper || !helper->IsOpen()) {
    RemoveTempFiles(command);
    return {};
  }
  if (jobId > 0) {
    std::unique_ptr<CDBTranscoding> job;
    helper->GetTranscoding(jobId, job);
    const std::string jobPath = helper->GetTranscodingPath(jobId);
    // The range test relies on the numeric order of the status constants, so a status inserted
    // between these two would count as active. A row that passes neither test is used again below,
    // as jobId stays above 0.
    if (FileExists(jobPath) || (job && job->Status >= TRANSCODING_QUEUED && job->Status <= TRANSCODING_CONVERTING)) {
      LOG_VXMM(LOG_INFO, "Transcoding file already exists: %s", path.c_str());
      RemoveTempFiles(command);
      RecordChoice(request);
      if (!request.QueueOnly) WaitForFile(path, device);
      return path;
    }
  }
  CThreadTranscoders::CSlot slot;
  // ReserveSlot runs only if the tests before it hold: a queued job needs no slot yet, and an
  // unbounded transcoder goes on with an empty one.
  if (!request.QueueOnly && m_bounded && m_scheduler && !(slot = m_scheduler->ReserveSlot(m_client))) {
    LOG_VXMM(LOG_WARNING, "Conversion refused: %d conversions run already (for %s, or in all): %s",
             m_scheduler->SlotLimit(), m_client.c_str(), path.c_str());
    // Sets this refusal apart from the other empty results.
    m_refused = true;
    RemoveTempFiles(command);
    return {};
  }
  if (!request.QueueOnly) {
    // O_EXCL creates the empty file only if nothing has that name, so existing output is neither
    // truncated nor replaced. A failed open is ignored for that reason.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) close(fd);
  }
  // QueueOnly must be read again after this call. If two requests both saw no job, the second gets
  // the first one's ID and QueueOnly set, so it returns the path below without starting or
  // waiting.
  if (jobId <= 0) jobId = FindOrAddJob(*helper, JobRow(item, device, path, *format, choice, request, video, *helper), request);
  if (jobId > 0 && m_scheduler) m_scheduler->WakeIfIdle();  // a queued job waits for its pass
  if (jobId > 0) RecordChoice(request);
  if (request.QueueOnly || jobId <= 0) {
    RemoveTempFiles(command);  // a queued job builds its command again when it starts
    return jobId > 0 ? path : std::string();
  }
  // The slot moves into the job. If the start fails, the row is deleted, or later requests would
  // find a job in a running state that nobody works on.
  if (!StartJob(command, jobId, request, std::move(slot))) {
    RemoveTempFiles(command);
    helper->DeleteTranscoding(jobId);
    return {};
  }
  WaitForFile(path, device);
  return path;
}

bool CTranscoder::StartJob(const CTranscoderCommand& command, int64_t jobId, const CDBForcedFile& request,
                           CThreadTranscoders::CSlot slot) const {
  // The job has to outlive this call, so it is a raw pointer whose ownership passes on once Start
  // returns 0; before that it is freed here.
  auto* job = new CThreadTranscoder(m_server, command, jobId, m_scheduler, request);
  // This must come before Start: a started job may delete itself at any moment, so it must not be
  // touched afterwards.
  job->HoldSlot(std::move(slot));
  if (job->Start() == 0) return true;  // from here the detached job deletes itself
  delete job;
  return false;
}

// Blocks until the file is large enough to serve, time runs out or no live job is left. The reason
// is not reported, so callers return the path in each case.
void CTranscoder::WaitForFile(const std::string& path, const CDBDevice& device) const {
  // The wait can be long, so the connections are closed first. A database pointer fetched before
  // this call must not be used after it; LiveJobWrites fetches its own.
  if (m_givesBack) {
    CDBConfig::CloseDB(false);
    CDB::CloseDB(false);
    CDBHelper::CloseDB(false);
  }
  const int waitBytes = device.Definition ? device.Definition->WaitBytes : 192000;
  const int waitSeconds = device.Definition ? device.Definition->WaitSeconds : 7;
  const auto start = Clock::now();
  auto lastGrowth = start;
  int64_t lastSize = -1;
  for (;;) {
    const int64_t size = FileSize(path);
    if (size >= waitBytes) return;
    const auto now = Clock::now();
    const long elapsed = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
    // With a limit of 7 seconds, a file of 10 bytes is accepted at 7050 ms, while an empty one is
    // waited for until kEmptyWaitLimitMs has passed.
    if (elapsed > waitSeconds * 1000L) {
      if (size > 0) return;
      LOG_VXMM(LOG_FINE, "File not written to disk yet, waiting some more: %s", path.c_str());
      if (elapsed > kEmptyWaitLimitMs) return;
    }
    // lastSize starts at -1, so the first pass counts as growth even for a size of 0 and the stall
    // clock starts there.
    if (size != lastSize) {
      lastSize = size;
      lastGrowth = now;
    } else if (now - lastGrowth > std::chrono::milliseconds(kStallMs)) {
      if (!LiveJobWrites(m_server, path)) return;  // nothing will write it any more
      // Restarting the clock limits the job lookup to about once per stall period instead of once
      // per 50 ms poll.
      lastGrowth = now;
    }
    LOG_VXMM(LOG_FINE, "Waiting for file %s, size: %lld, time: %ld", path.c_str(), static_cast<long long>(size), elapsed);
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

// Fields common to any job row. The item's fields are copied first, so the values set afterwards
// win.
CDBTranscoding CTranscoder::JobFor(const CDBItemFile& item, const CDBDevice& device, const std::string& path,
                                   const CDBForcedFile& request, CDBHelper& helper) {
  CDBTranscoding job;
  vxm::CopyItemFields(job, item, device);
  job.Origin = helper.Origin();
  job.StartTime = CDBDate(helper.Now());
  // PREPARING counts as live, so a wait on this path goes on before the first byte is written;
  // QUEUED does not.
  job.Status = request.QueueOnly ? TRANSCODING_QUEUED : TRANSCODING_PREPARING;
  job.TranscodingPath = path;
  return job;
}
