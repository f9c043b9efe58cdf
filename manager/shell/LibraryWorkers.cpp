/*
 * Feeds the shared worker threads, either with the library's files for the orphan check or with a
 * newly stored disk folder. A folder has to be stored before its walks start, because they carry
 * its ID.
 */
#include "manager/shell/LibraryWorkers.h"

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"
#include "core/library/DBItemFolder.h"
#include "core/scan/FolderUpdateSettings.h"
#include "core/scan/ThreadAddFolder.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "kit/LogManager.h"

namespace {

void StartWalk(const CDBItemFolder& folder, const std::string& paths, bool countOnly, const SScanTargets& targets,
               const CDBUpdateFolderSettings& settings) {
  auto* walk = new CThreadAddFolder(paths, folder.FileExtensions, folder.ID, false, countOnly, targets, false,
                                    settings, folder.ProcessSubfolders);
  // Start() returning 0 means the walk runs, and the pointer is given up here. After a failed
  // start nothing else holds the object, so it is deleted.
  if (walk->Start() == 0) return;
  LOG_VXMM(LOG_SEVERE, "Failed to start folder thread: %s", paths.c_str());
  delete walk;
}

CDBUpdateFolderSettings OrphanSettings() {
  const CDBUpdateFolderSettings stored = vxm::ReadFolderUpdateSettings(false);
  CDBUpdateFolderSettings settings;
  settings.Setting2 = true;
  settings.Setting9 = stored.Setting9;
  return settings;
}

}  // namespace

int64_t QueueOrphanCheck(const CLibraryWorkers& workers) {
  if (!workers.files) return 0;
  const CDBUpdateFolderSettings settings = OrphanSettings();
  // Remains -1 when the database does not open, which tells a failed read from an empty library's
  // 0.
  int64_t queued = -1;
  if (CDB* db = CDB::GetDB(false); db && db->IsOpen())
    queued = db->ForEachOrphanCheckFile([&](const CDB::SOrphanCheckFile& file) {
      workers.files->AddItem(file.id, file.path, file.type, file.subtype, file.duration, true, settings);
      if (workers.criteria) workers.criteria->AddItem(file.id);
    });
  // Reached after a failed read too, so the calling thread keeps no connection open.
  CDB::CloseDB(false);
  CDBHelper::CloseDB(false);
  CDBConfig::CloseDB(false);
  if (queued < 0) LOG_VXMM(LOG_SEVERE, "Failed to read the library for the orphan check");
  return queued;
}

int64_t AddDiskFolder(CDBItemFolder& folder, const std::string& paths, const CDBUpdateFolderSettings& settings,
                      const CLibraryWorkers& workers) {
  CDB* db = CDB::GetDB(false);
  if (!db || !db->IsOpen()) return 0;
  const int64_t id = db->AddFolder(folder, workers.files, false);
  if (id <= 0) return 0;
  folder.ID = id;
  if (paths.empty() || !workers.files) return id;
  // The first walk gets all the targets; the second only counts and gets just the file queue.
  StartWalk(folder, paths, false, {workers.files, workers.folders, workers.criteria, workers.watcher}, settings);
  StartWalk(folder, paths, true, {workers.files, nullptr, nullptr, nullptr}, settings);
  return id;
}
