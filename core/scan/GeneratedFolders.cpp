#include "core/scan/GeneratedFolders.h"

#include "core/db/DB.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFolder.h"
#include "core/scan/ThreadProcessFolders.h"

namespace vxm {

namespace {

constexpr int32_t kGeneratedSubtype = 8;
// A pass ends after this many deletions at most, so a folder that cannot be deleted never loops.
constexpr int kMaxPasses = 100000;

}  // namespace

void RemoveEmptyGeneratedFolders(CDB& db, CThreadProcessFolders* folders) {
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    CDB::FolderList dynamic;
    db.GetDynamicFolders(dynamic);
    const CDBItemFolder* empty = nullptr;
    for (const auto& folder : dynamic)
      if (folder->Subtype == kGeneratedSubtype && folder->ChildFolderCount == 0 && folder->ChildFileCount == 0) {
        empty = folder.get();
        break;
      }
    if (!empty) return;
    CDBStatement st(db.Handle(), "DELETE FROM Folders WHERE ID=?1");
    st.BindInt64(1, empty->ID);
    if (st.Step() != SQLITE_DONE) return;
    if (folders) folders->AddFolder(empty->ID, empty->Title, empty->ParentID, CThreadProcessFolders::kRemoved);
  }
}

}  // namespace vxm
