/*
 * Finds and deletes the system's own files by name, folder by folder. Configured reads the folders
 * and closes the configuration database; DeleteFiles then goes through transcoding, logs,
 * databases and data, each only if IsUsableFolder accepts it. Small name tests decide what belongs
 * to the system, and DeleteOwn applies them to one folder without descending. A file that cannot
 * be deleted sets the result to 1 but does not stop the rest. The data folder comes last, because
 * rmdir removes only an empty folder and it may contain the others.
 */
#include "server/DataFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string_view>

#include "common/PathUtils.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/library/TranscodedOutputs.h"
#include "kit/LogManager.h"

namespace {

constexpr std::string_view kLogPrefixes[] = {"VexmiraMediaServerLog_", "VexmiraMediaServerTranscoder_",
                                             "VexmiraMediaLog_", "VexmiraMediaTranscoder_"};
constexpr std::string_view kDataFiles[] = {"VexmiraMediaConfig.vxm",  "VexmiraDevices.vxmx",
                                           "Vexmira-48x48.vxmi",      "Vexmira-120x120.vxmi",
                                           "VexmiraFirewall.rules"};
// The empty suffix stands for the database file itself; the other two are the files SQLite keeps
// beside it in write-ahead mode.
constexpr std::string_view kSideSuffixes[] = {"", "-wal", "-shm"};

struct CDirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Both the ending and a known prefix are needed: "VexmiraMediaLog_1.txt" passes, "notes.txt" does
// not. The length is tested first because size() - 4 would wrap around for a shorter name.
bool IsLogFile(std::string_view name) {
  if (name.size() < 4 || name.substr(name.size() - 4) != ".txt") return false;
  for (std::string_view prefix : kLogPrefixes)
    if (name.substr(0, prefix.size()) == prefix) return true;
  return false;
}

// `name` is `base` with one of the database side suffixes.
bool IsDatabaseFile(std::string_view name, std::string_view base) {
  // The lengths must add up exactly. With the base "a.db", "a.db-wal" fits with 4 + 4 characters,
  // while "a.db.bak" is as long but has another tail and is kept.
  for (std::string_view suffix : kSideSuffixes)
    if (name.size() == base.size() + suffix.size() && name.substr(0, base.size()) == base &&
        name.substr(base.size()) == suffix)
      return true;
  return false;
}

bool IsDataFile(std::string_view name) {
  if (IsDatabaseFile(name, CDBConfig::kFileName)) return true;
  for (std::string_view own : kDataFiles)
    if (name == own) return true;
  return false;
}

// Removes the real (not linked) empty subfolders of `folder`, then `folder` when empty.
void RemoveEmptyFolders(const std::string& folder) {
  // Looks one level deep. No test for emptiness is needed: removing a folder that still holds
  // something fails and leaves it in place. AT_SYMLINK_NOFOLLOW makes a link to a folder show up
  // as a link, so it is passed over.
  std::unique_ptr<DIR, CDirCloser> dir(opendir(folder.c_str()));
  if (dir) {
    while (const dirent* entry = readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      struct stat st {};
      if (name != "." && name != ".." && fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISDIR(st.st_mode))
        unlinkat(dirfd(dir.get()), entry->d_name, AT_REMOVEDIR);
    }
  }
  rmdir(folder.c_str());
}

}  // namespace

bool CDataFiles::IsUsableFolder(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return false;
  char buffer[PATH_MAX];
  // Resolving first also catches a link that leads to the root, as well as spellings such as
  // "/tmp/..". A folder that realpath cannot resolve, for instance because it does not exist, is
  // judged by its text.
  const std::string resolved = realpath(folder.c_str(), buffer) ? buffer : folder;
  return resolved.find_first_not_of('/') != std::string::npos;
}

