#pragma once
#include "core/db/DBUpdateFolderSettings.h"

namespace vxm {

// The folder update settings for automatic updates: 1, 1, 0, 0, 0, 1, 1, 1
// and 2, overwritten by the configuration's row when there is one.
CDBUpdateFolderSettings ReadFolderUpdateSettings(bool server);

}  // namespace vxm
