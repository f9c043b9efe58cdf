#pragma once
// Clean-up after an update: the subfolders the criteria thread generated
// (dynamic folders of Subtype 8) that hold neither folders nor files go.
class CDB;
class CThreadProcessFolders;

namespace vxm {

// Deletes every empty generated folder, reporting each to `folders` (may be
// null) as removed; repeats until a full pass finds none.
void RemoveEmptyGeneratedFolders(CDB& db, CThreadProcessFolders* folders);

}  // namespace vxm
