#pragma once
// Process-wide data generations of database files. A private connection per
// file, never writing, asks for "PRAGMA data_version": every commit of another
// connection, in this process or another, moves it. A generation counts the
// moves; generations are unique over all files, so what was read from one file
// never passes for another's. Any thread.
#include <cstdint>

class CDBConnection;

// A database file as a connection opened it (device and inode): a file put
// in another's place under the same name is another file.
struct SDataFileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const SDataFileId&) const = default;
};

class CDataVersion {
public:
  static constexpr int kMaxFiles = 4;

  // The generation in force for the main file of `connection`; 0 when
  // nothing may be cached now (inside a transaction, a statement running,
  // the version cannot be read, or the file's name holds another file now).
  static uint64_t Generation(const CDBConnection& connection);
  // Closes every watcher (the files may be moved or deleted); the next
  // generation of any file is a new one.
  static void Close();
};
