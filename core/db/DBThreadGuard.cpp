#include "core/db/DBThreadGuard.h"

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"

void CDBThreadGuard::Arm() {
  thread_local CDBThreadGuard guard;
  (void)guard;
}

CDBThreadGuard::~CDBThreadGuard() { GiveBack(); }

void CDBThreadGuard::Drop() {
  CDB::DropDB();
  CDBHelper::DropDB();
  CDBConfig::DropDB();
}

void CDBThreadGuard::GiveBack() {
  CDB::CloseDB(false);
  CDBHelper::CloseDB(false);
  CDBConfig::CloseDB(false);
}
