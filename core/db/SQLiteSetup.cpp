#include "core/db/SQLiteSetup.h"

#include <sqlite3.h>

#include <mutex>

#include "kit/LogManager.h"

namespace {
char kContext[] = "Main";
constexpr int kLookasideSlotBytes = 1200;
constexpr int kLookasideSlots = 20;
}

void SQLiteErrorCallback(void* context, int code, const char* message) {
  if (code == SQLITE_NOTICE_RECOVER_WAL) return;
  const int level = (code == SQLITE_BUSY_RECOVERY || code == SQLITE_LOCKED_SHAREDCACHE || code == SQLITE_BUSY_SNAPSHOT)
                        ? LOG_FINER
                        : LOG_WARNING;
  LOG_VXMM(level, "%s: %d: %s", context ? static_cast<const char*>(context) : "", code, message ? message : "");
}

void CSQLiteSetup::Initialize() {
  static std::once_flag configured;
  std::call_once(configured, [] {
    int rc = sqlite3_config(SQLITE_CONFIG_LOG, SQLiteErrorCallback, static_cast<void*>(kContext));
    if (rc != SQLITE_OK) LOG_VXMM(LOG_SEVERE, "SQLITE_CONFIG_LOG: %d", rc);
    rc = sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    if (rc != SQLITE_OK) LOG_VXMM(LOG_SEVERE, "SQLITE_CONFIG_MULTITHREAD: %d", rc);
    // Nothing reads SQLite's memory statistics; keeping them takes a
    // process-wide mutex on every allocation of every connection.
    rc = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    if (rc != SQLITE_OK) LOG_VXMM(LOG_SEVERE, "SQLITE_CONFIG_MEMSTATUS: %d", rc);
    // Each connection's own small-allocation pool: the threads keep dozens of
    // connections, and SQLite's default pool (120 KB each) ends up resident.
    rc = sqlite3_config(SQLITE_CONFIG_LOOKASIDE, kLookasideSlotBytes, kLookasideSlots);
    if (rc != SQLITE_OK) LOG_VXMM(LOG_SEVERE, "SQLITE_CONFIG_LOOKASIDE: %d", rc);
  });
  sqlite3_initialize();
}

namespace {
std::mutex g_tempLock;
bool g_tempSet = false;
}  // namespace

void CSQLiteSetup::SetTempFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_tempLock);
  if (g_tempSet) return;
  g_tempSet = true;
  sqlite3_temp_directory = sqlite3_mprintf("%s", folder.c_str());
}

void CSQLiteSetup::ResetTempFolder() {
  std::lock_guard<std::mutex> lock(g_tempLock);
  sqlite3_free(sqlite3_temp_directory);
  sqlite3_temp_directory = nullptr;
  g_tempSet = false;
}
