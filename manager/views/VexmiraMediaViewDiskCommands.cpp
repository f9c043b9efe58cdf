// The item list's commands that hand files to the disk or to the file queue:
// copying and moving files into a disk folder (CDiskFileJobs) and reloading a
// file's thumbnail, metadata or subtitles through the file-queue thread.
#include <QApplication>

#include <string>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBUpdateFolderSettings.h"
#include "core/library/DBItemFile.h"
#include "core/scan/ThreadProcessFiles.h"
#include "core/scan/ThreadWatchFolders.h"
#include "core/library/DBItemFolder.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Profile.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/SettingsKeys.h"
#include "manager/views/DiskFileJobs.h"
#include "manager/views/FileRecord.h"
#include "manager/views/ItemCommandRules.h"
#include "manager/views/ItemDialogs.h"
#include "manager/views/ItemReport.h"
#include "manager/views/ItemTreeLink.h"
#include "manager/views/VexmiraMediaView.h"

namespace {

using namespace vxm::cmd;
namespace P = vxm::prompt;

// Both pairs use the same numbers. That works because each answer is compared only with the pair
// of the prompt that produced it.
constexpr int kPathOnly = 101;
constexpr int kPathAndDisk = 102;
constexpr int kUpdateNow = 101;
constexpr int kUpdateLater = 102;

// The settings of a reload: the configured ones, overridden by the command.
CDBUpdateFolderSettings ReloadSettings(int id) {
  CDBUpdateFolderSettings configured;
  // Set before the read, so the value stays 2 if the configuration cannot be opened.
  configured.Setting9 = 2;
  if (CDBConfig* config = CDBConfig::GetDB(false, false); config && config->IsOpen())
    config->GetUpdateFolderSettings(configured);
  // Starts from a fresh object so that configured switches do not leak in. Only Setting9, and
  // Setting5 for thumbnails, are carried over. A subtitle reload, for example, sets Setting3 and
  // Setting8 and takes Setting9 from the configuration.
  CDBUpdateFolderSettings settings;
  settings.Setting3 = true;
  settings.Setting9 = configured.Setting9;
  if (id == kReloadThumbnail) {
    settings.Setting4 = settings.Setting7 = true;
    settings.Setting5 = configured.Setting5;
  }
  if (id == kReloadMetadata) settings.Setting6 = true;
  if (id == kReloadSubtitles) settings.Setting8 = true;
  return settings;
}

}  // namespace

// Last in the chain that OnCommand tries, so false from here means the view does not know the id.
bool CVexmiraMediaView::OnDiskCommand(int id) {
  switch (id) {
    case kCopyToDiskFolder: OnActionsCopyMoveToDiskFolder(false); return true;
    case kMoveToDiskFolder: OnActionsCopyMoveToDiskFolder(true); return true;
    case kReloadThumbnail:
    case kReloadMetadata:
    case kReloadSubtitles: OnReloadFiles(id); return true;
    default: return false;
  }
}

// Copy and move share one rule and the three reloads another. The ids must match those in
// OnDiskCommand, or a command would run without ever having its state set.
bool CVexmiraMediaView::OnUpdateDiskCommand(int id, const CItemSelection& selection, CCommandState& state) const {
  switch (id) {
    case kCopyToDiskFolder:
    case kMoveToDiskFolder: state = SelectedFileRowsRule(selection); return true;
    case kReloadThumbnail:
    case kReloadMetadata:
    case kReloadSubtitles: state = FileRowsRule(selection); return true;
    default: return false;
  }
}

