// Listing the folders of a walk: the known items before it, then every entry.
#include <algorithm>
#include <cstring>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStoreCheck.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/scan/FolderOutage.h"
#include "core/scan/ProbeAhead.h"
#include "core/scan/ThreadAddFolder.h"
#include "core/scan/ThreadExternalPlaylist.h"
#include "core/scan/ThreadProcessFiles.h"
#include "core/scan/ThreadProcessFolders.h"
#include "kit/LogManager.h"
#include "platform/DirectoryListing.h"

namespace {

constexpr int32_t kDiskFolder = 32;
constexpr int32_t kWalkedSubtype = 5;
constexpr int32_t kPlaylistFolder = 33;
constexpr int32_t kPlaylistSort = 200;
constexpr int kSpecialKind = 12;

bool IsSkippedFolder(const std::string& name) { return name == "lost+found"; }

}  // namespace

// Gathers the library rows of this folder, then goes down each disk subfolder whose path matches a
// known folder. The rows are read before the subfolder test, so a walk without subfolders still
// knows the folder's direct items.
void CThreadAddFolder::LoadKnownItems(const std::string& path, int64_t folderId) {
  if (IsStopping()) return;
  CDB* db = CDB::GetDB(m_bServer);
  if (!db || !db->IsOpen()) return;
  db->GetItemsFolders(folderId, m_knownFolders, 0, 0, nullptr, false);
  db->GetItemsFiles(folderId, m_knownFiles, 0, 0, nullptr, false);
  dev_t device = 0;
  ino_t inode = 0;
  // The insert fails for a folder reached a second time, which ends a loop of links. AddFolder
  // tests the same set, so it must be emptied between loading and walking, or the walk would turn
  // back at its root.
  if (!m_bProcessSubfolders || !vxm::FileIdentity(path, device, inode) || !m_visited.insert({device, inode}).second)
    return;
  std::vector<vxm::SDirEntry> entries;
  vxm::ListDirectory(path, entries, m_entryStat);
  for (const vxm::SDirEntry& entry : entries) {
    if (!entry.isFolder || IsSkippedFolder(entry.name)) continue;
    const std::string child = vxm::PathJoin(path, entry.name);
    // The record stays in the list here: the walk takes it out when it meets the folder, and what
    // is left over counts as gone. The ID is copied before the recursion, which may change the
    // list being searched.
    if (const int64_t id = FindItemByPath(child, m_knownFolders, false); id > 0) LoadKnownItems(child, id);
  }
}

// Subfolders on another device than their folder are mount points.
void CThreadAddFolder::NoteMountPoints(const std::string& path, dev_t device,
                                       const std::vector<vxm::SDirEntry>& entries) {
  if (m_bCountOnly) return;
  // Ordinary subfolders are reported too, with false, not just the mount points.
  for (const vxm::SDirEntry& entry : entries)
    if (entry.isFolder) m_targets.files->MountFolders().Seen(vxm::PathJoin(path, entry.name), entry.device != device);
}

// Looks at direct children only. With "x.mp3" listed in /m/a, a known /m/a/x.mp3 is present,
// /m/a/y.mp3 is missing, and /m/a/b/z.mp3 is passed over because its folder is /m/a/b/.
std::vector<std::string> CThreadAddFolder::MissingKnownItems(const std::string& path,
                                                             const std::vector<vxm::SDirEntry>& entries) const {
  const std::string folder = vxm::WithTrailingSeparator(path);
  std::set<std::string> names;
  for (const vxm::SDirEntry& entry : entries) names.insert(entry.name);
  std::vector<std::string> missing;
  const auto note = [&](const auto& item) {
    if (vxm::FolderOf(item->Path) == folder && !names.count(vxm::FileName(item->Path))) missing.push_back(item->Path);
  };
  std::for_each(m_knownFolders.begin(), m_knownFolders.end(), note);
  std::for_each(m_knownFiles.begin(), m_knownFiles.end(), note);
  return missing;
}

