#pragma once
// "movedbs": moves the main and helper databases to another folder, both or
// neither: each is copied with SQLite's backup, the copies are checked, the
// stored folder is switched, then the old files (with -wal and -shm) go. It
// waits for the manager to end (its instance lock, which it then keeps) and
// refuses while the server runs. Main thread only.
#include <chrono>
#include <string>

#include "platform/PidFile.h"

class CDatabaseMove {
public:
  struct SOptions {
    std::chrono::milliseconds pause{1000};  // between looks at the manager's lock
    int maxPauses = 20;
  };

  CDatabaseMove() = default;
  explicit CDatabaseMove(const SOptions& options) : m_options(options) {}

  // 0 moved (or nothing to move); 1 no target; 2 the manager did not end;
  // 3 not moved (the server runs, a copy or check failed, a file is in the way).
  int MoveDBs(const std::string& target);

private:
  bool WaitForManager();
  // Copies `name` from `from` to `to` and checks the copy; 0 or an error code.
  static int CopyChecked(const std::string& from, const std::string& to, const char* name);
  static void RemoveFiles(const std::string& folder, const char* name);

  SOptions m_options;
  vxm::CPidFile m_managerLock;  // kept until the process ends
};
