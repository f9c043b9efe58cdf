/*
 * Turns the tag of a clicked link into a change of the databases. OnHyperlinkClick takes the tag
 * apart, then hands the ID to the job or the folder method. Stopping, removing and the folder link
 * ask through Confirm first and change nothing without a Yes. Both methods use the helper
 * connection without testing it, so they must be reached through OnHyperlinkClick, which does.
 */
#include "manager/views/StatusLinks.h"

#include <QWidget>
#include <memory>

#include "core/db/DB.h"
#include "core/db/DBHelper.h"
#include "core/db/DBTranscoding.h"
#include "core/library/DBItemFolder.h"
#include "core/scan/ThreadProcessFiles.h"
#include "kit/LogManager.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/views/ProgressWork.h"

namespace {

constexpr int kStopJobText = 540;
constexpr int kRemoveJobText = 541;
constexpr int kStopFolderText = 542;

}  // namespace

bool CStatusLinks::Confirm(int instruction, const QString& content) const {
  CPromptRequest request;
  request.parent = m_owner ? m_owner->window() : nullptr;
  request.mainInstruction = CMsg(instruction);
  request.content = content;
  request.mainIcon = vxm::prompt::kIconQuestion;
  request.commonButtons = vxm::prompt::kButtonYes | vxm::prompt::kButtonNo | vxm::prompt::kButtonCancel;
  request.allowCancel = true;
  // Every answer but Yes counts as a refusal.
  return ThePrompt().Ask(request) == vxm::prompt::kIdYes;
}

bool CStatusLinks::OnHyperlinkClick(const QString& tag) {
  CDBHelper* helper = CDBHelper::GetDB(false);
  if (!helper) return false;
  // Compared as written, letter case included, before the tag is cut into prefix and number.
  if (tag == QLatin1String("ClearFailedFiles")) return helper->ClearFailedFiles();
  if (tag.size() <= 3) return false;
  // "ts-42" gives the prefix "TS-" and the ID 42; a rest that is no number gives ID 0.
  const QString prefix = tag.left(3).toUpper();
  bool number = false;
  int64_t id = tag.mid(3).toLongLong(&number);
  if (!number) id = 0;
  // Comes before the ID check below, so that a folder ID under 1 is logged.
  if (prefix == QLatin1String("FS-")) return OnFolderLink(id);
  if (id < 1) return false;
  return OnJobLink(prefix, id);
}

bool CStatusLinks::OnJobLink(const QString& prefix, int64_t id) {
  CDBHelper& helper = *CDBHelper::GetDB(false);
  if (prefix == QLatin1String("TG-") || prefix == QLatin1String("TP-")) {
    // Resuming and holding ask nothing, so the job is not loaded for its title.
    helper.SetTranscodingStatus(id, prefix == QLatin1String("TG-") ? TRANSCODING_RESUMING : TRANSCODING_HELD);
    return true;
  }
  if (prefix != QLatin1String("TS-") && prefix != QLatin1String("TR-")) return false;
  std::unique_ptr<CDBTranscoding> job;
  helper.GetTranscoding(id, job);
  // The job may have gone since the page was drawn.
  if (!job) return false;
  if (!Confirm(prefix == QLatin1String("TS-") ? kStopJobText : kRemoveJobText, QString::fromStdString(job->FileTitle)))
    return false;
  // Stop and remove set the same status; only the question differs.
  helper.SetTranscodingStatus(id, TRANSCODING_DELETING);
  return true;
}

bool CStatusLinks::OnFolderLink(int64_t id) {
  if (id < 1) {
    LOG_VXMM(LOG_SEVERE, "Clicked on folder ID: %lld", static_cast<long long>(id));
    return false;
  }
  CDB* db = CDB::GetDB(false);
  std::unique_ptr<CDBItemFolder> folder;
  if (!db || !db->GetItemFolder(id, folder, false, nullptr) || !folder) {
    LOG_VXMM(LOG_SEVERE, "Clicked on folder ID: %lld, not found in database!", static_cast<long long>(id));
    return false;
  }
  const QString path = QString::fromStdString(folder->Path);
  if (!Confirm(kStopFolderText, path)) return false;
  // The walks are told to stop before the row is deleted. A stop that takes too long is only
  // logged; the row goes all the same.
  if (CThreadProcessFiles* files = m_files) {
    CProgressWork::Run(m_owner, path, 0, [files, id](CProgressWork::CControl&) {
      if (!files->StopAddFolderThreads(id, kFolderStopLimit))
        LOG_VXMM(LOG_WARNING, "Folder threads of %lld did not end in time", static_cast<long long>(id));
    });
  }
  CDBHelper::GetDB(false)->DeleteProcessedFolder(id);
  return true;
}