// Handles one folder from listing to progress and recurses through AddEntries and AddSubfolder.
// Protection comes before the entries, and the check for missing items after them, when the items
// found have left the known lists.
void CThreadAddFolder::AddFolder(const std::string& path, SWalkFolder& folder, bool root) {
  if (IsStopping()) return;
  CDB* db = CDB::GetDB(m_bServer);
  CDBHelper* helper = CDBHelper::GetDB(m_bServer);
  if (!db || !db->IsOpen() || !helper || !helper->IsOpen()) return;
  dev_t device = 0;
  ino_t inode = 0;
  const bool identified = vxm::FileIdentity(path, device, inode);
  // A folder whose identity cannot be read is still listed, so that a failing mount reaches the
  // protection below instead of being passed over.
  if (identified && !m_visited.insert({device, inode}).second) return;
  std::vector<vxm::SDirEntry> entries;
  const bool listed = vxm::ListDirectory(path, entries, m_entryStat);
  if (identified) NoteMountPoints(path, device, entries);
  // Neither case returns: entries the listing did give are still handled. An empty root is suspect
  // as soon as the library knows items for this walk, while an empty folder further down may
  // simply have been cleared, so it needs the sign of a lost file system.
  if (m_bUpdateMode && !listed) {
    LOG_VXMM(LOG_WARNING, "Folder cannot be listed, nothing below it is deleted: %s", path.c_str());
    Protect(path);
  } else if (m_bUpdateMode && entries.empty() && (root ? HasKnownItems() : vxm::LostWithFileSystem(*db, path))) {
    LOG_VXMM(LOG_WARNING, "Folder is empty (not mounted?), nothing below it is deleted: %s", path.c_str());
    Protect(path);
  }
  std::set<std::string> namesLower;
  for (const vxm::SDirEntry& entry : entries) namesLower.insert(vxm::ToLowerAscii(entry.name));
  const std::unique_ptr<CProbeAhead> probe = ProbeNewFiles(*db, path, entries, namesLower);
  // Recursion sets this pointer again for subfolders, so the outer value is kept and put back. The
  // probe dies with this call and must not stay reachable through the member. Pending files are
  // added before the switch back, while this folder's probe is still in place.
  CProbeAhead* const outer = m_probeAhead;
  if (probe) m_probeAhead = probe.get();
  const bool walked = AddEntries(*db, *helper, path, folder, entries, namesLower);
  AddPendingFiles(*db);
  m_probeAhead = outer;
  // Its counts changed: a list that shows it follows. (The walk's own folder
  // goes by its path: reports are told apart by title and parent.)
  if (folder.filled && folder.id > 0 && m_targets.folders)
    m_targets.folders->AddFolder(folder.id, folder.name.empty() ? folder.path : folder.name,
                                 folder.parent ? folder.parent->id : folder.parentId, CThreadProcessFolders::kChanged);
  // Placed after the restore above, so a stopped walk also leaves the probe pointer as it found
  // it.
  if (!walked) return;
  // Items gone from a listing that has not changed since they were added went
  // with a file system mounted here (the mount point holds files of its own).
  if (m_bUpdateMode && !entries.empty()) {
    const std::vector<std::string> missing = MissingKnownItems(path, entries);
    // If the folder did change, the missing items stay unprotected and remain candidates for
    // deletion.
    if (!missing.empty() && vxm::UnchangedSinceAdded(*db, path)) {
      LOG_VXMM(LOG_WARNING, "Folder unchanged since its items were added (not mounted?), %d missing items kept: %s",
               static_cast<int>(missing.size()), path.c_str());
      for (const std::string& item : missing) Protect(item);
    }
  }
  // Asked again here because a write among the entries may have failed since.
  const CDBQuietFailures quiet(QuietFailures());
  if (!m_bCountOnly) StoreProgress(*helper, m_nCount, true);
  // The changed flag belongs to the walk, not to this folder, so a change made in a subfolder also
  // marks the parents, which finish later. A new folder that never got a row has ID 0 and is left
  // out.
  if (m_bUpdateMode && m_bChanged && folder.id > 0) helper->AddUpdateID(folder.id);
}

