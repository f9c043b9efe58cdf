#pragma once
// Process-wide data generations of database files. A private connection per
// file, never writing, asks for "PRAGMA data_version": every commit of another
// connection, in this process or another, moves it. A generation counts the
// moves; generations are unique over all files, so what was read from one file
// never passes for another's. Any thread.
#include <sqlite3.h>

#include <cstdint>

class CDataVersion {
public:
  static constexpr int kMaxFiles = 4;

  // The generation in force for the main file of `db`; 0 when nothing may be
  // cached now (inside a transaction, a statement running, or the version
  // cannot be read).
  static uint64_t Generation(sqlite3* db);
  // Closes every watcher (the files may be moved or deleted); the next
  // generation of any file is a new one.
  static void Close();
};
