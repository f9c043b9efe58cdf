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

}  // namespace

bool LostWithFileSystem(CDB& db, const std::string& folder) {
  const int64_t oldest = OldestAddedBelow(db, folder);
  if (oldest <= 0) return false;  // nothing to lose
  if (IsMountPoint(folder)) return true;
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 &&
         UnixToFileTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec / 1000) < oldest;
}

}  // namespace vxm
