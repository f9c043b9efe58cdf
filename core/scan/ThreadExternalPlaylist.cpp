/*
 * Brings one playlist folder in line with its playlist file. Run has ProcessPlaylist read the
 * entries through ReadEntries, link each to the folder with HandleMediaFile and, in an update,
 * strike it from the files known before; DropLeftOvers then unlinks the rest. The changed and
 * new-files flags carry the outcome to the steps that follow: update IDs and the removal of empty
 * generated folders. The file queue knows the thread from its constructor to the end of its
 * destructor.
 */
#include "core/scan/ThreadExternalPlaylist.h"

#include "common/TimeUtils.h"
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/library/DBItemFile.h"
#include "core/scan/GeneratedFolders.h"
#include "core/scan/ThreadProcessFiles.h"
#include "kit/LogManager.h"

namespace {

constexpr int kProgressAction = 3;

}  // namespace

CThreadExternalPlaylist::CThreadExternalPlaylist(const std::string& path, int64_t folderId, bool server,
                                                 const SScanTargets& targets, bool updateMode,
                                                 const CDBUpdateFolderSettings& settings, int codePage)
    : CScanWalker(server, folderId, targets, updateMode, settings),
      m_strPath(CDBFuncs::GetUNCPath(path)),
      m_nCodePage(codePage) {
  m_targets.files->AddExternalPlaylistThread(this);
}

CThreadExternalPlaylist::~CThreadExternalPlaylist() {
  EndOfThread();
  m_targets.files->RemoveExternalPlaylistThread(this);
}

void CThreadExternalPlaylist::Run() {
  if (m_bUpdateMode) m_targets.files->AddFolder(m_nFolderID, m_strPath, kProgressAction);
  ProcessPlaylist(m_strPath, m_nFolderID);
  CDB* db = CDB::GetDB(m_bServer);
  if (db && db->IsOpen()) {
    // DropLeftOvers sets the new-files flag too, so files that only left the playlist also lead to
    // this cleanup.
    if (m_bUpdateMode && m_bNewFiles && !IsStopping()) vxm::RemoveEmptyGeneratedFolders(*db, m_targets.folders);
    db->SetFolderUpdateLast(m_nFolderID, vxm::OleNow());
  }
  EndWork();
  SetQuit();
  m_targets.files->EndFolder(m_nFolderID);
}

bool CThreadExternalPlaylist::ReadEntries(CDB& db, CPlaylistReader::EntryList& entries) {
  bool readable = ParsePlaylist(m_strPath, m_nCodePage, entries);
  if (!entries.empty()) return readable;
  // 65001 (UTF-8) is swapped for 0, the system's ANSI code page; a different first choice, such as
  // 1252, is swapped for 65001.
  m_nCodePage = m_nCodePage == 65001 ? 0 : 65001;
  // The parse stands first so that it runs even if the first attempt was readable. The page is
  // stored only when it gave entries.
  readable = ParsePlaylist(m_strPath, m_nCodePage, entries) || readable;
  if (!entries.empty()) db.SetFolderExtraData(m_nFolderID, m_nCodePage);
  return readable;
}

void CThreadExternalPlaylist::ProcessPlaylist(const std::string& /*path*/, int64_t folderId) {
  if (IsStopping()) return;
  CDB* db = CDB::GetDB(m_bServer);
  CDBHelper* helper = CDBHelper::GetDB(m_bServer);
  if (!db || !db->IsOpen() || !helper || !helper->IsOpen()) return;
  m_bChanged = false;
  CDB::FileList known;
  if (m_bUpdateMode) db->GetItemsFiles(folderId, known, 0, 0, nullptr, false);
  CPlaylistReader::EntryList entries;
  const bool readable = ReadEntries(*db, entries);
  helper->SetFolderFileCount(folderId, static_cast<int>(entries.size()));
  for (auto& entry : entries) {
    ++m_nEntryCounter;
    if (IsStopping()) {
      entry.reset();
      continue;
    }
    const std::string location = CDBFuncs::GetUNCPath(entry->Location);
    HandleMediaFile(*db, location, folderId, true);
    StoreProgress(*helper, m_nEntryCounter, false);
    if (m_bUpdateMode)
      for (auto it = known.begin(); it != known.end(); ++it)
        if ((*it)->Path == location) {
          // One match is enough, and the iterator is invalid after the erase. A file named twice
          // finds nothing the second time.
          known.erase(it);
          break;
        }
    entry.reset();
  }
  StoreProgress(*helper, m_nEntryCounter, true);
  // An unreadable playlist gives no entries and a stopped run handles only some; in both cases
  // files still wanted would be left in the known list and unlinked.
  if (m_bUpdateMode && !IsStopping() && readable) DropLeftOvers(*db, known);
  if (m_bUpdateMode && m_bChanged && m_targets.watcher) {
    helper->AddUpdateID(folderId);
    RaiseUpdateIds();
  }
}

// A file that left the playlist only leaves this folder; it leaves the library
// (with Setting2) only when it is gone from disk and no other disk or playlist
// folder holds it, so ratings and play counts survive an edited playlist.
void CThreadExternalPlaylist::DropLeftOvers(CDB& db, const std::vector<std::unique_ptr<CDBItemFile>>& known) {
  for (const auto& file : known) {
    db.RemoveFileFromFolder(file->ID, m_nFolderID);
    if (m_settings.Setting2) DeleteIfGone(db, file->ID, file->Path, m_nFolderID);
    m_bNewFiles = m_bChanged = true;
  }
}
