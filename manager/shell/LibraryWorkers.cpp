#include "manager/shell/LibraryWorkers.h"

#include "core/db/DB.h"
#include "core/library/DBItemFolder.h"
#include "core/scan/ThreadAddFolder.h"
#include "kit/LogManager.h"

namespace {

void StartWalk(const CDBItemFolder& folder, const std::string& paths, bool countOnly, const SScanTargets& targets,
               const CDBUpdateFolderSettings& settings) {
  auto* walk = new CThreadAddFolder(paths, folder.FileExtensions, folder.ID, false, countOnly, targets, false,
                                    settings, folder.ProcessSubfolders);
  if (walk->Start() == 0) return;
  LOG_VXMM(LOG_SEVERE, "Failed to start folder thread: %s", paths.c_str());
  delete walk;
}

}  // namespace

int64_t AddDiskFolder(CDBItemFolder& folder, const std::string& paths, const CDBUpdateFolderSettings& settings,
                      const CLibraryWorkers& workers) {
  CDB* db = CDB::GetDB(false);
  if (!db || !db->IsOpen()) return 0;
  const int64_t id = db->AddFolder(folder, workers.files, false);
  if (id <= 0) return 0;
  folder.ID = id;
  if (paths.empty() || !workers.files) return id;
  StartWalk(folder, paths, false, {workers.files, workers.folders, workers.criteria, workers.watcher}, settings);
  StartWalk(folder, paths, true, {workers.files, nullptr, nullptr, nullptr}, settings);
  return id;
}