// Failures already told: a write of this pass failed before, or the queue's storage outage is known.
bool CThreadAddFolder::QuietFailures() const {
  return m_bRetrying || (m_pass && !m_pass->Stored()) || m_targets.files->Outage().InOutage();
}

// Writes from the top down, since each row needs its parent's ID. For x.mp3 in /m/new/cd1, with
// only /m known, the call for cd1 first writes "new" below /m, then cd1 below "new". A folder with
// an ID, or without a parent, is answered at once.
int64_t CThreadAddFolder::Written(CDB& db, SWalkFolder& folder) {
  if (folder.id > 0 || !folder.parent) return folder.id;
  const int64_t parentId = Written(db, *folder.parent);
  if (parentId <= 0) return 0;
  CDBItemFolder row;
  row.Type = kDiskFolder;
  row.Subtype = kWalkedSubtype;
  row.Title = folder.name;
  row.SortTitle = folder.name;
  row.ParentID = parentId;
  row.Path = folder.path;
  row.FileExtensions = m_strExtensions;
  row.FolderOrder = 0;
  folder.id = db.AddFolder(row);
  if (folder.id <= 0) {
    // Zero lets the next file in this folder try the write again, and the flag has the whole walk
    // repeated.
    folder.id = 0;
    m_bUnwritten = true;
    return 0;
  }
  m_bChanged = true;
  // Makes AddFolder report the parent as changed once its own entries are done.
  folder.parent->filled = true;
  if (m_targets.folders) m_targets.folders->AddFolder(folder.id, folder.name, parentId, CThreadProcessFolders::kCreated);
  return folder.id;
}

// New media files of a folder, two or more, are read ahead of their inserts.
std::unique_ptr<CProbeAhead> CThreadAddFolder::ProbeNewFiles(CDB& db, const std::string& path,
                                                              const std::vector<vxm::SDirEntry>& entries,
                                                              const std::set<std::string>& namesLower) {
  // Setting1 is also what lets an update take in new subfolders and playlists.
  if (m_bCountOnly || (m_bUpdateMode && !m_settings.Setting1) || !m_targets.criteria) return nullptr;
  std::vector<std::string> paths;
  for (const vxm::SDirEntry& entry : entries) {
    if (!entry.isFile || IsArtworkFile(entry.name, namesLower)) continue;
    // Must pick the same files as AddEntries, and the path below must have the form given to
    // HandleMediaFile, or the wrong files are read ahead.
    if (!IsMediaFile(entry.name) && CDBFuncs::GetSpecialFileType(entry.name) != kSpecialKind) continue;
    const std::string media = CDBFuncs::GetUNCPath(vxm::PathJoin(path, entry.name));
    if (db.GetFileID(media) < 1) paths.push_back(media);
  }
  if (paths.size() < 2) return nullptr;
  auto probe = std::make_unique<CProbeAhead>(m_bServer, m_settings);
  probe->Add(paths);
  return probe;
}

