// Folders derived from the data folder, the rating names, the test reset.
#include "common/PathUtils.h"
#include "core/db/DB.h"
#include "core/db/DBBusyWait.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBParentalRatings.h"
#include "core/db/SQLiteSetup.h"
#include "platform/Folders.h"

std::string CDBFuncs::GetLogsPath() {
  const std::string logs = vxm::PathJoin(vxm::DataFolder(true), "Logs/");
  vxm::MakeFolders(logs);
  return vxm::WithTrailingSeparator(logs);
}

std::string CDBFuncs::GetParentalRatingName(int level) {
  std::string name;
  return CDBParentalRatings::Get(level, name) ? name : "Unknown";
}

void CDBFuncs::ResetForTest() {
  CDB::CloseDB(true);
  CDBHelper::CloseDB(true);
  CDBConfig::CloseDB(true);
  CDB::ResetForTest();
  CDBHelper::ResetForTest();
  CDBConfig::ResetForTest();
  CDBLibraryConnection::ResetForTest();
  CDBParentalRatings::Clear();
  CSQLiteSetup::ResetTempFolder();
  CDBBusyWait::ResetForTest();
}
