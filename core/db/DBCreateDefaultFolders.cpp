// Step 7 of creating a main file: the default folder tree. This build writes
// none yet; the tree comes with the default folder table.
#include "core/db/DB.h"

bool CDB::CreateDefaultFolders() {
  return true;
}
