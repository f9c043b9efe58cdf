#pragma once
// A thread's connection to the helper database VexmiraMediaHelper.vxm (work
// queues) in the database folder. Get it with CDBHelper::GetDB; never hand it
// to another thread.
#include <cstddef>
#include <string>

#include "core/db/DBLibraryConnection.h"

class CDBHelper : public CDBLibraryConnection {
public:
  static constexpr const char* kFileName = "VexmiraMediaHelper.vxm";

  explicit CDBHelper(bool server) : CDBLibraryConnection(server) {}

  // As CDB::GetDB, for the helper database and its own lock.
  static CDBHelper* GetDB(bool server);
  static void CloseDB(bool all);
  static size_t ConnectionCount();

  // Opens or creates the file in `folder` (ending in '/'). Called by GetDB under the helper lock.
  bool OpenDatabase(const std::string& folder);

  // For tests: forget the first-open work so the next open repeats it.
  static void ResetForTest();
};
