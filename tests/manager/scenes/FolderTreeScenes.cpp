/*
 * Builds a folder library, shows it in a CVexmiraMediaTreeView and saves five pictures: the tree
 * at rest, two drags and two menus. MakeLibrary has to write its folders before InitialPopulate
 * reads them, and it leaves in CFixture the IDs that later steps select or drag over. The drags
 * are imitated with enter, move and leave events sent to the viewport, with no drop. One tree is
 * used throughout, so EndDrag clears each drag before the next step.
 */
#include "manager/scenes/FolderTreeScenes.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>

#include <memory>
#include <string>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "manager/views/ItemDragData.h"
#include "manager/views/VexmiraMediaTreeView.h"
#include "manager/scenes/SceneSupport.h"

namespace {

// disk and playlist are the two drag targets, playlist also gives the context menu, and selected
// is the folder the files are dragged from. All are 0 until MakeLibrary sets them.
struct CFixture {
  int64_t disk = 0;
  int64_t playlist = 0;
  int64_t selected = 0;
};

// Returns the new folder's ID, which the calls below use as parent, so a folder has to be added
// before its children.
int64_t Add(CDB& db, int type, int64_t parent, const char* title, int subtype, const char* path = "") {
  return db.InsertFolder(type, parent, 0, 19, true, title, "", subtype, 0, 0, path);
}

bool MakeLibrary(CFixture& fixture, QString& error) {
  CDB* db = CDB::GetDB(false);
  if (!db || !db->IsOpen()) {
    error = QStringLiteral("the library database did not open");
    return false;
  }
  const int64_t music = db->GetFolderIDBySubtype(3);
  const int64_t videos = db->GetFolderIDBySubtype(1);
  fixture.disk = Add(*db, 32, music, "Concert Recordings", 4, "/srv/music/concerts/");
  // Session 9 and Session 10 tell two sort orders apart: by plain text 10 comes before 9, by
  // number after it.
  for (const char* title : {"Berlin 2019", "Lisbon 2021", "Oslo 2022", "Session 9", "Session 10"})
    Add(*db, 32, fixture.disk, title, 5);
  const int64_t films = Add(*db, 32, videos, "Home Films", 4, "/srv/video/home/");
  fixture.selected = Add(*db, 32, films, "Summer", 5);
  Add(*db, 32, films, "Winter", 5);
  fixture.playlist = Add(*db, 30, 1, "Road Trip", 0);
  Add(*db, 30, fixture.playlist, "Motorway", 0);
  Add(*db, 33, 1, "Party Mix", 15, "/srv/music/party.m3u");
  const int64_t favourites = Add(*db, 31, music, "Favourites", 6);
  // A folder with a picture of its own shows the picture mark.
  const std::string sql = "UPDATE Folders SET ThumbnailID=1 WHERE ID IN (" + std::to_string(favourites) + "," +
                          std::to_string(fixture.disk) + ")";
  // Both IDs are integers from InsertFolder, so they can be joined into the text without quoting.
  CDBFuncs::SQLExecute(db->Handle(), sql.c_str());
  return true;
}

// Files of the item list dragged over `target`, held there (no drop).
void DragOver(CVexmiraMediaTreeView& tree, int64_t target, QMimeData& mime) {
  const QModelIndex index = tree.Model().IndexOf(tree.FindItem(target));
  // visualRect gives viewport coordinates for the current scroll position, so the row is scrolled
  // into view first.
  tree.scrollTo(index);
  QApplication::processEvents();
  const QRect rect = tree.visualRect(index);
  const QPoint at = rect.center();
  // Qt delivers an enter before any move, and the same order is kept here. The events only point
  // to mime, which has to outlive both calls.
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree.viewport(), &enter);
  QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree.viewport(), &move);
}

void EndDrag(CVexmiraMediaTreeView& tree) {
  QDragLeaveEvent leave;
  QApplication::sendEvent(tree.viewport(), &leave);
}

}  // namespace

bool SaveFolderTreeScenes(const QString& folder, QStringList& written, QString& error) {
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("could not make ") + folder;
    return false;
  }
  CFixture fixture;
  if (!MakeLibrary(fixture, error)) return false;
  CVexmiraMediaTreeView tree;
  tree.resize(300, 640);
  if (!tree.InitialPopulate()) {
    error = QStringLiteral("the tree's first fill failed");
    return false;
  }
  tree.SelectFolder(fixture.disk);
  tree.SelectFolder(fixture.playlist);
  tree.SelectFolder(fixture.selected);
  tree.show();
  if (!SaveSettledScene(tree, folder, QStringLiteral("folder-tree.png"), written, error)) return false;

  CItemDragData drag;
  drag.SourceFolderID = fixture.selected;
  drag.FileIDs = {1, 2, 3};
  const std::unique_ptr<QMimeData> mime = drag.ToMimeData();
  DragOver(tree, fixture.playlist, *mime);
  // The result is kept so that EndDrag runs even when the picture failed.
  const bool overPlaylist = SaveSettledScene(tree, folder, QStringLiteral("folder-tree-drag-onto-playlist.png"), written, error);
  EndDrag(tree);
  if (!overPlaylist) return false;
  DragOver(tree, fixture.disk, *mime);
  const bool overDisk = SaveSettledScene(tree, folder, QStringLiteral("folder-tree-drag-refused.png"), written, error);
  EndDrag(tree);
  if (!overDisk) return false;

  // The context menu of a playlist, with its Add popup open.
  tree.SelectFolder(fixture.playlist);
  const std::unique_ptr<QMenu> menu = tree.BuildContextMenu();
  if (!menu) {
    error = QStringLiteral("no context menu");
    return false;
  }
  // popup() returns at once, where exec() would wait for a choice and block the scene.
  menu->popup(tree.mapToGlobal(QPoint(40, 40)));
  QApplication::processEvents();
  const bool savedMenu = SaveSettledScene(*menu, folder, QStringLiteral("folder-tree-menu.png"), written, error);
  // The Add popup is taken to be the submenu of the first entry, so the order of entries in
  // BuildContextMenu matters.
  QMenu* add = menu->actions().isEmpty() ? nullptr : menu->actions().front()->menu();
  bool savedAdd = savedMenu && add;
  if (savedAdd) {
    add->popup(menu->mapToGlobal(QPoint(menu->width(), 0)));
    savedAdd = SaveSettledScene(*add, folder, QStringLiteral("folder-tree-menu-add.png"), written, error);
    add->hide();
  }
  menu->hide();
  return savedAdd;
}
