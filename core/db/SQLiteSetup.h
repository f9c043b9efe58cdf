#pragma once
// Process-wide SQLite set-up shared by the openers of the three files.
#include <string>

class CSQLiteSetup {
public:
  // First call in the process: installs SQLiteErrorCallback ("Main") and the
  // multi-thread mode (failures are logged, never fatal). Every call then runs
  // sqlite3_initialize. Safe from any thread.
  static void Initialize();
  // Points SQLite's temporary files at `folder` (UTF-8); the first call wins.
  static void SetTempFolder(const std::string& folder);
  // For tests, with no connection open: back to SQLite's own choice ($TMPDIR).
  static void ResetTempFolder();
};

// SQLite's error-log callback: `context` is the text given at registration.
void SQLiteErrorCallback(void* context, int code, const char* message);
