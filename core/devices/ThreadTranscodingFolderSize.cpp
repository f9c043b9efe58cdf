/*
 * Trims the outputs in the transcoding folder on a background thread. Each pass reads both limits
 * from the configuration, lists the folder once, applies the size rule and then hands what that
 * rule left untried to the age rule. Both rules delete through one helper, which looks the path up
 * in the job table first. The result of a pass goes into the next wait, which decides between the
 * period and a longer sleep.
 */
#include "core/devices/ThreadTranscodingFolderSize.h"

#include <algorithm>

#include "common/PathUtils.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"
#include "core/db/DBThreadGuard.h"
#include "kit/LogManager.h"

namespace {

// 64 bits wide on purpose: a limit of 2 GiB is 2147483648 bytes, already too large for an int.
constexpr int64_t kGiB = 1073741824;
constexpr int64_t kDaySeconds = 86400;

std::string PathOf(const std::string& folder, const CTranscodedOutputs::SOutputFile& file) {
  return vxm::PathJoin(vxm::PathJoin(folder, file.output.subfolder), file.output.name);
}

}  // namespace

CThreadTranscodingFolderSize::CThreadTranscodingFolderSize(bool server) : m_server(server) {}

// The thread uses the members and the overridden Run, so it has to end before they are destroyed.
CThreadTranscodingFolderSize::~CThreadTranscodingFolderSize() { StopAndJoin(); }

void CThreadTranscodingFolderSize::StopAndWait() { StopAndJoin(); }

void CThreadTranscodingFolderSize::Run() {
  for (bool busy = true; !IsQuitting();) {  // the first pass comes one period after the start
    CDBThreadGuard::Drop();  // the next pass comes in a minute at the soonest: none is kept for it
    WaitForTurn(busy, kPeriod);
    if (IsQuitting()) break;
    busy = ProcessFolders();
  }
}

bool CThreadTranscodingFolderSize::ProcessFolders() {
  CDBConfig* config = CDBConfig::GetDB(m_server, false);
  if (!config || !config->IsOpen()) return true;  // looked at again on the period
  int maxSize = 0, maxAge = 0;
  config->GetTranscodingLimits(maxSize, maxAge);
  const std::string folder = config->GetPathToTranscoding();
  // No folder configured counts as holding nothing, so the thread sleeps until woken.
  if (folder.empty()) return false;
  FileList files = CTranscodedOutputs::List(folder);
  if (IsQuitting()) return true;
  if (maxSize > 0) TrimToSize(folder, files, maxSize * kGiB);
  if (maxAge > 0) TrimByAge(folder, files, maxAge);
  // The age rule does not shorten the list, so a pass that deletes the last outputs by age still
  // returns true.
  return !files.empty();
}

void CThreadTranscodingFolderSize::TrimToSize(const std::string& folder, FileList& files, int64_t limitBytes) {
  int64_t total = 0;
  for (const auto& file : files) total += file.size;
  // Oldest first; equal times keep their listing order.
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.modified < b.modified; });
  size_t next = 0;
  // With outputs of 3, 2 and 4 GiB, oldest first, and a limit of 5, the total goes 9, 6, 4 and the
  // newest stays. An output that could not be deleted still counts, so the next one is tried.
  while (total > limitBytes && next < files.size()) {
    const auto& file = files[next++];
    if (DeleteOutput(folder, file, 0)) total -= file.size;
  }
  // Drops every output tried above, deleted or not, so the age rule does not try it again.
  files.erase(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(next));
}

void CThreadTranscodingFolderSize::TrimByAge(const std::string& folder, const FileList& files, int maxDays) {
  const time_t now = m_clock ? m_clock() : time(nullptr);
  for (const auto& file : files) {
    if (IsQuitting()) return;
    // The division drops part days: with a limit of 7, an output aged 7 days 23 hours stays and
    // one aged 8 days goes.
    if ((now - file.modified) / kDaySeconds > maxDays) DeleteOutput(folder, file, maxDays);
  }
}

bool CThreadTranscodingFolderSize::DeleteOutput(const std::string& folder, const CTranscodedOutputs::SOutputFile& file,
                                                int maxDays) {
  const std::string path = PathOf(folder, file);
  CDBHelper* helper = CDBHelper::GetDB(m_server);
  if (helper && helper->IsOpen() && helper->GetTranscodingIDByPath(path) > 0) return false;  // a job writes or waits for it
  if (maxDays > 0)
    LOG_VXMM(LOG_INFO, "Deleting file older than %d days: %s", maxDays, path.c_str());
  else
    LOG_VXMM(LOG_INFO, "Deleting oldest file: %s", path.c_str());
  if (CTranscodedOutputs::DeleteWithRetries(folder, file.output, kDeleteRetries, std::chrono::milliseconds(50))) return true;
  if (maxDays > 0)
    LOG_VXMM(LOG_SEVERE, "Unable to delete file older than %d days: %s", maxDays, path.c_str());
  else
    LOG_VXMM(LOG_SEVERE, "Unable to delete oldest file: %s", path.c_str());
  return false;
}
