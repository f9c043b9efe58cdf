/*
 * Builds a music library in the temporary folder, opens the main window on it and saves pictures
 * of that window, its menus, tray and dialogs. SaveMainFrameScenes sets the order: MakeLibrary
 * fills the database, CFixtureViews supplies the tree and the player pane, then the helpers pose
 * the one shared CMainFrame and grab it. What one scene leaves open, selected or themed would show
 * in the next, so the order of scenes and the resets between them matter. A failure comes back as
 * false with a text in `error` and ends the run, with the pictures made so far still listed in
 * `written`.
 */
#include "manager/scenes/MainFrameScenes.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QTableView>

#include <memory>
#include <string>

#include "core/db/DB.h"
#include "core/db/DBWriteTransaction.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "manager/player/PlayerPane.h"
#include "manager/player/VexmiraMediaPlayerDevicesView.h"
#include "manager/player/VexmiraMediaPlayerView.h"
#include "manager/scenes/ScenePlayerDirectory.h"
#include "manager/dialogs/PPOptionsGeneral.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/FrameViews.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/QtPrompt.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/PlaceholderViews.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/VexmiraMediaStatusView.h"
#include "manager/views/VexmiraMediaTreeView.h"
#include "manager/views/VexmiraMediaView.h"
#include "support/MediaFixtures.h"
#include "manager/scenes/SceneSupport.h"

