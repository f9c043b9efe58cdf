// A new user's first steps in the real manager, each from an empty data
// folder: the program from the build's program folder (the server program
// beside it), its real main window, only the prompt seam and the dialogs
// answered as a person would.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/db/SQLiteSetup.h"
#include "manager/ManagerTestEnv.h"
#include "manager/NextDialog.h"
#include "manager/RunSelfUnder.h"
#include "manager/dialogs/DlgWelcome.h"
#include "manager/dialogs/PPOptionsParental.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/ControlServer.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/Profile.h"
#include "manager/shell/ServerProgram.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/DeviceRecord.h"
#include "manager/views/FolderRecord.h"
#include "manager/views/ReportModel.h"
#include "manager/views/VexmiraMediaDevicesView.h"
#include "manager/views/ItemReport.h"
#include "manager/views/ReportSortProxy.h"
#include "manager/views/VexmiraMediaStatusView.h"
#include "manager/views/VexmiraMediaTreeView.h"
#include "manager/views/VexmiraMediaView.h"
#include "platform/PidFile.h"
#include "platform/ServiceHost.h"
#include "platform/ServiceRecord.h"
#include "core/player/DBCtrlPoint.h"
#include "kit/Uuid.h"
#include "support/MediaFixtures.h"
#include "support/NetNs.h"
#include "support/PeerProcess.h"
#include "common/StringUtils.h"

namespace {

using namespace std::chrono_literals;
using managertest::OnNextDialog;

class CUserJourneyTest : public CManagerTestEnv {
protected:
  void SetUp() override {
    CManagerTestEnv::SetUp();
    CSQLiteSetup::Initialize();
    CDBFuncs::ResetForTest();
    const char* home = std::getenv("HOME");
    m_savedHome = home ? home : "";
    Home = Root() + "home/";
    setenv("HOME", Home.c_str(), 1);
  }
  void TearDown() override {
    if (m_app) m_app->ExitInstance(0);
    m_app.reset();
    StopServer();
    CDBFuncs::ResetForTest();
    setenv("HOME", m_savedHome.c_str(), 1);
    CManagerTestEnv::TearDown();
  }

  // The user's media folders, one small file in each.
  bool MakeMediaFolders() {
    for (const char* name : {"Music", "Videos", "Pictures"}) std::filesystem::create_directories(Home + name);
    return !vxmtest::MakeWav(Home + "Music", 1, "song.wav").empty() &&
           !vxmtest::MakeVideo(Home + "Videos", "clip.avi", 1).empty() &&
           !vxmtest::MakeJpeg(Home + "Pictures", "photo.jpg").empty();
  }

  // The manager as installed: from the build's program folder.
  static QString ProgramPath() { return QFileInfo(QStringLiteral(VXM_MANAGER_EXE)).absoluteFilePath(); }

  // Starts the manager; the welcome dialog of the first run is answered by
  // `welcome` (with the start-server box cleared unless `startServer`), then OK.
  CVexmiraMediaApp& StartManager(bool startServer = false, std::function<void(CDlgWelcome&)> welcome = {}) {
    OnNextDialog<CDlgWelcome>([startServer, welcome](CDlgWelcome& dialog) {
      dialog.StartServerBox()->setChecked(startServer);
      if (welcome) welcome(dialog);
      dialog.accept();
    });
    m_app = std::make_unique<CVexmiraMediaApp>(ProgramPath());
    EXPECT_TRUE(m_app->InitInstance());
    return *m_app;
  }
  // The user ends the manager with File > Exit and starts it again.
  void RestartManager() {
    MenuCommand(vxm::cmd::kFileExit)->trigger();
    m_app->ExitInstance(0);
    m_app.reset();
    CDBFuncs::ResetForTest();
    m_app = std::make_unique<CVexmiraMediaApp>(ProgramPath());
    ASSERT_TRUE(m_app->InitInstance());
  }

  // Runs the event loop until `done` holds, at most `limit`.
  static bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // A port of the journey's own for the server (as the Options' Server page
  // sets it), so that journeys and other tests running at once never meet.
  static void UseServerPort(int port) {
    ASSERT_TRUE(CDBConfig::GetDB(false, false)->SetServerNameAndPort("Vexmira Media", port));
  }

