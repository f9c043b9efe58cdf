#include "core/db/DBStoreCheck.h"

#include <sqlite3.h>

#include "kit/LogManager.h"

namespace {

// Per thread, as the connections whose statements they count.
thread_local uint64_t t_failures = 0;
thread_local uint64_t t_storageFailures = 0;
thread_local int t_quiet = 0;

}  // namespace

bool CDBStoreCheck::IsStorageFailure(int rc) {
  switch (rc & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_NOMEM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
      return true;
    default:
      return false;
  }
}

void CDBStoreCheck::Note(int rc) {
  if (!IsStorageFailure(rc)) return;
  ++t_failures;
  if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) ++t_storageFailures;
}

int CDBStoreCheck::FailureLevel() { return t_quiet > 0 ? LOG_FINER : LOG_SEVERE; }

uint64_t CDBStoreCheck::Failures() { return t_failures; }

uint64_t CDBStoreCheck::StorageFailures() { return t_storageFailures; }

CDBQuietFailures::CDBQuietFailures(bool quiet) : m_quiet(quiet) {
  if (m_quiet) ++t_quiet;
}

CDBQuietFailures::~CDBQuietFailures() {
  if (m_quiet) --t_quiet;
}