void CVexmiraMediaView::OnActionsCopyMoveToDiskFolder(bool move) {
  if (m_report->selectionModel()->selectedRows().isEmpty() || !m_dialogs) return;
  // A copy asks no question, so this start value makes the last comparison in Run's arguments
  // true. A move replaces it with the user's answer, and only kPathAndDisk then yields true.
  int answer = kPathAndDisk;
  if (move) {
    CPromptRequest request;
    request.parent = window();
    request.mainIcon = P::kIconShield;
    request.allowCancel = true;
    request.commonButtons = P::kButtonCancel;
    request.content = CMsg(783);
    request.links = {{kPathOnly, CMsg(784)}, {kPathAndDisk, CMsg(785)}};
    answer = ThePrompt().Ask(request);
    if (answer != kPathOnly && answer != kPathAndDisk) return;
  }
  // Copy and move each remember their own last folder.
  const QString key = QString::fromLatin1(move ? vxm::settings::kLastMoveFolder : vxm::settings::kLastCopyFolder);
  const QString section = QStringLiteral("Settings");
  QString folder = CProfile::GetString(section, key, QString());
  if (!m_dialogs->ChooseFolder(folder, window()) || folder.isEmpty()) return;
  // Saved as soon as a folder is chosen, so it is remembered even if the jobs do not succeed
  // afterwards.
  CProfile::WriteString(section, key, folder);

  std::vector<CDiskFileJob> jobs;
  // The jobs are built after both dialogs, from the selection as it is now, and hold copies of id
  // and path.
  for (const CFileRecord* record : SelectedFiles()) jobs.push_back({record->File().ID, record->File().Path, {}, 0});
  // Zero for a copy, which leaves the files' place in the playlist alone.
  const int64_t playlist = move ? m_tree->SelectedFolderId() : 0;
  CDiskFileJobs::Run(window(), jobs, folder.toStdString(), move, answer == kPathAndDisk, playlist);
  if (move) PopulateView();
}

void CVexmiraMediaView::OnReloadFiles(int id) {
  // With nothing selected, a reload command simply refreshes the list. This returns before the
  // wait cursor is set, so the override below stays balanced.
  if (m_report->selectionModel()->selectedRows().isEmpty()) {
    PopulateView();
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const CDBUpdateFolderSettings settings = ReloadSettings(id);
  // A subtitle reload does not hand the files to the criteria queue; the other two reloads do.
  const bool criteria = id != kReloadSubtitles;
  for (const CFileRecord* record : SelectedFiles()) {
    const CDBItemFile& file = record->File();
    // Without a file queue nothing is reloaded, so the criteria queue is not told either.
    if (!m_fileQueue) continue;
    m_fileQueue->AddItem(file.ID, file.Path, file.Type, file.Subtype, file.Duration, true, settings);
    if (criteria && m_criteria) m_criteria->AddItem(file.ID, 0);
  }
  QApplication::restoreOverrideCursor();
  PopulateView();
}

// Only the first link starts the walk. The second link and cancel both return without doing
// anything, and the changed folder is already stored by then.
void CVexmiraMediaView::OfferDiskFolderUpdate(const CDBItemFolder& folder) {
  CPromptRequest request;
  request.parent = window();
  request.mainIcon = P::kIconShield;
  request.allowCancel = true;
  request.commonButtons = P::kButtonCancel;
  request.mainInstruction = CMsg(564);
  request.links = {{kUpdateNow, CMsg(562)}, {kUpdateLater, CMsg(563)}};
  if (ThePrompt().Ask(request) != kUpdateNow) return;
  StartDiskFolderUpdate(folder);
}

// The assignments are fallbacks for when the configuration cannot be opened; otherwise it is read
// over them. Unlike ReloadSettings, this passes the whole configured object on.
void CVexmiraMediaView::StartDiskFolderUpdate(const CDBItemFolder& folder) {
  CDBUpdateFolderSettings settings;
  settings.Setting1 = settings.Setting2 = true;
  settings.Setting6 = settings.Setting7 = settings.Setting8 = true;
  settings.Setting9 = 2;
  if (CDBConfig* config = CDBConfig::GetDB(false, false); config && config->IsOpen())
    config->GetUpdateFolderSettings(settings);
  m_tree->StartFolderUpdate(folder, settings);
}

void CVexmiraMediaView::WakeFolderWatcher() {
  // The watcher is optional; callers need not check for it.
  if (m_watchFolders) m_watchFolders->Wake();
}