namespace {

constexpr int kFiles = 1200;
constexpr int kSubfolders = 3;
constexpr int kFilesPerSubfolder = 12;
constexpr int kTrayWaitMs = 10000;
constexpr int kTrayMargin = 16;

// A disk folder under the music root with 3 subfolders and 1,200 files made
// from one ffmpeg tone; its ID, 0 on failure.
int64_t MakeLibrary(const std::string& media, QString& error) {
  // `error` has to be empty on entry: the return at the end takes any text in it as a failure and
  // gives 0.
  CDB* db = CDB::GetDB(false);
  if (!db || !db->IsOpen()) {
    error = QStringLiteral("the library database did not open");
    return 0;
  }
  const std::string seed = vxmtest::MakeMp3(media, "seed.mp3");
  if (seed.empty()) {
    error = QStringLiteral("ffmpeg made no tone");
    return 0;
  }
  const int64_t music = db->GetFolderIDBySubtype(3);
  const int64_t root = db->InsertFolder(32, music, 0, 0, true, "Fixture Library", "", 4, 0, 0, media);
  // One transaction spans all the file rows, about 1,236 inserts (1,200 + 3 x 12), instead of a
  // commit for each. The root folder row is inserted before it begins.
  CDBWriteTransaction transaction(db->Handle(), "fixture");
  // Joins folder and title without adding a separator, so `folderPath` must end in a slash, as
  // `media` and the subfolder paths do.
  auto addFile = [&](int64_t folder, const std::string& folderPath, const std::string& title) {
    const std::string path = folderPath + title + ".mp3";
    // Each track is a hard link to the one seed file, so 1,200 files cost no extra audio data.
    // Links need the seed on the same file system, and link() refuses a name that exists, so the
    // media folder must hold no tracks from an earlier run.
    if (link(seed.c_str(), path.c_str()) != 0) return false;
    CDBItemFile file;
    file.Type = 10;
    file.Path = path;
    file.Title = file.SortTitle = title;
    file.FileName = title + ".mp3";
    file.ExtensionName = "mp3";
    file.ContainerName = "mp3";
    file.AlbumName = "Fixture Library";
    return db->AddFile(file, folder) > 0;
  };
  char name[32];
  for (int i = 1; i <= kFiles; ++i) {
    // Zero padding keeps text order equal to number order: "Track 0002" sorts before "Track 0010",
    // where "Track 2" would sort after "Track 10".
    std::snprintf(name, sizeof name, "Track %04d", i);
    // A failed file only records the error; the loop goes on and the result is judged once, after
    // the commit.
    if (!addFile(root, media, name)) error = QStringLiteral("a file was not added");
  }
  const char* subfolders[kSubfolders] = {"Concerts", "Interviews", "Rehearsals"};
  for (const char* title : subfolders) {
    const std::string path = media + title + "/";
    QDir().mkpath(QString::fromStdString(path));
    // The subfolder hangs under `root`, not under the music folder, and its new ID is what its
    // twelve files are added to.
    const int64_t sub = db->InsertFolder(32, root, 0, 0, true, title, "", 5, 0, 0, path);
    for (int i = 1; i <= kFilesPerSubfolder; ++i) {
      std::snprintf(name, sizeof name, "%s %02d", title, i);
      if (!addFile(sub, path, name)) error = QStringLiteral("a file was not added");
    }
  }
  transaction.Commit();
  return error.isEmpty() ? root : 0;
}

// View factory for the frame: the tree and the player pane are overridden here, the other views
// come from CPlaceholderViews.
class CFixtureViews : public CPlaceholderViews {
public:
  explicit CFixtureViews(int64_t selected) : m_selected(selected) {}
  // The library's own tree, filled at once, with the fixture folder selected.
  QWidget* CreateTreeView(QWidget* parent) override {
    auto* tree = new CVexmiraMediaTreeView(parent);
    // Selecting needs the fixture folder's node to be in the tree, so it happens only after a
    // successful populate. When that fails the tree is still returned, with nothing selected.
    if (tree->InitialPopulate()) tree->SelectFolder(m_selected);
    return tree;
  }
  // The remote player over two playing renderers.
  QWidget* CreatePlayerFrame(QWidget* parent) override { return CreatePlayerPane(m_renderers, nullptr, parent); }

private:
  int64_t m_selected;
  // Handed to the player pane by CreatePlayerFrame, so this factory has to outlive the window that
  // holds the pane.
  CSceneDirectory m_renderers;
};

// The tray icon where a tray runs (a private X display with a tray host): the
// screen around the icon, once the tray has embedded it.
bool SaveTrayIcon(CMainFrame& frame, const QString& folder, QStringList& written, QString& error) {
  // No tray counts as success, not failure: an offscreen run simply has no tray-icon.png in
  // `written`.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return true;
  if (!frame.CreateTrayIcon()) {
    error = QStringLiteral("the tray icon was not made");
    return false;
  }
  frame.TrayIcon()->show();
  QElapsedTimer waited;
  waited.start();
  // The geometry stays empty until the tray host has placed the icon, which takes messages back
  // and forth with it, so events are processed while waiting. After ten seconds the loop gives up
  // and the check below reports it.
  while (frame.TrayIcon()->geometry().isEmpty() && waited.elapsed() < kTrayWaitMs)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  QApplication::processEvents();
  const QRect icon = frame.TrayIcon()->geometry();
  QScreen* screen = QApplication::primaryScreen();
  if (icon.isEmpty() || !screen) {
    error = QStringLiteral("the tray did not take the icon");
    return false;
  }
  // Takes 16 pixels more on each side, so a 22 x 22 icon gives a 54 x 54 picture, which the
  // threefold scaling below turns into 162 x 162.
  const QRect around = icon.adjusted(-kTrayMargin, -kTrayMargin, kTrayMargin, kTrayMargin);
  // The icon is drawn in the tray host's area, not in a widget of this program, so it is read from
  // the screen instead of with QWidget::grab().
  const QPixmap picture = screen->grabWindow(0, around.x(), around.y(), around.width(), around.height());
  const QPixmap larger = picture.scaled(picture.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return SaveScenePicture(larger, folder, QStringLiteral("tray-icon.png"), written, error);
}

// The window with the Remote Player pane open: the first renderer selected,
// three tracks in its queue.
bool SaveRemotePlayerPane(CMainFrame& frame, int64_t library, const QString& folder, QStringList& written,
                          QString& error) {
  CDB* db = CDB::GetDB(false);
  CDB::FileList files;
  // Fewer than three files is an error because the code below indexes files[0] to files[2].
  if (!db || !db->IsOpen() || db->GetItemsFiles(library, files, 0, 3, nullptr, false) < 3) {
    error = QStringLiteral("the queue was not made");
    return false;
  }
  // Queue positions run from 1 to 3. The middle argument is the ID of the first row
  // CSceneDirectory gives out, the renderer selected below.
  for (int i = 0; i < 3; ++i) db->AddRemotePlayerFile(files[i]->ID, 1, i + 1);
  frame.Pane(CMainFrame::kPaneRemotePlayer)->show();
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  auto* renderers = dynamic_cast<CVexmiraMediaPlayerDevicesView*>(app->RendererView.data());
  // The row is selected after the pane is shown and before the file status is set, so the queue on
  // view is the one that belongs to this renderer. If either view has another type its step is
  // skipped and the picture is still taken.
  if (renderers) renderers->Table()->selectRow(0);
  auto* playlist = dynamic_cast<CVexmiraMediaPlayerView*>(app->PlaylistView.data());
  // 2 is the same value CScenePlayer reports as its transport state, so the first track is marked
  // in step with its renderer.
  if (playlist) playlist->SetFileStatus(files[0]->ID, 2);
  QApplication::processEvents();
  frame.UpdateCommandUi();
  const bool saved = SaveScenePicture(frame.grab(), folder, QStringLiteral("main-window-remote-player.png"), written, error);
  // The queue rows live in the library database and the pane in the shared window. Both are
  // cleared whether or not the picture was saved, so the menu pictures that follow show neither.
  db->DeleteRemotePlayerFiles(0, 1);
  frame.Pane(CMainFrame::kPaneRemotePlayer)->close();
  return saved;
}

// Grabs the next modal dialog once it shows, as `name`, and closes it.
void GrabNextModal(const QString& folder, const QString& name, QStringList& written, QString& error, bool& grabbed) {
  // Must be armed before the dialog opens: a modal dialog blocks its caller, and the timer then
  // fires inside the dialog's own event loop. `folder` and `name` are copied, but `written`,
  // `error` and `grabbed` are held by reference and must still exist when it fires.
  QTimer::singleShot(200, [=, &written, &error, &grabbed] {
    QWidget* modal = QApplication::activeModalWidget();
    // With no modal window up, `grabbed` keeps its value, which is how the caller learns that
    // nothing was shown.
    if (!modal) return;
    grabbed = SaveScenePicture(modal->grab(), folder, name, written, error);
    // Rejecting ends the dialog's event loop and lets the blocked caller go on; it is done even
    // when the picture could not be saved.
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  });
}

// The window as a new user first sees it (no stored placement: most of the
// screen) and maximised, each light and dark, a row of the list selected; the
// Maintenance question; the theme list of the Options.
bool SaveFirstRunScenes(CMainFrame& frame, const QString& folder, QStringList& written, QString& error) {
  frame.showNormal();
  frame.RestorePlacement(false);
  if (auto* items = qobject_cast<CVexmiraMediaView*>(CVexmiraMediaApp::Instance()->ItemView.data())) {
    items->SelectRow(2);
    items->setFocus();
  }
  const struct {
    const char* name;
    bool maximised;
    // Passed to SetColorTheme as it is; the two normal shots and the two maximised ones use the
    // same pair, 1 and 5.
    int theme;
  } shots[] = {{"main-window-first-run-light.png", false, 1}, {"main-window-first-run-dark.png", false, 5},
               {"main-window-maximised-light.png", true, 1},  {"main-window-maximised-dark.png", true, 5}};
  // The normal shots have to come first: the loop maximises the window but does not bring it back,
  // so a later unmaximised entry would be taken maximised.
  for (const auto& shot : shots) {
    if (shot.maximised) frame.showMaximized();
    frame.SetColorTheme(shot.theme);
    QApplication::processEvents();
    frame.UpdateCommandUi();
    if (!SaveSettledScene(frame, folder, QString::fromLatin1(shot.name), written, error)) return false;
  }
  // Back to theme 0 and normal size, so the question and the options sheet are not pictured in the
  // last shot's dark theme.
  frame.SetColorTheme(0);
  frame.showNormal();
  // The question as the program's own prompt shows it (a test's scripted prompt shows nothing).
  bool grabbed = dynamic_cast<CQtPrompt*>(&ThePrompt()) == nullptr;
  if (!grabbed) GrabNextModal(folder, QStringLiteral("maintenance-question.png"), written, error, grabbed);
  // With the program's own prompt this call returns only after the question is closed, which the
  // timer armed above does.
  frame.Commands().Execute(vxm::cmd::kMaintenance);
  if (!grabbed) {
    // Keeps a more exact text that a failed save may already have set.
    if (error.isEmpty()) error = QStringLiteral("the Maintenance question did not show");
    return false;
  }
  CPSOptions sheet(QStringLiteral("Options"), &frame, CPSOptions::kAllPages);
  sheet.show();
  QApplication::processEvents();
  auto* general = dynamic_cast<CPPOptionsGeneral*>(sheet.Page(0));
  if (!general) {
    error = QStringLiteral("no General page");
    return false;
  }
  general->Theme->showPopup();
  QApplication::processEvents();
  // The open list is a top-level window of its own and so is missing from a grab of the sheet; it
  // is reached through the combo box's view and saved as a second picture.
  QWidget* popup = general->Theme->view() ? general->Theme->view()->window() : nullptr;
  // The result is kept rather than returned so that the list and the sheet are closed on failure
  // too. A missing popup window does not count as a failure.
  const bool saved = SaveSettledScene(sheet, folder, QStringLiteral("options-general.png"), written, error) &&
                     (!popup || SaveScenePicture(popup->grab(), folder, QStringLiteral("options-themes.png"), written,
                                                 error));
  general->Theme->hidePopup();
  sheet.reject();
  return saved;
}

}  // namespace

bool SaveMainFrameScenes(const QString& folder, QStringList& written, QString& error, QString* folderInfo) {
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("could not make ") + folder;
    return false;
  }
  // The closing slash is needed, since MakeLibrary appends file and folder names directly.
  const QString media = QDir::tempPath() + QStringLiteral("/fixture-library/");
  QDir().mkpath(media);
  const int64_t library = MakeLibrary(media.toStdString(), error);
  if (!library) return false;

