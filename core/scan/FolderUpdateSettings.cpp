/*
 * Fills in the defaults before it asks the configuration, so a database that is missing or not
 * open still gives usable settings, not an error.
 */
#include "core/scan/FolderUpdateSettings.h"

#include "core/db/DBConfig.h"

namespace vxm {

CDBUpdateFolderSettings ReadFolderUpdateSettings(bool server) {
  CDBUpdateFolderSettings settings;
  settings.Setting1 = settings.Setting2 = true;
  settings.Setting6 = settings.Setting7 = settings.Setting8 = true;
  settings.Setting9 = 2;
  if (CDBConfig* config = CDBConfig::GetDB(server, false); config && config->IsOpen())
    config->GetUpdateFolderSettings(settings);
  return settings;
}

}  // namespace vxm