  CMainFrame& Frame() { return *m_app->MainFrame(); }
  CVexmiraMediaTreeView& Tree() { return *qobject_cast<CVexmiraMediaTreeView*>(m_app->TreeView.data()); }
  CVexmiraMediaView& Items() { return *qobject_cast<CVexmiraMediaView*>(m_app->ItemView.data()); }
  CVexmiraMediaStatusView* Status() { return qobject_cast<CVexmiraMediaStatusView*>(m_app->StatusView.data()); }

  // A click on the tree's entry of the folder, as a person selects it.
  void ClickFolder(int64_t folderId) {
    CFolderTreeItem* entry = Tree().FindItem(folderId);
    ASSERT_NE(entry, nullptr) << "folder " << folderId << " is not in the tree";
    const QModelIndex index = Tree().Model().IndexOf(entry);
    Tree().scrollTo(index);
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, Tree().visualRect(index).center());
  }
  // The folder selected, and View > Refresh (F5) while its walk is still
  // under way, until the list shows one file.
  bool WaitForFileListed(int64_t folderId, std::chrono::milliseconds limit) {
    return WaitFor(
        [&] {
          if (Tree().SelectedFolderId() != folderId) ClickFolder(folderId);
          if (Items().RowCount() == 1 && Items().FileRow(0) != nullptr) return true;
          if (QAction* refresh = MenuCommand(vxm::cmd::kRefresh)) refresh->trigger();
          for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(10ms);
          }
          return Items().RowCount() == 1 && Items().FileRow(0) != nullptr;
        },
        limit);
  }
  // A click on the toolbar button of `action`.
  void ClickToolbar(QAction* action) {
    auto* button = qobject_cast<QToolButton*>(Frame().MainToolBar()->widgetForAction(action));
    ASSERT_NE(button, nullptr);
    // As a person waits for a greyed button to come alive (its rule runs on a timer).
    ASSERT_TRUE(WaitFor([button] { return button->isEnabled(); }, 5s)) << action->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The menu bar's action of command `id`, as its menu shows it (submenus too).
  QAction* MenuCommand(int id) {
    for (QAction* top : Frame().menuBar()->actions())
      if (QAction* action = top->menu() ? InMenu(top->menu(), id) : nullptr) return action;
    return nullptr;
  }
  static QAction* InMenu(QMenu* menu, int id) {
    Q_EMIT menu->aboutToShow();  // its lists and enable rules, as when it opens
    for (QAction* action : menu->actions()) {
      if (action->property(CCommandRegistry::kIdProperty).toInt() == id) return action;
      if (QAction* inner = action->menu() ? InMenu(action->menu(), id) : nullptr) return inner;
    }
    return nullptr;
  }
  // A click on the list row `row` (on its picture).
  void ClickRow(int row) {
    const QModelIndex index = Items().Proxy()->index(row, 0);
    Items().Report()->scrollTo(index);
    QTest::mouseClick(Items().Report()->viewport(), Qt::LeftButton, {}, Items().Report()->visualRect(index).center());
  }

  static int64_t Number(const std::string& sql) {
    CDB* db = CDB::GetDB(false);
    CDBStatement st(db->Handle(), sql.c_str());
    return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : -1;
  }
  bool Logged(const char* prefix) const {
    const QStringList logs =
        QDir(QString::fromStdString(DataHome() + "VexmiraMedia/Logs")).entryList({QLatin1String(prefix) + u'*'});
    for (const QString& log : logs)
      if (QFileInfo(QString::fromStdString(DataHome() + "VexmiraMedia/Logs/") + log).size() > 0) return true;
    return false;
  }

  // Ends a server the journey started (its PID file's holder).
  static void StopServer() {
    const std::string pidFile = CServiceHost::PidFilePath(SServiceIdentity().name);
    const pid_t pid = vxm::CPidFile::Holder(pidFile);
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 500 && vxm::CPidFile::Holder(pidFile) != 0; ++i) std::this_thread::sleep_for(20ms);
  }

  std::string Home;
  std::unique_ptr<CVexmiraMediaApp> m_app;

private:
  std::string m_savedHome;
};