  // Declared before `frame` because locals are destroyed in reverse order: the factory and its
  // renderers are then still there while the window is torn down.
  CFixtureViews views(library);
  CMainFrameSetup setup;
  setup.views = &views;
  CMainFrame frame(setup);
  frame.resize(1280, 800);
  frame.show();
  if (auto* tree = dynamic_cast<IFolderTreeView*>(CVexmiraMediaApp::Instance()->TreeView.data())) tree->OnRefreshView();
  QApplication::processEvents();
  // The status page fills itself shortly after it was made; wait (bounded) for it.
  if (auto* status = qobject_cast<CVexmiraMediaStatusView*>(CVexmiraMediaApp::Instance()->StatusView.data())) {
    QEventLoop loop;
    QObject::connect(status, &CVexmiraMediaStatusView::Refreshed, &loop, &QEventLoop::quit);
    // Ends the wait after three seconds even if Refreshed never comes, or came during the event
    // processing above, before the connection was made.
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
  }
  frame.UpdateCommandUi();
  // Read here, while the fixture folder is still what the window opened with and no later scene
  // has touched it.
  if (folderInfo) *folderInfo = frame.FolderInfoText();
  if (!SaveScenePicture(frame.grab(), folder, QStringLiteral("main-window.png"), written, error)) return false;

