#pragma once
// A thread's connection to the main library database VexmiraMediaMain.vxm in
// the database folder. Get it with CDB::GetDB; never hand it to another thread.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/db/DBLibraryConnection.h"

class CDB : public CDBLibraryConnection {
public:
  static constexpr const char* kFileName = "VexmiraMediaMain.vxm";

  explicit CDB(bool server) : CDBLibraryConnection(server) {}

  // The calling thread's connection, made and opened on first use (a closed
  // one is opened again). Test IsOpen(): a failed open leaves the object
  // closed with OpenError() set. Null only when memory runs out. May take the
  // configuration lock while holding the main lock.
  static CDB* GetDB(bool server);
  // Closes and deletes the calling thread's connection (`all` false) or every one.
  static void CloseDB(bool all);
  static size_t ConnectionCount();

  // Opens or creates the file in `folder` (ending in '/'): an existing file is
  // checked (first open of the process) and brought to the current version, a
  // missing one is created whole or not at all. Then readies the FFmpeg helper
  // and registers "DBNaturalSort". Called by GetDB under the main lock.
  bool OpenDatabase(const std::string& folder);
  // Writes the whole schema, the default rows and the default folder tree on
  // this connection's new, empty file, in one transaction. False on the first
  // statement that fails (the transaction is left to the caller).
  bool CreateDatabase();
  // True when the file is, or was brought to, the current schema version.
  bool CheckVersion();
  // Writes the default folder tree of a new file (inside CreateDatabase).
  bool CreateDefaultFolders();
  // The ID of the first folder (in table order) with `subtype` (the media
  // roots: 1 videos, 2 photos, 3 music); 0 when there is none.
  int64_t GetFolderIDBySubtype(int subtype);

  // For tests: forget the first-open work so the next open repeats it.
  static void ResetForTest();
};
