/*
 * Copies or moves a list of files on a worker while a progress dialog is shown. Run first sets
 * every target, then the worker adds up the total and passes the jobs one by one to RunJob, which
 * leaves its result in job.error. The jobs are shared by reference with the worker, so the caller
 * reads targets and errors after Run returns.
 */
#include "manager/views/DiskFileJobs.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/PathUtils.h"
#include "core/db/DB.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/views/ProgressWork.h"
#include "platform/FileOperation.h"

namespace {

constexpr int kWorkingText = 45021;
constexpr int kCopyingText = 45914;
constexpr int kMovingText = 45915;
constexpr int kPermille = 1000;

// A file that cannot be read counts as 0 bytes; its error shows up later, when the job itself
// runs.
int64_t SizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// One job on the worker; a cancel stops it without a trace.
void RunJob(CDiskFileJob& job, bool move, bool onDisk, int64_t playlist, const vxm::CCopyProgress& progress) {
  if (!move) {
    job.error = vxm::CopyOneFile(job.path, job.target, progress);
    return;
  }
  // The disk comes before the library: a failed or cancelled move returns below with the stored
  // path untouched.
  if (onDisk) job.error = vxm::MoveOneFile(job.path, job.target, progress);
  if (job.error != 0) return;
  CDB* db = CDB::GetDB(false);
  if (!db || !db->IsOpen() || !db->SetFilePath(job.id, job.target)) {
    // The library still holds the old path, so the file goes back there and both agree again.
    if (onDisk) vxm::MoveOneFile(job.target, job.path);
    job.error = EIO;
    return;
  }
  // Reached only once the new path is stored, so a failed move keeps its place in the playlist.
  if (playlist > 0) db->RemoveFileFromFolder(job.id, playlist);
}

}  // namespace

void CDiskFileJobs::Run(QWidget* parent, std::vector<CDiskFileJob>& jobs, const std::string& folder, bool move,
                        bool onDisk, int64_t playlist) {
  for (CDiskFileJob& job : jobs) job.target = vxm::PathJoin(folder, vxm::FileName(job.path));
  // Only a move without onDisk transfers no bytes; it is counted in files instead.
  const bool copies = !move || onDisk;
  const QString shownFolder = QString::fromStdString(vxm::WithTrailingSeparator(folder));
  CProgressWork::Run(
      parent, CMsg(kWorkingText), kPermille,
      [&](CProgressWork::CControl& control) {
        // The bar counts bytes where files are copied, else files.
        int64_t total = 0;
        for (const CDiskFileJob& job : jobs) total += copies ? SizeOf(job.path) : 1;
        // Keeps the total at 1 or more, for instance when all files are empty.
        control.total = total > 0 ? total : 1;
        const vxm::CCopyProgress progress{copies ? &control.done : nullptr, &control.cancel};
        for (CDiskFileJob& job : jobs) {
          if (control.cancel) {
            // The loop goes on after a cancel so that every remaining job is marked as stopped,
            // not left at 0 like a success.
            job.error = ECANCELED;
            continue;
          }
          control.SetLabel(FormatMsg(move ? kMovingText : kCopyingText,
                                     {QString::fromStdString(vxm::FileName(job.path)), shownFolder}));
          RunJob(job, move, onDisk, playlist, progress);
          if (!copies) ++control.done;
        }
        CDB::CloseDB(false);
      },
      copies);
  // One error prompt for the whole run: the first failure.
  for (const CDiskFileJob& job : jobs) {
    if (job.error == 0 || job.error == ECANCELED) continue;
    CGUIFuncs::ShowFileError(parent, job.error);
    break;
  }
}