CDataFiles::SFolders CDataFiles::Configured() {
  SFolders folders;
  folders.data = CDBConfig::GetDBPath();
  folders.logs = CDBFuncs::GetLogsPath();
  // If the configuration cannot be opened, both settings stay empty: the databases then fall back
  // to the data folder, and DeleteFiles skips the transcoding folder with a warning.
  if (CDBConfig* config = CDBConfig::GetDB(true, false); config && config->IsOpen()) {
    folders.databases = config->GetPathToDBs();
    folders.transcoding = config->GetPathToTranscoding();
  }
  // The connection has to be closed before any deletion, since the configuration database is
  // itself one of the files DeleteFiles removes from the data folder.
  CDBConfig::CloseDB(true);
  // An empty database setting means the data folder, as when the databases are opened.
  if (folders.databases.empty()) folders.databases = folders.data;
  return folders;
}

template <class Own>
int CDataFiles::DeleteOwn(const std::string& folder, Own own, bool removeFolder) {
  std::unique_ptr<DIR, CDirCloser> dir(opendir(folder.c_str()));
  // A folder that does not exist has nothing left to delete and counts as success; any other
  // reason for not opening it is a failure.
  if (!dir) return errno == ENOENT ? 0 : 1;
  int result = 0;
  while (const dirent* entry = readdir(dir.get())) {
    struct stat st {};
    // The name is tested before the file is looked at, so foreign entries cost no system call.
    // Folders, links and other special files are left alone even when their name fits.
    if (!own(std::string_view(entry->d_name)) ||
        fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    // ENOENT means that something else removed the file in the meantime, which is the wanted
    // outcome.
    if (unlinkat(dirfd(dir.get()), entry->d_name, 0) != 0 && errno != ENOENT) {
      LOG_VXMM(LOG_SEVERE, "Unable to delete %s%s (%d)", folder.c_str(), entry->d_name, errno);
      result = 1;
    }
  }
  dir.reset();
  if (removeFolder) rmdir(folder.c_str());
  return result;
}

int CDataFiles::DeleteTranscoded(const std::string& folder) {
  int result = 0;
  // The whole list is made before the first deletion. The format subfolders can only be removed
  // afterwards, once their outputs are gone.
  for (const auto& output : CTranscodedOutputs::FindAll(folder)) {
    const int rc = CTranscodedOutputs::Delete(folder, output);
    if (rc != 0 && rc != ENOENT) {
      LOG_VXMM(LOG_SEVERE, "Unable to delete transcoded file: %s%s/%s", folder.c_str(), output.subfolder.c_str(),
               output.name.c_str());
      result = 1;
    }
  }
  RemoveEmptyFolders(folder);
  return result;
}

int CDataFiles::DeleteFiles(const SFolders& folders) {
  int result = 0;
  // Tests the setting as it was stored, before a separator is added, and logs which folder was
  // skipped. A skipped folder does not change the result.
  auto usable = [](const std::string& folder, const char* what) {
    if (IsUsableFolder(folder)) return true;
    LOG_VXMM(LOG_WARNING, "Skipping the %s folder \"%s\": no absolute folder", what, folder.c_str());
    return false;
  };
  const std::string transcoding = vxm::WithTrailingSeparator(folders.transcoding);
  if (usable(folders.transcoding, "transcoding")) result |= DeleteTranscoded(transcoding);
  if (usable(folders.logs, "log")) result |= DeleteOwn(vxm::WithTrailingSeparator(folders.logs), IsLogFile, true);
  if (usable(folders.databases, "database")) {
    auto own = [](std::string_view name) {
      return IsDatabaseFile(name, CDB::kFileName) || IsDatabaseFile(name, CDBHelper::kFileName);
    };
    // The database folder itself is kept here. If it is the same as the data folder, the next step
    // tries to remove it.
    result |= DeleteOwn(vxm::WithTrailingSeparator(folders.databases), own, false);
  }
  if (usable(folders.data, "data")) result |= DeleteOwn(vxm::WithTrailingSeparator(folders.data), IsDataFile, true);
  return result;
}
