/*
 * Fills the library with two playlists and four files, opens the main window on them and saves
 * three pictures of commands at work. The rows go in before the window is built, because the
 * window reads them when it is first filled. The menu and drag pictures share that window with its
 * tree and list, while the options picture builds its own sheet. Each step reports failure through
 * the shared error text, and the first failure ends the run. Dialogs and drags are driven by
 * timers and events sent by hand, so nobody has to touch the mouse.
 */
#include "manager/scenes/CommandsScenes.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>

#include <memory>
#include <vector>

#include "core/db/DB.h"
#include "core/info/OnlineSettings.h"
#include "manager/dialogs/DlgOnlineURL.h"
#include "manager/dialogs/OptionsTreeNavigator.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/scenes/SceneSupport.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/Msg.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/FileRecord.h"
#include "manager/views/ItemDragData.h"
#include "manager/views/ItemReport.h"
#include "manager/views/ReportSortProxy.h"
#include "manager/views/VexmiraMediaTreeView.h"
#include "manager/views/VexmiraMediaView.h"

namespace {

// Text number handed to CMsg for the title of the options sheet.
constexpr int kOptionsCaption = 613;

// Searches the menus and their submenus with a stack instead of recursion and returns the first
// action that carries the id, or null when there is none.
QAction* MenuBarAction(CMainFrame& frame, int id) {
  std::vector<QMenu*> menus;
  for (QAction* top : frame.menuBar()->actions())
    if (top->menu()) menus.push_back(top->menu());
  while (!menus.empty()) {
    QMenu* menu = menus.back();
    menus.pop_back();
    // Sent by hand because the menus are never really opened; a menu that fills itself on this
    // signal would otherwise have nothing to search.
    Q_EMIT menu->aboutToShow();
    for (QAction* action : menu->actions()) {
      // An action without the property reads as 0, so it cannot match a nonzero id. An entry that
      // opens a submenu is never returned, only searched.
      if (action->property(CCommandRegistry::kIdProperty).toInt() == id && !action->menu()) return action;
      if (action->menu()) menus.push_back(action->menu());
    }
  }
  return nullptr;
}

// File > Add > Online URL with a playlist selected: the dialog with an address typed.
bool SaveOnlineUrlFromMenu(CMainFrame& frame, CVexmiraMediaTreeView& tree, int64_t playlist, const QString& folder,
                           QStringList& written, QString& error) {
  // The selection comes first and the command state is refreshed after it, so that isEnabled()
  // below answers for this playlist.
  tree.SelectFolder(playlist);
  frame.UpdateCommandUi();
  QAction* action = MenuBarAction(frame, vxm::cmd::kAddOnlineUrl);
  if (!action || !action->isEnabled()) {
    error = QStringLiteral("File > Add > Online URL is not there or disabled");
    return false;
  }
  bool saved = false;
  // Set up before trigger(), which stays in the modal dialog's event loop until the dialog closes.
  // The timer fires inside that loop, types the address, takes the picture and rejects the dialog;
  // then trigger() returns and saved holds the result.
  QTimer::singleShot(100, [&] {
    auto* dialog = qobject_cast<CDlgOnlineURL*>(QApplication::activeModalWidget());
    if (!dialog) {
      error = QStringLiteral("the online URL dialog did not open");
      return;
    }
    dialog->URLBox()->setText(QStringLiteral("http://radio.example.net/live/high.mp3"));
    QApplication::processEvents();
    saved = SaveSceneGrab(*dialog, folder, QStringLiteral("online-url-from-menu.png"), written, error);
    // Rejected instead of accepted, so the typed address is not confirmed.
    dialog->reject();
  });
  action->trigger();
  return saved;
}

// Three rows of the list dragged over the playlist's entry in the tree.
bool SaveDragOntoPlaylist(CMainFrame& frame, CVexmiraMediaTreeView& tree, CVexmiraMediaView& list, int64_t source,
                          int64_t playlist, const QString& folder, QStringList& written, QString& error) {
  // Events run after the selection so that the list can show the source folder's files before its
  // rows are picked.
  tree.SelectFolder(source);
  QApplication::processEvents();
  CItemDragData drag;
  drag.SourceFolderID = source;
  // Takes at most three rows; with the four files added below, one row stays unselected. Select
  // without Clear lets the rows add up instead of replacing one another.
  for (int row = 0; row < 3 && row < list.RowCount(); ++row) {
    list.Report()->selectionModel()->select(list.Proxy()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (const CFileRecord* file = list.FileRow(row)) drag.FileIDs.push_back(file->File().ID);
  }
  if (drag.FileIDs.empty()) {
    error = QStringLiteral("the list shows no files to drag");
    return false;
  }
  // The events below hold only a plain pointer to this data, so it has to live until the last of
  // them is sent.
  const std::unique_ptr<QMimeData> mime = drag.ToMimeData();
  const QModelIndex target = tree.Model().IndexOf(tree.FindItem(playlist));
  // visualRect() gives a position within the viewport, so the entry must be scrolled into view
  // before its centre is taken.
  tree.scrollTo(target);
  QApplication::processEvents();
  const QPoint at = tree.visualRect(target).center();
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  // Sent to the viewport, where a scrolling view receives its drag events; enter precedes move, as
  // in a real drag.
  QApplication::sendEvent(tree.viewport(), &enter);
  QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree.viewport(), &move);
  frame.UpdateCommandUi();
  const bool saved = SaveSettledScene(frame, folder, QStringLiteral("drag-onto-playlist.png"), written, error);
  // The picture needs the drag still hovering, so the leave event follows it. Nothing is dropped,
  // so no file goes to the playlist.
  QDragLeaveEvent leave;
  QApplication::sendEvent(tree.viewport(), &leave);
  return saved;
}

// The options' Advanced page with two keys entered and one address.
bool SaveAdvancedKeys(const QString& folder, QStringList& written, QString& error) {
  CPSOptions sheet(CMsg(kOptionsCaption), nullptr, CPSOptions::kAllPages);
  sheet.SetNavigator(std::make_unique<COptionsTreeNavigator>(CPSOptions::kAllPages));
  sheet.resize(760, 640);
  sheet.show();
  // The page is looked up by its caption, so the picture does not depend on the order of the
  // pages.
  int advanced = -1;
  for (int i = 0; i < sheet.PageCount(); ++i)
    if (sheet.PageCaption(i) == CPSOptions::PageCaptionOf(CPSOptions::kAdvanced)) advanced = i;
  if (advanced < 0 || !sheet.SetActivePage(advanced)) {
    error = QStringLiteral("the Advanced page did not show");
    return false;
  }
  const std::pair<const char*, const char*> typed[] = {
      {COnlineSettings::kTheMovieDBKey, "0123456789abcdef"},
      {COnlineSettings::kMovieLookupKey, "lookup-key"},
      {COnlineSettings::kMovieLookupAddress, "https://lookup.example.net"},
  };
  // The edit boxes carry the setting's key as their object name. A box that is not found is
  // skipped and does not fail the picture.
  for (const auto& [name, text] : typed)
    if (auto* edit = sheet.findChild<QLineEdit*>(QString::fromLatin1(name))) edit->setText(QString::fromLatin1(text));
  const bool saved = SaveSettledScene(sheet, folder, QStringLiteral("options-advanced-online-keys.png"), written, error);
  // Hidden without being accepted, as the typed values are only for the picture.
  sheet.hide();
  return saved;
}

}  // namespace

