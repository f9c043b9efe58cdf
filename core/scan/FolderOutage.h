#pragma once
// Whether library items a walk no longer finds went with a file system (an
// unmounted disk, a dropped share) rather than because somebody removed them.
#include <mutex>
#include <set>
#include <string>

class CDB;

namespace vxm {

// A folder that now lists empty lost the items the library holds below it
// with a file system: a file system is (still) mounted on it, or its listing
// has not changed since the oldest of those items was added (see below).
bool LostWithFileSystem(CDB& db, const std::string& folder);
// The listing of `folder` has not changed since the oldest library file below
// it was added, so the items missing from it were read from a file system
// mounted there then and gone now (an unmounted disk, also over a mount point
// that holds files of its own). A folder emptied by hand changed when it was
// emptied.
bool UnchangedSinceAdded(CDB& db, const std::string& folder);

// The library folders the walks of one program found to be mount points
// (on another device than their parent). Such a folder that is gone later
// went with its file system: automounters remove the folder at unmount.
// Any thread.
class CMountFolders {
public:
  // The walk listed `path`: a mount point or not.
  void Seen(const std::string& path, bool mountPoint);
  bool WasMountPoint(const std::string& path) const;

private:
  mutable std::mutex m_lock;  // guards m_paths
  std::set<std::string> m_paths;
};

}  // namespace vxm
