/*
 * Enters disk folders into the library, with a separate record for each kind of media. Add checks
 * that a folder exists, lets KindsIn sample its content, joins the kind the caller gave and stores
 * one record per kind under the matching media root. The table kKinds serves both sides: it
 * classifies the files found and supplies the root and the extensions of the records. IsNewLibrary
 * tells a caller whether any disk folder is recorded yet.
 */
#include "server/FirstRunFolders.h"

#include <sys/stat.h>

#include <set>
#include <utility>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFolder.h"
#include "core/library/MediaExtensions.h"
#include "core/library/RescanSchedule.h"
#include "kit/LogManager.h"
#include "platform/DirectoryListing.h"

namespace {

constexpr int kDiskFolderType = 32;
constexpr int kDiskFolderSubtype = 4;
constexpr int kDvdIndex = 12;  // special-file kind of a DVD-Video index file

// Each kind with its given type, its media root's subtype and its extensions,
// in the order a file's extension is classified (pictures, videos, music).
struct SKind {
  int bit;
  int type;
  int rootSubtype;
  const char* extensions;
};
constexpr SKind kKinds[] = {
    {CFirstRunFolders::kPictures, 12, 2, ImageExtensions},
    {CFirstRunFolders::kVideo, 11, 1, VideoExtensions},
    {CFirstRunFolders::kMusic, 10, 3, AudioExtensions},
};

// stat follows links, so a link to a folder is accepted as a folder.
bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The kind bit of a file name; 0 for other files.
int KindOf(const std::string& name) {
  const std::string extension = vxm::ToLowerAscii(vxm::Extension(name));
  if (!extension.empty()) {
    // The separators on both sides force a whole match: "jp" becomes ";.jp;" and is not found in
    // ";.jpg;". The lists must therefore hold lower-case entries with a dot, each closed by a
    // semicolon.
    const std::string entry = ";." + extension + ";";
    for (const SKind& kind : kKinds) {
      if ((std::string(";") + kind.extensions).find(entry) != std::string::npos)
        return kind.bit;
    }
  }
  return CDBFuncs::GetSpecialFileType(name) == kDvdIndex ? CFirstRunFolders::kVideo : 0;
}

}  // namespace

// The 32 in the query is kDiskFolderType, and 100 is SQLite's code for a row. If the query fails
// the answer is false, so an unreadable library is not taken for a new one.
bool CFirstRunFolders::IsNewLibrary(CDB& db) {
  CDBStatement st(db.Handle(), "SELECT COUNT(*) FROM Folders WHERE Type=32");
  return st.Step() == 100 && st.ColumnInt64(0) == 0;
}

// "/srv/Films/" gives "Films Folder". For "/" there is no last part, so the path itself is used:
// "/ Folder".
std::string CFirstRunFolders::Title(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  return (slash == std::string::npos || slash + 1 >= trimmed.size() ? trimmed : trimmed.substr(slash + 1)) +
         " Folder";
}

// Walks the tree with a stack instead of recursion and stops as soon as all three kinds are found
// or the budget is spent. The result can therefore miss kinds in a large tree.
int CFirstRunFolders::KindsIn(const std::string& path, size_t budget) {
  int kinds = 0;
  std::vector<std::string> pending{path};
  std::set<std::pair<dev_t, ino_t>> seen;
  while (!pending.empty() && budget > 0 && kinds != kAllKinds) {
    const std::string folder = pending.back();
    pending.pop_back();
    dev_t device = 0;
    ino_t inode = 0;
    // Device and inode identify a folder whatever path led to it. Without this a link to a parent
    // folder would be walked again and again until the budget ran out.
    if (!vxm::FileIdentity(folder, device, inode) || !seen.insert({device, inode}).second)
      continue;
    std::vector<vxm::SDirEntry> entries;
    vxm::ListDirectory(folder, entries);
    for (const vxm::SDirEntry& entry : entries) {
      if (budget == 0)
        break;
      // Files and subfolders count alike: with a budget of 3 and five entries, the last two are
      // not looked at.
      --budget;
      if (entry.isFolder)
        pending.push_back(vxm::PathJoin(folder, entry.name));
      else if (entry.isFile)
        kinds |= KindOf(entry.name);
    }
  }
  return kinds;
}

int CFirstRunFolders::Add(CDB& db, const std::vector<SFolder>& folders) {
  int added = 0;
  for (const SFolder& entry : folders) {
    if (entry.path.empty() || !IsFolder(entry.path)) {
      LOG_VXMM(LOG_WARNING, "The path you have specified doesn't exist: %s", entry.path.c_str());
      continue;
    }
    // The kinds found and the given type are joined: type 11 on a folder with pictures gives a
    // video and a picture record. A type that is not in the table adds nothing.
    int kinds = KindsIn(entry.path);
    for (const SKind& kind : kKinds) {
      if (kind.type == entry.type)
        kinds |= kind.bit;
    }
    // Nothing found and no known type given, as with an empty folder: it is entered for all three
    // kinds, so files added later have a matching record.
    if (kinds == 0)
      kinds = kAllKinds;
    for (const SKind& kind : kKinds) {
      if ((kinds & kind.bit) == 0)
        continue;
      CDBItemFolder folder;
      folder.Type = kDiskFolderType;
      folder.Subtype = kDiskFolderSubtype;
      folder.Path = entry.path.back() == '/' ? entry.path : entry.path + "/";
      folder.Title = Title(entry.path);
      folder.ParentID = db.GetFolderIDBySubtype(kind.rootSubtype);
      folder.FileExtensions = kind.extensions;
      folder.UpdateType = CRescanSchedule::kLive;  // the server walks and then watches it
      // Only a positive result counts as stored. The total is one of records, so a single path can
      // add up to three.
      if (db.AddFolder(folder) > 0) {
        LOG_VXMM(LOG_INFO, "Added library folder %s", folder.Path.c_str());
        ++added;
      }
    }
  }
  return added;
}
