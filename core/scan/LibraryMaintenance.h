#pragma once
// The manager's database maintenance, one step after the other on the calling
// thread's own connections: the helper database compacted and analysed, empty
// generated folders removed, empty metadata values deleted, the main database
// compacted and analysed. Long (VACUUM rewrites each file): run it on a worker.
class CThreadProcessFolders;

namespace vxm {

enum class EMaintenanceStep {
  kNone,  // every step ran
  kOpenHelper,
  kVacuumHelper,
  kAnalyzeHelper,
  kOpenMain,
  kRemoveEmptyFolders,
  kDeleteEmptyMetadata,
  kVacuumMain,
  kAnalyzeMain,
};

// Runs the steps in order and stops at the first that fails; that step, or
// kNone. `folders` (may be null) hears of each generated folder removed.
// The calling thread's connections are closed at the end.
EMaintenanceStep RunLibraryMaintenance(bool server, CThreadProcessFolders* folders);

}  // namespace vxm
