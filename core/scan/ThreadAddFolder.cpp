/*
 * Walks folders on disk from a thread and brings the library in line with them. Run pairs Walk
 * with FinishWalk: Walk loads the items the library knows and then goes through the disk, and
 * whatever remains in m_knownFolders and m_knownFiles is taken by FinishWalk as gone and deleted.
 * Items that must survive therefore have to leave these lists first, as Protect arranges. While
 * writes fail, Run repeats the pair after a pause; a count-only run stores the count and is not
 * repeated.
 */
#include "core/scan/ThreadAddFolder.h"

#include <algorithm>
#include <chrono>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "common/TimeUtils.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStoreCheck.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/library/MediaExtensions.h"
#include "core/scan/GeneratedFolders.h"
#include "core/scan/ThreadProcessFiles.h"
#include "core/scan/ThreadProcessFolders.h"
#include "kit/LogManager.h"

namespace {

constexpr int kProgressAction = 3;
constexpr int32_t kPlaylistFolder = 33;

// The separator test keeps "/media/tv2" from counting as under "/media/tv", while "/media/tv/a"
// does. A folder that ends in "/", such as the root, already carries its separator. `folder` must
// not be empty.
bool IsUnder(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            (folder.back() == '/' || path[folder.size()] == '/'));
}

}  // namespace

CThreadAddFolder::CThreadAddFolder(const std::string& paths, const std::string& extensions, int64_t folderId,
                                   bool server, bool countOnly, const SScanTargets& targets, bool updateMode,
                                   const CDBUpdateFolderSettings& settings, bool processSubfolders)
    : CScanWalker(server, folderId, targets, updateMode, settings),
      m_strExtensions(vxm::ToLowerAscii(extensions)),
      m_bCountOnly(countOnly),
      m_bProcessSubfolders(processSubfolders) {
  for (const std::string& path : vxm::Split(paths, '|'))
    if (!path.empty()) m_paths.push_back(CDBFuncs::GetUNCPath(path));
  // Registered here and removed in the destructor, so m_targets.files must be set and outlive this
  // object.
  m_targets.files->AddAddFolderThread(this);
}

CThreadAddFolder::~CThreadAddFolder() {
  // Has to happen in this destructor and first: Run uses members of this class, which no longer
  // exist once a base destructor runs.
  EndOfThread();
  m_targets.files->RemoveAddFolderThread(this);
}

// A walk that could not write what it found (a full disk) ends as usual, so
// that what it stored is processed, and is walked again after a pause that
// doubles from kRetryFirstMs up to kRetryMaxMs until everything is written.
void CThreadAddFolder::Run() {
  for (int pauseMs = kRetryFirstMs;; pauseMs = std::min(2 * pauseMs, kRetryMaxMs)) {
    Walk();
    FinishWalk();
    if (!m_bUnwritten || m_bCountOnly) break;
    LOG_VXMM(m_bRetrying ? LOG_FINER : LOG_WARNING, "Library not written (disk full?); folder %lld walked again in %d s",
             static_cast<long long>(m_nFolderID), pauseMs / 1000);
    if (!PauseUnlessStopping(std::chrono::milliseconds(pauseMs))) break;
    // Walk takes this flag down as it starts a pass, so without raising it again the next call
    // would do nothing.
    m_bRepeat = true;
    m_bRetrying = true;
  }
  if (!m_bCountOnly) EndWork();
  SetQuit();
}

void CThreadAddFolder::Walk() {
  if (m_bUpdateMode)
    for (const std::string& path : m_paths) m_targets.files->AddFolder(m_nFolderID, path, kProgressAction);
  // Cleared before the pass rather than after it, so a request that arrives while the pass runs
  // brings another one.
  while (m_bRepeat.exchange(false)) {
    // Reset for each pass, so only the last pass decides whether Run walks again.
    m_bUnwritten = false;
    // Whatever this pass could not store (a link, a folder's time) walks it again.
    const CDBQuietFailures quiet(m_bRetrying);
    m_pass.emplace();
    m_knownFolders.clear();
    m_knownFiles.clear();
    m_visited.clear();
    for (const std::string& path : m_paths) LoadKnownItems(path, m_nFolderID);
    // Emptied again so that nothing recorded while loading carries over into the walk of the disk.
    m_visited.clear();
    for (const std::string& path : m_paths) {
      LOG_VXMM(LOG_INFO, "Before add (m: %d, c: %d): %s", m_bUpdateMode, m_bCountOnly, path.c_str());
      SWalkFolder top{nullptr, m_nFolderID, path, {}};
      AddFolder(path, top, true);
      LOG_VXMM(LOG_INFO, "After add (m: %d, c: %d): %s", m_bUpdateMode, m_bCountOnly, path.c_str());
      if (!m_bCountOnly) continue;
      LOG_VXMM(LOG_INFO, "Counted %d items (m: %d, c: %d): %s", m_nCount, m_bUpdateMode, m_bCountOnly, path.c_str());
      if (CDBHelper* helper = CDBHelper::GetDB(m_bServer); helper && helper->IsOpen())
        helper->SetFolderFileCount(m_nFolderID, m_nCount);
    }
    CDB* db = CDB::GetDB(m_bServer);
    // Without an open database the closing steps are skipped, but a repeat asked for meanwhile is
    // still honoured by the loop condition.
    if (!db || !db->IsOpen()) continue;
    if (m_bUpdateMode && m_bNewFiles && !IsStopping()) vxm::RemoveEmptyGeneratedFolders(*db, m_targets.folders);
    if (!m_bCountOnly) db->SetFolderUpdateLast(m_nFolderID, vxm::OleNow());
    if (!m_pass->Stored()) m_bUnwritten = true;
  }
}