// The welcome dialog's OK: the three folders show in the tree at once, each
// with its file once walked; the folder's row in its root's list opens it.
TEST_F(CUserJourneyTest, WelcomeFoldersShowInTheTreeWithTheirFiles) {
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  ASSERT_TRUE(MakeMediaFolders());
  StartManager();
  const struct {
    const char* name;
    int rootSubtype;
  } folders[] = {{"Music", 3}, {"Videos", 1}, {"Pictures", 2}};
  std::vector<int64_t> ids;
  ASSERT_TRUE(WaitFor([] { return Number("SELECT COUNT(*) FROM Folders WHERE Type=32 AND Subtype=4") == 3; }, 10s));
  for (const auto& folder : folders) {
    SCOPED_TRACE(folder.name);
    const std::string path = Home + folder.name;
    const int64_t id = Number("SELECT ID FROM Folders WHERE Type=32 AND Path='" + path + "'");
    ASSERT_GT(id, 0);
    ids.push_back(id);
    // In the tree under its media root, without a restart.
    const CFolderTreeItem* entry = Tree().FindItem(id);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->Parent, nullptr);
    EXPECT_EQ(entry->Parent->Folder->ID, CDB::GetDB(false)->GetFolderIDBySubtype(folder.rootSubtype));
    EXPECT_EQ(entry->Folder->Title, std::string(folder.name) + " Folder");
    // Its file once the walk is through: selected, the list shows it.
    EXPECT_TRUE(WaitForFileListed(id, 90s))
        << "no file listed in " << path << "; files in the library: " << Number("SELECT COUNT(*) FROM Files")
        << ", rows listed: " << Items().RowCount() << ", selected folder " << Tree().SelectedFolderId() << " of " << id;
  }
  // The root lists the folder; a double click on its row opens it in the tree.
  ClickFolder(CDB::GetDB(false)->GetFolderIDBySubtype(3));
  ASSERT_TRUE(WaitFor([&] { return Items().FindFolderRow(ids[0]) >= 0; }, 5s));
  const int row = Items().FindFolderRow(ids[0]);
  Items().Report()->scrollTo(Items().Proxy()->index(row, 1));
  const QRect cell = Items().Report()->visualRect(Items().Proxy()->index(row, 1));
  // A person's double click: press and release, then the second press.
  QTest::mouseClick(Items().Report()->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(Items().Report()->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_TRUE(WaitFor([&] { return Tree().SelectedFolderId() == ids[0]; }, 5s));
}

// Start Server on the toolbar runs the real server program from the build's
// program folder; the status page says so within a second and shows where the
// server answers; Stop Server stops it.
TEST_F(CUserJourneyTest, StartServerRunsTheServerAndTheStatusPageFollows) {
  StartManager();
  UseServerPort(54610);
  ASSERT_TRUE(WaitFor([&] { return Status() && !Status()->Body(0).isEmpty(); }, 10s));
  EXPECT_NE(Status()->Body(0).indexOf(QStringLiteral("Stopped")), -1) << Status()->Body(0).toStdString();
  EXPECT_EQ(Frame().Server().ProgramPath(), QFileInfo(ProgramPath()).absolutePath() + "/VexmiraMediaServer");

  const auto clicked = std::chrono::steady_clock::now();
  ClickToolbar(Frame().ServerControl()->Action());
  EXPECT_TRUE(WaitFor(
      [&] {
        const QString body = Status()->Body(0);
        return body.contains(QStringLiteral("Starting...")) || body.contains(QStringLiteral("Running"));
      },
      1s))
      << Status()->Body(0).toStdString();
  ASSERT_TRUE(WaitFor([&] { return Status()->Body(0).contains(QStringLiteral("Running</Run></Bold> (http://")); }, 30s))
      << Status()->Body(0).toStdString();
  const auto running = std::chrono::steady_clock::now();
  EXPECT_TRUE(Prompt.Requests.empty()) << Prompt.Requests.front().content.toStdString();
  EXPECT_EQ(Frame().ServerControl()->CommandId(), vxm::cmd::kStopServer);
  EXPECT_NE(vxm::CPidFile::Holder(CServiceHost::PidFilePath(SServiceIdentity().name)), 0);
  std::printf("Start Server to Running on the status page: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(running - clicked).count()));

  ClickToolbar(Frame().ServerControl()->Action());
  EXPECT_TRUE(WaitFor([&] { return Status()->Body(0).contains(QStringLiteral("Stopped")); }, 30s))
      << Status()->Body(0).toStdString();
  EXPECT_EQ(vxm::CPidFile::Holder(CServiceHost::PidFilePath(SServiceIdentity().name)), 0);
}

// An earlier run left a service record naming another server program: a
// build folder since deleted, or another copy of the program (a stub that
// marks its runs). Start Server installs the service again for the server
// program beside this manager and runs that one, not the other.
TEST_F(CUserJourneyTest, StartServerRenewsARecordNamingAnotherServerProgram) {
  const std::string marker = Root() + "other-ran";
  const std::string other = Root() + "other/VexmiraMediaServer";
  std::filesystem::create_directories(Root() + "other");
  ASSERT_TRUE(vxmtest::WriteFile(other, "#!/bin/sh\ntouch '" + marker + "'\nsleep 60\n"));
  ASSERT_EQ(chmod(other.c_str(), 0700), 0);
  const std::string beside = QFileInfo(ProgramPath()).absolutePath().toStdString() + "/VexmiraMediaServer";
  StartManager();
  UseServerPort(54660);
  ASSERT_TRUE(WaitFor([&] { return Status() && !Status()->Body(0).isEmpty(); }, 10s));
  CServiceRecord record{SServiceIdentity{}, SServiceTimes{}};
  for (const std::string& recorded : {Root() + "deleted-build/bin/VexmiraMediaServer", other}) {
    SCOPED_TRACE(recorded);
    ASSERT_EQ(record.Install(recorded), 0);
    ClickToolbar(Frame().ServerControl()->Action());
    ASSERT_TRUE(WaitFor([&] { return Status()->Body(0).contains(QStringLiteral("Running</Run></Bold> (http://")); }, 30s))
        << Status()->Body(0).toStdString() << Prompt.Texts();
    std::string program;
    bool automatic = false;
    ASSERT_TRUE(record.Read(program, automatic));
    EXPECT_EQ(std::filesystem::canonical(program), std::filesystem::canonical(beside));
    const pid_t pid = vxm::CPidFile::Holder(CServiceHost::PidFilePath(SServiceIdentity().name));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(std::filesystem::canonical("/proc/" + std::to_string(pid) + "/exe"), std::filesystem::canonical(beside));
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_TRUE(Prompt.Requests.empty()) << Prompt.Texts();
    ClickToolbar(Frame().ServerControl()->Action());
    ASSERT_TRUE(WaitFor([&] { return Status()->Body(0).contains(QStringLiteral("Stopped")); }, 30s));
    ASSERT_EQ(record.Uninstall(), 0);
  }
}

// A server program that is not there: Start Server says so with the path tried.
TEST_F(CUserJourneyTest, StartServerWithoutTheServerProgramSaysWhichPathItTried) {
  const std::string folder = Root() + "bin/";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(QFileInfo(ProgramPath()).absolutePath().toStdString() + "/VexmiraDevices.vxmx",
                             folder + "VexmiraDevices.vxmx");
  OnNextDialog<CDlgWelcome>([](CDlgWelcome& dialog) {
    dialog.StartServerBox()->setChecked(false);
    dialog.accept();
  });
  m_app = std::make_unique<CVexmiraMediaApp>(QString::fromStdString(folder + "VexmiraMedia"));
  ASSERT_TRUE(m_app->InitInstance());
  ASSERT_TRUE(WaitFor([&] { return Frame().ServerControl()->Action()->isEnabled(); }, 5s));
  ClickToolbar(Frame().ServerControl()->Action());
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, QStringLiteral("The media server could not be started."));
  EXPECT_TRUE(Prompt.Requests[0].content.startsWith(QString::fromStdString(folder + "VexmiraMediaServer: ")))
      << Prompt.Requests[0].content.toStdString();
}

// Tools > Enable Logging, answered "Start the server": the server starts and
// writes its log; the switch and the server's logging survive a restart of
// both programs, and the status page tells the server's logging as it is.
TEST_F(CUserJourneyTest, EnableLoggingSurvivesARestartOfBothPrograms) {
  StartManager();
  UseServerPort(54630);
  ASSERT_TRUE(WaitFor([&] { return Status() && !Status()->Body(0).isEmpty(); }, 10s));
  const QString loggingOn = QStringLiteral("Logging: <Bold><Run Foreground='#AA0000'>Enabled</Run></Bold>");
  QAction* logging = MenuCommand(vxm::cmd::kToggleLogging);
  ASSERT_NE(logging, nullptr);
  EXPECT_FALSE(logging->isChecked());
  Prompt.Answers = {vxm::prompt::kFirstLinkId};  // "Start the server to enable logging"
  logging->trigger();
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  ASSERT_EQ(Prompt.Requests[0].links.size(), 1u);
  EXPECT_TRUE(Prompt.Requests[0].links[0].text.startsWith(QStringLiteral("Start the server to enable logging")));
  ASSERT_TRUE(WaitFor([&] { return Status()->Body(0).contains(loggingOn); }, 30s)) << Status()->Body(0).toStdString();
  EXPECT_TRUE(MenuCommand(vxm::cmd::kToggleLogging)->isChecked());
  EXPECT_TRUE(Logged("VexmiraMediaServerLog_"));

  // Both programs again: the switch is on, the server logs from its start.
  ClickToolbar(Frame().ServerControl()->Action());
  ASSERT_TRUE(WaitFor([&] { return Status()->Body(0).contains(QStringLiteral("Stopped")); }, 30s));
  EXPECT_TRUE(Status()->Body(0).contains(QStringLiteral("Enabled (pending restart)"))) << Status()->Body(0).toStdString();
  RestartManager();
  EXPECT_TRUE(m_app->LoggingOn);
  EXPECT_TRUE(MenuCommand(vxm::cmd::kToggleLogging)->isChecked());
  ASSERT_TRUE(WaitFor([&] { return Status() && Status()->Body(0).contains(QStringLiteral("Stopped")); }, 10s));
  ClickToolbar(Frame().ServerControl()->Action());
  ASSERT_TRUE(WaitFor([&] { return Status()->Body(0).contains(loggingOn); }, 30s)) << Status()->Body(0).toStdString();
  // Each start wrote its banner (two starts in one second share a file).
  const std::string logs = DataHome() + "VexmiraMedia/Logs/";
  int banners = 0;
  for (const QString& file : QDir(QString::fromStdString(logs)).entryList({QStringLiteral("VexmiraMediaServerLog_*")})) {
    const std::string text = vxmtest::ReadFile(logs + file.toStdString());
    for (size_t at = text.find("Vexmira Media Server ===="); at != std::string::npos;
         at = text.find("Vexmira Media Server ====", at + 1))
      ++banners;
  }
  EXPECT_EQ(banners, 2);
  EXPECT_EQ(Prompt.Requests.size(), 1u) << Prompt.Texts();
}

// With the server running and a renderer on the same address, the Devices
// view lists the renderer as a device of its own and no row for a media
// server (ours on every interface, or another one the suite runs).
TEST_F(CUserJourneyTest, DevicesListTheRendererBesideTheServerAndNoServer) {
  VXM_REQUIRE_NETNS();
  if (std::system("command -v gmediarender >/dev/null 2>&1") != 0) GTEST_SKIP() << "gmediarender is not installed";
  StartManager();
  UseServerPort(54650);
  ClickToolbar(Frame().ServerControl()->Action());
  ASSERT_TRUE(WaitFor([&] { return Status() && Status()->Body(0).contains(QStringLiteral("Running</Run>")); }, 30s));
  const std::string uuid = CUuid::Generate();
  vxmtest::CPeerProcess renderer;
  ASSERT_TRUE(renderer.Start({"gmediarender", "-I", vxmtest::kVethB, "-p", "49712", "-f", "Journey Renderer", "-u",
                              uuid, "--gstout-audiopipe", "fakesink", "--gstout-videosink", "fakesink"},
                             Root() + "gmediarender.out"));
  // The user opens the Devices tab and asks the network again.
  Frame().Pane(CMainFrame::kPaneDevices)->raise();
  auto* devices = qobject_cast<CVexmiraMediaDevicesView*>(m_app->DevicesView.data());
  ASSERT_NE(devices, nullptr);
  const auto listed = [&](const std::string& id) {
    for (int row = 0; row < devices->Model()->rowCount(); ++row) {
      const auto* record = dynamic_cast<const CDeviceRecord*>(devices->Model()->Record(row));
      if (record && record->Device() && vxm::EqualsNoCase(record->Device()->DeviceUUID, id)) return true;
    }
    return false;
  };
  const auto serverSeen = [&] {
    for (const CUpnpDeviceRef& device : m_app->ControlPoint()->GetDevices())
      if (device->model_name == "Vexmira Media Server") return true;
    return false;
  };
  ASSERT_TRUE(WaitFor(
      [&] {
        if (QAction* refresh = MenuCommand(vxm::cmd::kDeviceRefresh); refresh && refresh->isEnabled() &&
                                                                       !(listed(uuid) && serverSeen()))
          refresh->trigger();
        for (int i = 0; i < 50 && !(listed(uuid) && serverSeen()); ++i) {
          QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
          std::this_thread::sleep_for(20ms);
        }
        return listed(uuid) && serverSeen();
      },
      60s))
      << "renderer listed: " << listed(uuid) << ", server seen: " << serverSeen();
  // Every media server the control point knows, ours first: no row.
  for (const CUpnpDeviceRef& device : m_app->ControlPoint()->GetDevices()) {
    const bool renders = device->FindServiceById("urn:upnp-org:serviceId:AVTransport") != nullptr;
    if (!renders) {
      EXPECT_FALSE(listed(device->uuid)) << device->friendly_name << " " << device->model_name;
    }
  }
  // No row for this machine's own programs either (their control points read
  // the server's descriptions): every row is a renderer found by its UUID.
  for (int row = 0; row < devices->Model()->rowCount(); ++row) {
    const auto* record = dynamic_cast<const CDeviceRecord*>(devices->Model()->Record(row));
    ASSERT_TRUE(record && record->Device());
    EXPECT_FALSE(record->Device()->DeviceUUID.empty())
        << record->Device()->DeviceFriendlyName << " at " << record->Device()->IPAddress;
  }
  CDBConfig* config = CDBConfig::GetDB(false, false);
  std::unique_ptr<CDBDevice> row;
  ASSERT_TRUE(config->GetDeviceByUUID(uuid, row) && row);
  EXPECT_EQ(row->DeviceFriendlyName, "Journey Renderer");
}

// A file rated in the list files itself under "Parental Rating"; renaming
// that level on the Options' Parental Ratings page renames its folder in the
// tree at once. Reset Columns shows the default widths at once, and the next
// resize stores them, not the old ones.
TEST_F(CUserJourneyTest, AParentalRenameAndResetColumnsShowAtOnce) {
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  ASSERT_TRUE(MakeMediaFolders());
  StartManager();
  ASSERT_TRUE(WaitFor([] { return Number("SELECT COUNT(*) FROM Folders WHERE Type=32 AND Subtype=4") == 3; }, 10s));
  const int64_t videos = Number("SELECT ID FROM Folders WHERE Type=32 AND Path='" + Home + "Videos'");
  ASSERT_TRUE(WaitForFileListed(videos, 90s))
      << "files in the library: " << Number("SELECT COUNT(*) FROM Files") << ", rows listed: " << Items().RowCount();
  ClickRow(0);
  QAction* rating = MenuCommand(vxm::cmd::kNoParentalRating + 3);
  ASSERT_NE(rating, nullptr);
  ASSERT_TRUE(rating->isEnabled());
  const QString old = rating->text();
  ASSERT_EQ(Items().Report()->selectionModel()->selectedRows().size(), 1);
  rating->trigger();
  // The criteria thread files it; the tree takes the new folder.
  const auto levelFolder = [&]() -> CFolderTreeItem* {
    const int64_t id = Number("SELECT ID FROM Folders WHERE Subtype=8 AND Parental=3");
    return id > 0 ? Tree().FindItem(id) : nullptr;
  };
  ASSERT_TRUE(WaitFor([&] { return levelFolder() != nullptr; }, 90s))
      << "parental " << Number("SELECT Parental FROM Files WHERE Type=11") << " folders "
      << Number("SELECT COUNT(*) FROM Folders WHERE Subtype=8") << " at level "
      << Number("SELECT ID FROM Folders WHERE Subtype=8 AND Parental=3") << " parent "
      << Number("SELECT ParentID FROM Folders WHERE Subtype=8 AND Parental=3") << " files "
      << Number("SELECT COUNT(*) FROM Files");
  EXPECT_EQ(QString::fromStdString(levelFolder()->Folder->Title), old);

  OnNextDialog<CPSOptions>([](CPSOptions& sheet) {
    ASSERT_TRUE(sheet.SetActivePage(7));
    auto* page = dynamic_cast<CPPOptionsParental*>(sheet.Page(7));
    ASSERT_NE(page, nullptr);
    page->Names[2]->setText(QStringLiteral("Teens With Parents"));
    sheet.accept();
  });
  MenuCommand(vxm::cmd::kOptions)->trigger();
  ASSERT_NE(levelFolder(), nullptr);
  EXPECT_EQ(levelFolder()->Folder->Title, "Teens With Parents");
  EXPECT_EQ(Tree().Model().data(Tree().Model().IndexOf(levelFolder())).toString().toStdString().find("Teens With Parents"),
            0u);

  // The Title column dragged wider, stored once it settles.
  QHeaderView* header = Items().Report()->header();
  const int defaultWidth = header->sectionSize(1);
  header->resizeSection(1, defaultWidth + 123);
  ASSERT_TRUE(WaitFor([] { return CProfile::GetInt("Settings_MainView", "columnWidth_1", 0) > 0; }, 5s));
  OnNextDialog<CPSOptions>([](CPSOptions& sheet) {
    QPushButton* reset = nullptr;
    for (QPushButton* button : sheet.findChildren<QPushButton*>())
      if (button->text() == QStringLiteral("Reset Columns")) reset = button;
    ASSERT_NE(reset, nullptr);
    QTest::mouseClick(reset, Qt::LeftButton);
    sheet.reject();
  });
  MenuCommand(vxm::cmd::kOptions)->trigger();
  EXPECT_EQ(header->sectionSize(1), defaultWidth);
  header->resizeSection(2, header->sectionSize(2) + 10);
  ASSERT_TRUE(WaitFor([] { return CProfile::GetInt("Settings_MainView", "columnWidth_2", 0) > 0; }, 5s));
  EXPECT_EQ(CProfile::GetInt("Settings_MainView", "columnWidth_1", 0), defaultWidth);
}

// The first window takes most of the screen with a folder tree wide enough
// for its entries; after a maximised session the panes come back as they were.
// It runs on a 1600x1000 screen, as a user's (the offscreen default is 800x600).
TEST_F(CUserJourneyTest, TheFirstWindowFitsTheScreenAndAMaximisedLayoutComesBack) {
  if (QGuiApplication::primaryScreen()->size() != QSize(1600, 1000)) {
    const std::string screen = Root() + "screen.json";
    ASSERT_TRUE(vxmtest::WriteFile(screen, R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 1600,)"
                                           R"( "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})"));
    const std::string log = Root() + "child.log";
    EXPECT_EQ(RunSelfUnder(("offscreen:configfile=" + screen).c_str(), log), 0) << vxmtest::ReadFile(log);
    return;
  }
  StartManager();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_NEAR(Frame().width(), screen.width() * 0.8, 2);
  EXPECT_NEAR(Frame().height(), screen.height() * 0.8, 2);
  QDockWidget* folders = Frame().Pane(CMainFrame::kPaneMyFolders);
  // The user opens the media roots: their default entries are not cut.
  const QAbstractItemModel& model = *Tree().model();
  const QModelIndex top = model.index(0, 0);
  ASSERT_GE(model.rowCount(top), 3);
  for (int row = 0; row < model.rowCount(top); ++row) Tree().expand(model.index(row, 0, top));
  const int needed = static_cast<QAbstractItemView&>(Tree()).sizeHintForColumn(0);
  EXPECT_GE(Tree().viewport()->width(), std::min(needed, Frame().width() * 35 / 100 - 40))
      << "needed " << needed << ", pane " << folders->width();
  EXPECT_LT(Frame().Pane(CMainFrame::kPaneStatus)->height(), Frame().height() / 3);

  Frame().showMaximized();
  ASSERT_TRUE(WaitFor([&] { return Frame().isMaximized() && Frame().width() >= screen.width() - 20; }, 5s));
  Frame().resizeDocks({folders}, {333}, Qt::Horizontal);
  ASSERT_TRUE(WaitFor([&] { return std::abs(folders->width() - 333) <= 4; }, 5s)) << folders->width();
  RestartManager();
  folders = Frame().Pane(CMainFrame::kPaneMyFolders);
  EXPECT_TRUE(WaitFor([&] { return Frame().isMaximized() && std::abs(folders->width() - 333) <= 4; }, 5s))
      << "maximised " << Frame().isMaximized() << ", folders " << folders->width();
}

