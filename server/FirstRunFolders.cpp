#include "server/FirstRunFolders.h"

#include <sys/stat.h>

#include "core/db/DB.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFolder.h"
#include "core/library/MediaExtensions.h"
#include "core/library/RescanSchedule.h"
#include "kit/LogManager.h"

namespace {

constexpr int kDiskFolderType = 32;
constexpr int kDiskFolderSubtype = 4;

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The media root of a kind: root subtypes 1 video, 2 pictures, 3 music.
int64_t RootOf(CDB& db, int type) {
  static constexpr int kRootSubtype[][2] = {{11, 1}, {12, 2}, {10, 3}};
  for (const auto& [kind, subtype] : kRootSubtype) {
    if (kind == type)
      return db.GetFolderIDBySubtype(subtype);
  }
  return db.GetFolderIDBySubtype(1);  // any kind: beside the videos
}

}  // namespace

bool CFirstRunFolders::IsNewLibrary(CDB& db) {
  CDBStatement st(db.Handle(), "SELECT COUNT(*) FROM Folders WHERE Type=32");
  return st.Step() == 100 && st.ColumnInt64(0) == 0;
}

std::string CFirstRunFolders::Title(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  return (slash == std::string::npos || slash + 1 >= trimmed.size() ? trimmed : trimmed.substr(slash + 1)) +
         " Folder";
}

int CFirstRunFolders::Add(CDB& db, const std::vector<SFolder>& folders) {
  int added = 0;
  for (const SFolder& entry : folders) {
    if (entry.path.empty() || !IsFolder(entry.path)) {
      LOG_VXMM(LOG_WARNING, "The path you have specified doesn't exist: %s", entry.path.c_str());
      continue;
    }
    CDBItemFolder folder;
    folder.Type = kDiskFolderType;
    folder.Subtype = kDiskFolderSubtype;
    folder.Path = entry.path.back() == '/' ? entry.path : entry.path + "/";
    folder.Title = Title(entry.path);
    folder.ParentID = RootOf(db, entry.type);
    folder.FileExtensions = std::string(VideoExtensions) + ImageExtensions + AudioExtensions;
    folder.UpdateType = CRescanSchedule::kLive;  // the server walks and then watches it
    if (db.AddFolder(folder) > 0) {
      LOG_VXMM(LOG_INFO, "Added library folder %s", folder.Path.c_str());
      ++added;
    }
  }
  return added;
}