bool SaveCommandsScenes(const QString& folder, QStringList& written, QString& error) {
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("could not make ") + folder;
    return false;
  }
  CDB* db = CDB::GetDB(false);
  if (!db || !db->IsOpen()) {
    error = QStringLiteral("the library database did not open");
    return false;
  }
  const int64_t music = db->GetFolderIDBySubtype(3);
  const int64_t source = db->InsertFolder(30, music, 0, 19, true, "Summer Songs", "", 0, 0, 0, "");
  const int64_t playlist = db->InsertFolder(30, music, 0, 19, true, "Party Playlist", "", 0, 0, 0, "");
  for (const char* title : {"Beach Walk", "Evening Breeze", "Harbour Lights", "Sunday Drive"}) {
    CDBItemFile file;
    file.Type = 10;
    file.Title = file.SortTitle = title;
    // Only a path for the row; no such file is created.
    file.Path = QDir::tempPath().toStdString() + "/" + title + ".mp3";
    file.ContainerName = "mp3";
    // 3 << 20 is 3145728, which is 3 MiB in bytes.
    file.FileSize = 3 << 20;
    file.Duration = 185000000;
    db->AddFile(file, source);
  }
  CMainFrame frame;
  frame.resize(1200, 720);
  if (!frame.InitialPopulate()) {
    error = QStringLiteral("the window was not filled");
    return false;
  }
  frame.show();
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  // Read only after the window is filled; a null pointer or a view of another class ends the run
  // here.
  auto* tree = qobject_cast<CVexmiraMediaTreeView*>(app->TreeView.data());
  auto* list = qobject_cast<CVexmiraMediaView*>(app->ItemView.data());
  if (!tree || !list) {
    error = QStringLiteral("the window has no tree or list");
    return false;
  }
  // && keeps the order and stops at the first failure, so error belongs to that picture and
  // written keeps the names saved before it.
  return SaveOnlineUrlFromMenu(frame, *tree, playlist, folder, written, error) &&
         SaveDragOntoPlaylist(frame, *tree, *list, source, playlist, folder, written, error) &&
         SaveAdvancedKeys(folder, written, error);
}