// Takes the pages the manager asks the desktop to open (a text browser
// stands in for the desktop's).
class CPageCatcher {
public:
  CPageCatcher() {
    QObject::connect(&m_browser, &QTextBrowser::sourceChanged, [this](const QUrl& url) { pages << url.toLocalFile(); });
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_browser, "setSource");
  }
  ~CPageCatcher() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QStringList pages;

private:
  QTextBrowser m_browser;
};

// F1 in the main window and the welcome dialog's Help button open the help
// pages that ship beside the program, in the desktop's browser.
TEST_F(CUserJourneyTest, F1AndHelpButtonsOpenThePagesBesideTheProgram) {
  CPageCatcher catcher;
  const QString help = QFileInfo(ProgramPath()).absolutePath() + QStringLiteral("/help/");
  OnNextDialog<CDlgWelcome>([](CDlgWelcome& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Help), Qt::LeftButton);
    dialog.StartServerBox()->setChecked(false);
    dialog.accept();
  });
  m_app = std::make_unique<CVexmiraMediaApp>(ProgramPath());
  ASSERT_TRUE(m_app->InitInstance());
  ASSERT_TRUE(WaitFor([&] { return !catcher.pages.isEmpty(); }, 10s));
  EXPECT_EQ(catcher.pages.value(0), help + QStringLiteral("30.html"));
  // The window the person works in is the active one.
  Frame().activateWindow();
  QApplication::setActiveWindow(&Frame());
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &Frame(), Qt::Key_F1);
  ASSERT_TRUE(WaitFor([&] { return catcher.pages.size() == 2; }, 5s));
  EXPECT_EQ(catcher.pages.value(1), help + QStringLiteral("19.html"));
  for (const QString& page : catcher.pages) EXPECT_TRUE(QFileInfo(page).isFile()) << page.toStdString();
}

