#include "core/scan/FolderOutage.h"

#include <sys/stat.h>

#include "common/PathUtils.h"
#include "common/TimeUtils.h"
#include "core/db/DB.h"
#include "core/db/DBStatement.h"
#include "platform/MountPoints.h"

namespace vxm {

namespace {

// DateAdded (a FILETIME) of the oldest library file below `folder`; 0 when none.
int64_t OldestAddedBelow(CDB& db, const std::string& folder) {
  const std::string below = WithTrailingSeparator(folder);
  std::string after = below;
  after.back() = '/' + 1;  // the paths below sort between the two
  CDBStatement st(db.Handle(), "SELECT MIN(DateAdded) FROM Files WHERE Path>=?1 AND Path<?2");
  st.BindText(1, below);
  st.BindText(2, after);
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : 0;
}

// True when `folder` last changed before `added` (a FILETIME).
bool UnchangedSince(const std::string& folder, int64_t added) {
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 &&
         UnixToFileTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec / 1000) < added;
}

}  // namespace

bool LostWithFileSystem(CDB& db, const std::string& folder) {
  const int64_t oldest = OldestAddedBelow(db, folder);
  if (oldest <= 0) return false;  // nothing to lose
  return IsMountPoint(folder) || UnchangedSince(folder, oldest);
}

bool UnchangedSinceAdded(CDB& db, const std::string& folder) {
  const int64_t oldest = OldestAddedBelow(db, folder);
  return oldest > 0 && UnchangedSince(folder, oldest);
}

void CMountFolders::Seen(const std::string& path, bool mountPoint) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (mountPoint)
    m_paths.insert(path);
  else
    m_paths.erase(path);
}

bool CMountFolders::WasMountPoint(const std::string& path) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_paths.count(path) > 0;
}

}  // namespace vxm