  // The dock panes share one tabbed area, so raising this one puts it in front for the picture.
  frame.Pane(CMainFrame::kPaneDevices)->raise();
  QApplication::processEvents();
  frame.UpdateCommandUi();
  if (!SaveScenePicture(frame.grab(), folder, QStringLiteral("main-window-devices.png"), written, error)) return false;

  if (!SaveRemotePlayerPane(frame, library, folder, written, error)) return false;

  int index = 0;
  for (QAction* top : frame.menuBar()->actions()) {
    QMenu* menu = top->menu();
    if (!menu) continue;
    // popup() returns at once, where exec() would block until the menu was closed.
    menu->popup(frame.mapToGlobal(frame.menuBar()->actionGeometry(top).bottomLeft()));
    QApplication::processEvents();
    // The number counts only entries that have a menu, from 1. A first menu titled "&File" gives
    // menu-1-file.png, and a space in a title becomes a hyphen. The edits work on a copy, so the
    // action keeps its text.
    const QString name = QStringLiteral("menu-%1-%2.png").arg(++index).arg(top->text().remove(u'&').toLower().replace(u' ', u'-'));
    const bool saved = SaveScenePicture(menu->grab(), folder, name, written, error);
    menu->hide();
    if (!saved) return false;
  }

  QMenu* tray = frame.TrayMenu();
  tray->popup(frame.mapToGlobal(QPoint(frame.width() / 2, frame.height() / 2)));
  QApplication::processEvents();
  const bool saved = SaveScenePicture(tray->grab(), folder, QStringLiteral("tray-menu.png"), written, error);
  tray->hide();
  // The first-run scenes go last because they change the window's size, placement and theme. Each
  // step runs only if the one before it succeeded.
  return saved && SaveTrayIcon(frame, folder, written, error) && SaveFirstRunScenes(frame, folder, written, error);
}
