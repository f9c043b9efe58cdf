// Step 102 of the main file: the folders of the old default tree get their
// title codes in Path, bound as integers. Titles are matched exactly, so a
// folder the user retitled keeps its Path.
#include <cstdint>

#include "core/db/DB.h"
#include "core/db/DBMigrate.h"
#include "core/db/DBStatement.h"

namespace {

// Which media roots a statement binds from ?2 on.
enum class ERoots { None, Video, Music, Photo, All };

struct STitleCode {
  int code;
  ERoots roots;
  const char* sql;
};

constexpr const char* kByID = "UPDATE Folders SET Path=?1 WHERE ID=?2";

constexpr STitleCode kTitleCodes[] = {
    {1, ERoots::None, "UPDATE Folders SET Path=?1 WHERE Type=30 AND ParentID=-1"},
    {2, ERoots::Video, kByID},
    {14, ERoots::Music, kByID},
    {11, ERoots::Photo, kByID},
    {3, ERoots::Video, "UPDATE Folders SET Path=?1 WHERE Title='All Video Files' AND ParentID=?2"},
    {4, ERoots::All,
     "UPDATE Folders SET Path=?1 WHERE Title='Newly Added (100 Files)' AND (ParentID=?2 OR ParentID=?3 OR "
     "ParentID=?4)"},
    {5, ERoots::All,
     "UPDATE Folders SET Path=?1 WHERE Title='Top Rated (100 Files)' AND (ParentID=?2 OR ParentID=?3 OR "
     "ParentID=?4)"},
    {6, ERoots::All,
     "UPDATE Folders SET Path=?1 WHERE Title='File Types' AND (ParentID=?2 OR ParentID=?3 OR ParentID=?4)"},
    {7, ERoots::All,
     "UPDATE Folders SET Path=?1 WHERE Title='Year / Month' AND (ParentID=?2 OR ParentID=?3 OR ParentID=?4)"},
    {8, ERoots::Video, "UPDATE Folders SET Path=?1 WHERE Title='Genre / Actor' AND ParentID=?2"},
    {9, ERoots::Video, "UPDATE Folders SET Path=?1 WHERE Title='Studio / Year' AND ParentID=?2"},
    {10, ERoots::Video, "UPDATE Folders SET Path=?1 WHERE Title='Parental Rating' AND ParentID=?2"},
    {12, ERoots::Photo, "UPDATE Folders SET Path=?1 WHERE Title='All Photo Files' AND ParentID=?2"},
    {13, ERoots::Photo, "UPDATE Folders SET Path=?1 WHERE Title='Year / Taken By' AND ParentID=?2"},
    {15, ERoots::Music, "UPDATE Folders SET Path=?1 WHERE Title='All Music Files' AND ParentID=?2"},
    {16, ERoots::Music, "UPDATE Folders SET Path=?1 WHERE Title='Genre / Artist / Album' AND ParentID=?2"},
    {17, ERoots::Music, "UPDATE Folders SET Path=?1 WHERE Title='Album Artist / Album' AND ParentID=?2"},
    {18, ERoots::Music, "UPDATE Folders SET Path=?1 WHERE Title='Year / Genre' AND ParentID=?2"},
    {19, ERoots::Music, "UPDATE Folders SET Path=?1 WHERE Title='Artist / Album' AND ParentID=?2"},
};

}  // namespace

void CDBMigrate::SetTitleCodes(CDB& db) {
  const int64_t video = db.GetFolderIDBySubtype(1);
  const int64_t music = db.GetFolderIDBySubtype(3);
  const int64_t photo = db.GetFolderIDBySubtype(2);
  for (const STitleCode& row : kTitleCodes) {
    CDBStatement st;
    if (!st.Prepare(db.Handle(), row.sql)) continue;
    st.BindInt(1, row.code);
    switch (row.roots) {
      case ERoots::None:
        break;
      case ERoots::Video:
        st.BindInt64(2, video);
        break;
      case ERoots::Music:
        st.BindInt64(2, music);
        break;
      case ERoots::Photo:
        st.BindInt64(2, photo);
        break;
      case ERoots::All:
        st.BindInt64(2, video);
        st.BindInt64(3, music);
        st.BindInt64(4, photo);
        break;
    }
    st.Step();
  }
}
