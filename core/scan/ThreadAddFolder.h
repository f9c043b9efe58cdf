#pragma once
// The detached thread that walks one disk folder of the library (a folder of
// Type 32) and brings the library in line with it: subfolders that hold media
// files or playlists at some depth become library folders, playlist files
// playlist folders (with their first import), new media files are added, known
// ones refreshed, and in an update what is gone is deleted. In count mode it only counts the media files for the progress
// row. Symbolic links are followed, with a (device, inode) set against loops;
// "lost+found" is skipped. A folder that cannot be listed, an entry that
// cannot be read (anything but "not there": a dead or stale network mount, a
// failing disk, a loop of links, no permission), a root that lists empty while
// the library holds items under it, any folder below that lost its items with
// a file system (an unmounted disk, also over a mount point holding files of
// its own), and a mount folder gone with its disk (FolderOutage.h) lose
// nothing. A folder that went goes with everything below it. A walk that
// could not write an item it found is walked again after a pause. It
// registers with the file queue when made and deletes itself when its run ends.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBStoreCheck.h"
#include "core/scan/ScanWalker.h"
#include "platform/DirectoryListing.h"

class CDBHelper;
class CDBItemFolder;
class CProbeAhead;

class CThreadAddFolder : public CScanWalker {
public:
  // `paths`: the folder's disk paths joined by "|"; `extensions`: its
  // FileExtensions list (".mp3;.flac;").
  CThreadAddFolder(const std::string& paths, const std::string& extensions, int64_t folderId, bool server,
                   bool countOnly, const SScanTargets& targets, bool updateMode,
                   const CDBUpdateFolderSettings& settings, bool processSubfolders);
  ~CThreadAddFolder() override;

  // The ID of the first record whose Path equals `path`, 0 when none; with
  // `takeOut` that record is removed and freed.
  template <class List>
  static int64_t FindItemByPath(const std::string& path, List& list, bool takeOut);
  // With Setting9 bit 4: a picture that is a folder's or a video's artwork.
  // `namesLower`: the lower-cased names of the file's folder.
  bool IsArtworkFile(const std::string& name, const std::set<std::string>& namesLower) const;
  bool IsMediaFile(const std::string& name) const;
  int Count() const { return m_nCount; }
  // Reads the entries of the listed folders through `stat` (tests of failing mounts).
  void SetEntryStat(vxm::EntryStat stat) { m_entryStat = std::move(stat); }

protected:
  void Run() override;

private:
  using Identity = std::pair<dev_t, ino_t>;

  // A library folder of the walk: a known one (`id` above 0), or a new
  // subfolder whose row is written only when a media file or playlist turns up
  // at or below it, so that no root shows a folder without files of its kind.
  struct SWalkFolder {
    SWalkFolder* parent = nullptr;  // the folder listed above a new one
    int64_t id = 0;
    std::string path, name;
    int64_t parentId = 0;  // of a known subfolder
    bool filled = false;   // this walk added a file or a folder to it
  };

  void LoadKnownItems(const std::string& path, int64_t folderId);
  // Tells the program's mount-point record which subfolders of `path` (on `device`) are mount points.
  void NoteMountPoints(const std::string& path, dev_t device, const std::vector<vxm::SDirEntry>& entries);
  // The paths of the known folders and files directly in `path` that its listing `entries` lacks.
  std::vector<std::string> MissingKnownItems(const std::string& path, const std::vector<vxm::SDirEntry>& entries) const;
  void AddFolder(const std::string& path, SWalkFolder& folder, bool root);
  // The folder's ID, writing its row (and those of new folders above it)
  // first; 0 when a row could not be written.
  int64_t Written(CDB& db, SWalkFolder& folder);
  // A reader of the folder's new media files when it has two or more, else null.
  std::unique_ptr<CProbeAhead> ProbeNewFiles(CDB& db, const std::string& path,
                                             const std::vector<vxm::SDirEntry>& entries,
                                             const std::set<std::string>& namesLower);
  // The folder's entries in order; false when the walk was asked to stop.
  bool AddEntries(CDB& db, CDBHelper& helper, const std::string& path, SWalkFolder& folder,
                  const std::vector<vxm::SDirEntry>& entries, const std::set<std::string>& namesLower);
  void AddSubfolder(const std::string& path, const std::string& name, SWalkFolder& parent);
  void AddPlaylist(CDB& db, const std::string& path, const std::string& name, int kind, SWalkFolder& parent);
  // One walk with its repeats; FinishWalk then deletes what went and ends its progress row.
  void Walk();
  void FinishWalk();
  static constexpr int kRetryFirstMs = 5000;
  static constexpr int kRetryMaxMs = 300000;
  void DeleteFolder(CDB& db, const CDBItemFolder& folder);
  // Whether the walk's failed writes are told at a low level now.
  bool QuietFailures() const;
  // Keeps every known item at or below `path` from deletion.
  void Protect(const std::string& path);
  bool HasKnownItems() const { return !m_knownFolders.empty() || !m_knownFiles.empty(); }

  std::vector<std::string> m_paths;
  const std::string m_strExtensions;  // lower case
  const bool m_bCountOnly;
  const bool m_bProcessSubfolders;
  int m_nCount = 0;
  CDB::FolderList m_knownFolders;
  CDB::FileList m_knownFiles;
  std::set<Identity> m_visited;  // folders listed in this pass
  vxm::EntryStat m_entryStat;    // empty: the file system's own
  bool m_bRetrying = false;      // walked again for what it could not write: failures were logged
  std::optional<CDBStoreCheck> m_pass;  // the writes of the current pass
};

template <class List>
int64_t CThreadAddFolder::FindItemByPath(const std::string& path, List& list, bool takeOut) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)->Path != path) continue;
    const int64_t id = (*it)->ID;
    if (takeOut) list.erase(it);
    return id;
  }
  return 0;
}