// F1 in the Options sheet opens its page, as its Help button does.
TEST_F(CUserJourneyTest, F1InTheOptionsSheetOpensItsPage) {
  CPageCatcher catcher;
  StartManager();
  bool shown = false;
  OnNextDialog<CPSOptions>([&](CPSOptions& sheet) {
    shown = true;
    QApplication::setActiveWindow(&sheet);  // the sheet the person works in
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &sheet, Qt::Key_F1);
    sheet.reject();
  });
  ASSERT_NE(MenuCommand(vxm::cmd::kOptions), nullptr);
  MenuCommand(vxm::cmd::kOptions)->trigger();
  ASSERT_TRUE(shown);
  ASSERT_TRUE(WaitFor([&] { return !catcher.pages.isEmpty(); }, 5s));
  EXPECT_EQ(catcher.pages.value(0), QFileInfo(ProgramPath()).absolutePath() + QStringLiteral("/help/24.html"));
}

// Without a program to open web pages (none on PATH), F1 in the main window
// and Help > Help say where the page is.
TEST_F(CUserJourneyTest, HelpWithoutABrowserSaysWhereThePageIs) {
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  std::filesystem::create_directories(Root() + "empty-bin");
  setenv("PATH", (Root() + "empty-bin").c_str(), 1);
  unsetenv("BROWSER");
  StartManager();
  const QString page = QFileInfo(ProgramPath()).absolutePath() + QStringLiteral("/help/19.html");
  Frame().activateWindow();
  QApplication::setActiveWindow(&Frame());
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &Frame(), Qt::Key_F1);
  ASSERT_NE(MenuCommand(vxm::cmd::kHelp), nullptr);
  MenuCommand(vxm::cmd::kHelp)->trigger();
  setenv("PATH", saved.c_str(), 1);
  ASSERT_EQ(Prompt.Requests.size(), 2u) << Prompt.Texts();
  for (const CPromptRequest& request : Prompt.Requests) {
    EXPECT_EQ(request.mainInstruction, QStringLiteral("The help page could not be opened."));
    EXPECT_TRUE(request.content.endsWith(page)) << request.content.toStdString();
  }
}

}  // namespace