void CThreadAddFolder::FinishWalk() {
  CDB* db = CDB::GetDB(m_bServer);
  CDBHelper* helper = CDBHelper::GetDB(m_bServer);
  const bool open = db && db->IsOpen() && helper && helper->IsOpen();
  // Deletes only after an update that was not stopped: a stopped walk may not have reached every
  // item, and those would look gone.
  if (m_bUpdateMode && !IsStopping() && open) {
    for (const auto& folder : m_knownFolders) {
      // Without this setting, items missing from disk stay in the library.
      if (!m_settings.Setting2) continue;
      if (m_targets.files->MountFolders().WasMountPoint(folder->Path)) {
        LOG_VXMM(LOG_WARNING, "Mount point gone (unmounted?), nothing below it is deleted: %s", folder->Path.c_str());
        continue;
      }
      DeleteFolder(*db, *folder);
      m_bNewFiles = m_bChanged = true;
      if (m_targets.folders)
        m_targets.folders->AddFolder(folder->ID, folder->Title, folder->ParentID, CThreadProcessFolders::kRemoved);
      helper->AddUpdateID(folder->ParentID);
    }
    for (const auto& file : m_knownFiles) {
      if (!m_settings.Setting2) continue;
      db->DeleteFileFromDB(file->ID);
      m_bNewFiles = m_bChanged = true;
    }
    if (m_bChanged) RaiseUpdateIds();
  }
  // Emptied even when nothing was deleted, so leftovers of this walk cannot reach a later one.
  m_knownFolders.clear();
  m_knownFiles.clear();
  // A progress row that stayed would hold the file queue, the watcher and the dynamic folders back.
  if (!m_bCountOnly) m_targets.files->EndFolder(m_nFolderID);
}

// A disk folder goes with its files and its subfolders (a folder that went is
// not listed, so what is below it is not among the known items). A playlist
// file that went leaves its songs to the folders that hold them: only files
// gone from disk go too.
void CThreadAddFolder::DeleteFolder(CDB& db, const CDBItemFolder& folder) {
  if (folder.Type != kPlaylistFolder) {
    CDB::FolderList children;
    // The children are looked up by this folder's ID, so they are listed and removed before the
    // folder itself.
    db.GetItemsFolders(folder.ID, children, 0, 0, nullptr, false);
    for (const auto& child : children)
      if (child) DeleteFolder(db, *child);
    db.DeleteFolder(folder.ID, true, true);
    return;
  }
  CDB::FileList files;
  // Read before the folder is deleted, since the songs are found through its ID; each is then
  // checked on its own.
  db.GetItemsFiles(folder.ID, files, 0, 0, nullptr, false);
  db.DeleteFolder(folder.ID, false, false);
  for (const auto& file : files) DeleteIfGone(db, file->ID, file->Path, folder.ID);
}

// Takes everything at or below `path` off the known lists, so FinishWalk does not delete it.
void CThreadAddFolder::Protect(const std::string& path) {
  auto under = [&path](const auto& item) { return IsUnder(item->Path, path); };
  std::erase_if(m_knownFolders, under);
  std::erase_if(m_knownFiles, under);
}

bool CThreadAddFolder::IsMediaFile(const std::string& name) const {
  const std::string extension = vxm::Extension(name);
  // An empty extension is turned away first, because a lone "." would be found in any list of
  // extensions.
  return !extension.empty() && m_strExtensions.find("." + vxm::ToLowerAscii(extension)) != std::string::npos;
}

// `namesLower` must hold lower-case file names with their extensions, as the lookups below compare
// against it directly.
bool CThreadAddFolder::IsArtworkFile(const std::string& name, const std::set<std::string>& namesLower) const {
  if ((m_settings.Setting9 & FOLDER_NO_ALBUM_ART_FILES) == 0) return false;
  const std::string extension = vxm::ToLowerAscii(vxm::Extension(name));
  if (extension != "jpg" && extension != "png") return false;
  const std::string lower = vxm::ToLowerAscii(name);
  if (lower.compare(0, 8, "albumart") == 0) return true;
  for (const char* fixed : {"folder.jpg", "folder.png", "front.jpg", "cover.jpg", "cover.png"})
    if (lower == fixed) return true;
  const std::string title = vxm::ToLowerAscii(vxm::FileTitle(name));
  // A picture named after a video is its artwork: "Film.jpg" gives "film", and "film.mkv" among
  // the names makes it match. Entries of VideoExtensions need their dot and lower case for this.
  for (const std::string& video : vxm::Split(VideoExtensions, ';'))
    if (!video.empty() && namesLower.count(title + video)) return true;
  return false;
}