bool CThreadAddFolder::AddEntries(CDB& db, CDBHelper& helper, const std::string& path, SWalkFolder& folder,
                                  const std::vector<vxm::SDirEntry>& entries,
                                  const std::set<std::string>& namesLower) {
  for (const vxm::SDirEntry& entry : entries) {
    if (IsStopping()) return false;
    // After the pass's first failed write the others are told at a low level.
    const CDBQuietFailures quiet(QuietFailures());
    const std::string full = vxm::PathJoin(path, entry.name);
    if (entry.unreadable) {
      // Present but unreadable (a dead mount, a failing disk, a loop): as an unmounted disk.
      LOG_VXMM(LOG_WARNING, "Entry cannot be read (%s), nothing below it is deleted: %s", std::strerror(entry.error),
               full.c_str());
      Protect(full);
      continue;
    }
    if (entry.isFolder) {
      // A link /m/a/up pointing to /m has the device and inode of /m, which AddFolder noted on
      // entering it, so the link is not followed.
      if (m_bProcessSubfolders && !IsSkippedFolder(entry.name) && !m_visited.count({entry.device, entry.inode})) {
        // This folder's files go in before the recursion puts another probe in place.
        AddPendingFiles(db);
        AddSubfolder(full, entry.name, folder);
      }
      continue;
    }
    if (!entry.isFile || IsArtworkFile(entry.name, namesLower)) continue;
    const bool media = IsMediaFile(entry.name) || CDBFuncs::GetSpecialFileType(entry.name) == kSpecialKind;
    const int playlist = media ? 0 : CDBFuncs::GetPlaylistFileType(entry.name);
    if (media) {
      // Counted before any write, so a file whose folder row fails is included and count mode
      // gives the same total.
      ++m_nCount;
      if (m_bCountOnly) continue;
      // This call gives a new folder its row, at its first media file. On 0 the file is skipped
      // until the walk is repeated.
      const int64_t parentId = Written(db, folder);
      if (parentId > 0 && HandleMediaFile(db, CDBFuncs::GetUNCPath(full), parentId, true)) folder.filled = true;
      StoreProgress(helper, m_nCount, false);
    } else if (playlist != 0) {
      if (!m_bCountOnly) {
        AddPendingFiles(db);
        AddPlaylist(db, full, entry.name, playlist, folder);
      }
    } else {
      continue;
    }
    // Only media files and playlists get here. A known picture now skipped as artwork stays in the
    // list and so counts as gone.
    if (m_bUpdateMode) FindItemByPath(full, m_knownFiles, true);
  }
  return true;
}

// Count mode writes no rows, so the parent's record is simply passed on. A known folder leaves the
// known list, which keeps it from deletion, and gets no parent pointer as its row exists.
void CThreadAddFolder::AddSubfolder(const std::string& path, const std::string& name, SWalkFolder& parent) {
  if (m_bCountOnly) {
    AddFolder(path, parent, false);
    return;
  }
  if (m_bUpdateMode) {
    if (const int64_t known = FindItemByPath(path, m_knownFolders, true); known > 0) {
      SWalkFolder folder{nullptr, known, path, name, parent.id};
      AddFolder(path, folder, false);
      return;
    }
    if (!m_settings.Setting1) return;
  }
  // The pointer stays valid because the parent's record lives in a call further up the stack. The
  // row waits for Written.
  SWalkFolder folder{&parent, 0, path, name};
  AddFolder(path, folder, false);
}

void CThreadAddFolder::AddPlaylist(CDB& db, const std::string& path, const std::string& name, int kind,
                                   SWalkFolder& parent) {
  if (m_bUpdateMode) {
    // The search comes first, so a known playlist is taken off the list whatever Setting1 says.
    if (FindItemByPath(path, m_knownFolders, true) > 0 || !m_settings.Setting1) return;
  }
  const int64_t parentId = Written(db, parent);
  if (parentId <= 0) return;
  CDBItemFolder folder;
  folder.Type = kPlaylistFolder;
  folder.Subtype = kind;
  folder.Title = name;
  folder.SortTitle = name;
  folder.ParentID = parentId;
  folder.Path = CDBFuncs::GetUNCPath(path);
  folder.SortAttribute = kPlaylistSort;
  const int64_t id = db.AddFolder(folder);
  if (id <= 0) {
    m_bUnwritten = true;
    return;
  }
  m_bChanged = true;
  parent.filled = true;
  NoteStoredChange();
  if (m_targets.folders) m_targets.folders->AddFolder(id, name, parentId, CThreadProcessFolders::kCreated);
  // Code page 65001 is UTF-8. Once started, the thread deletes itself and must not be touched
  // here; only a failed start leaves it to be deleted, which also takes it off the file queue.
  auto* import = new CThreadExternalPlaylist(folder.Path, id, m_bServer, m_targets, false, m_settings, 65001);
  if (import->Start() != 0) {
    LOG_VXMM(LOG_SEVERE, "Failed to start playlist thread: %s", folder.Path.c_str());
    delete import;
  }
}
