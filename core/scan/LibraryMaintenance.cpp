/*
 * Runs the maintenance steps in a function that returns at the first failure, so that its caller
 * has one place to log the outcome and close the connections. The helper database comes first, and
 * a failure there leaves the main one untouched. Folders and metadata are deleted before the main
 * VACUUM, which can then give back the space they freed.
 */
#include "core/scan/LibraryMaintenance.h"

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"
#include "core/scan/GeneratedFolders.h"
#include "kit/LogManager.h"

namespace vxm {

namespace {

EMaintenanceStep RunSteps(bool server, CThreadProcessFolders* folders) {
  CDBHelper* helper = CDBHelper::GetDB(server);
  if (!helper || !helper->IsOpen()) return EMaintenanceStep::kOpenHelper;
  if (!CDB::Vacuum(*helper)) return EMaintenanceStep::kVacuumHelper;
  if (!CDB::Analyze(*helper)) return EMaintenanceStep::kAnalyzeHelper;
  CDB* db = CDB::GetDB(server);
  if (!db || !db->IsOpen()) return EMaintenanceStep::kOpenMain;
  RemoveEmptyGeneratedFolders(*db, folders);
  if (!db->DeleteEmptyMetadata()) return EMaintenanceStep::kDeleteEmptyMetadata;
  if (!CDB::Vacuum(*db)) return EMaintenanceStep::kVacuumMain;
  if (!CDB::Analyze(*db)) return EMaintenanceStep::kAnalyzeMain;
  return EMaintenanceStep::kNone;
}

}  // namespace

EMaintenanceStep RunLibraryMaintenance(bool server, CThreadProcessFolders* folders) {
  const EMaintenanceStep failed = RunSteps(server, folders);
  if (failed != EMaintenanceStep::kNone)
    LOG_VXMM(LOG_SEVERE, "Database maintenance failed at step %d", static_cast<int>(failed));
  else
    LOG_VXMM(LOG_INFO, "Database maintenance finished");
  // Reached after a failed step too, so no outcome leaves this thread's connections open.
  CDB::CloseDB(false);
  CDBHelper::CloseDB(false);
  CDBConfig::CloseDB(false);
  return failed;
}

}  // namespace vxm
