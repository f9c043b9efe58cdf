// Start-up and shutdown of the manager: the real program once with a second
// start and a stop signal (log order, claimed queue rows, database
// integrity); in-process, start-ups that fail on bad input, the Remote
// Player pane over the media controller, the database move handed to the
// server program, the event watcher's posts, the splash, and a disk folder
// added in the running program walked by its threads.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/library/DBItemFile.h"
#include "core/db/SQLiteSetup.h"
#include "core/scan/ThreadWatchMutex.h"
#include "kit/LogManager.h"
#include "kit/Uuid.h"
#include "manager/ManagerProcess.h"
#include "manager/ManagerTestEnv.h"
#include "manager/dialogs/DlgDiskFolder.h"
#include "manager/dialogs/FolderDialogs.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/DlgSplashWindow.h"
#include "manager/shell/MainFrame.h"
#include "core/scan/WorkerThreads.h"
#include "manager/shell/RegisteredMessages.h"
#include "manager/shell/SingleInstance.h"
#include "manager/shell/SplashFactory.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/VexmiraMediaTreeView.h"
#include "platform/PidFile.h"
#include "support/MediaFixtures.h"
#include "support/NetNs.h"
#include "support/PeerProcess.h"

namespace {

using namespace std::chrono_literals;
using managertest::CManagerProcess;

// The worker threads in the order start-up starts them, then the control point's.
const char* const kThreadOrder[] = {
    "CThreadWatchMutex",       "CThreadProcessCriteria", "CThreadTranscoders",
    "CThreadProcessFiles",     "CThreadProcessFolders",  "CThreadWatchFolders",
    "CThreadStreamingStatus",  "CThreadTranscodingFolderSize", "CThreadProcessOnlineQueue",
    "UPnP control point",
};

std::string Query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string result;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        if (!result.empty()) result += ",";
        result += text ? reinterpret_cast<const char*>(text) : "NULL";
      }
    } else {
      result = std::string("error: ") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return result;
}

class CManagerStartupTest : public CManagerTestEnv {
protected:
  void SetUp() override {
    CManagerTestEnv::SetUp();
    CSQLiteSetup::Initialize();  // before this test's own SQLite use
    CDBFuncs::ResetForTest();
  }
  // A first run's welcome dialog would wait for a person: the tests take it
  // as shown (its posted message still reaches the window's filters).
  static void QuietWelcome(CVexmiraMediaApp& app) {
    if (app.MainFrame()) app.MainFrame()->WelcomeHook = [] {};
  }
  void TearDown() override {
    CDBFuncs::ResetForTest();
    CLogManager::Instance().SetEnabled(true);
    CLogManager::Instance().Reset();
    CManagerTestEnv::TearDown();
  }

  std::string DataFolder() const { return DataHome() + "VexmiraMedia/"; }
  void WritePreferences(const std::string& text) {
    QDir().mkpath(QString::fromStdString(Root() + "config/VexmiraMedia"));
    ASSERT_TRUE(vxmtest::WriteFile(Root() + "config/VexmiraMedia/VexmiraMedia.ini", text));
  }
  QStringList LogFiles() const {
    return QDir(QString::fromStdString(DataFolder() + "Logs")).entryList({"VexmiraMediaLog_*.txt"}, QDir::Files);
  }
  // The manager's log once it holds `text` (empty when it did not within `limit`).
  std::string WaitForLog(const std::string& text, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      const QStringList files = LogFiles();
      if (!files.isEmpty()) {
        const std::string log = vxmtest::ReadFile(DataFolder() + "Logs/" + files.front().toStdString());
        if (log.find(text) != std::string::npos) return log;
      }
      std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    return {};
  }
  // A program folder of the test's own: the manager's path in it, the device file beside it.
  QString ProgramFolder() {
    const std::string bin = Root() + "bin/";
    QDir().mkpath(QString::fromStdString(bin));
    const std::string devices = QFileInfo(VXM_MANAGER_EXE).absolutePath().toStdString() + "/VexmiraDevices.vxmx";
    EXPECT_TRUE(vxmtest::WriteFile(bin + "VexmiraDevices.vxmx", vxmtest::ReadFile(devices)));
    return QString::fromStdString(bin);
  }
};

TEST_F(CManagerStartupTest, RunsOnceLogsItsStartInOrderAndStopsCleanly) {
  WritePreferences("[Settings]\nlogSetting=2\n");
  CManagerProcess manager;
  ASSERT_TRUE(manager.Start(Root() + "manager.out"));
  const std::string log = WaitForLog("Starting thread: UPnP control point", 5s);
  ASSERT_FALSE(log.empty()) << vxmtest::ReadFile(Root() + "manager.out");
  size_t at = log.find("================= Vexmira Media GUI =================");
  ASSERT_NE(at, std::string::npos);
  at = log.find("Version: ", at);
  ASSERT_NE(at, std::string::npos);
  for (const char* thread : kThreadOrder) {
    const size_t next = log.find(std::string("Starting thread: ") + thread, at);
    ASSERT_NE(next, std::string::npos) << thread << " not started after the previous one";
    at = next;
  }

  // Rows claimed by each program: the manager's go back to waiting at its stop.
  const std::string helper = DataFolder() + "VexmiraMediaHelper.vxm";
  ASSERT_EQ(Query(helper, "INSERT INTO ItemsToProcess (ItemID,ItemType,Path,Status,FileOrigin) VALUES "
                          "(9001,1,'/none/a.mp3',1,2),(9002,1,'/none/b.mp3',1,1)"),
            "");

  CManagerProcess second;
  ASSERT_TRUE(second.Start(Root() + "second.out"));
  int code = -2;
  ASSERT_TRUE(second.WaitExit(2s, code)) << "a second start did not end";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(LogFiles().size(), 1) << LogFiles().join(' ').toStdString();

  std::chrono::milliseconds took{0};
  ASSERT_TRUE(manager.SignalAndWait(SIGTERM, 30s, code, took)) << "SIGTERM did not end the manager";
  EXPECT_EQ(code, 0);
  EXPECT_NE(WaitForLog("======================== End =========================", 1s), "");
  EXPECT_EQ(Query(helper, "SELECT COUNT(*) FROM ItemsToProcess WHERE Status=1 AND FileOrigin=2"), "0");
  EXPECT_EQ(Query(helper, "SELECT Status FROM ItemsToProcess WHERE ItemID=9002"), "1");
  for (const char* file : {"VexmiraMediaMain.vxm", "VexmiraMediaHelper.vxm", "VexmiraMediaConfig.vxm"})
    EXPECT_EQ(Query(DataFolder() + file, "PRAGMA integrity_check"), "ok") << file;
  EXPECT_EQ(vxm::CPidFile::Holder(CSingleInstance::LockPath().toStdString()), 0);
}

TEST_F(CManagerStartupTest, SigintEndsItAsSigtermDoes) {
  WritePreferences("[Settings]\nlogSetting=2\n");
  CManagerProcess manager;
  ASSERT_TRUE(manager.Start(Root() + "manager.out"));
  ASSERT_NE(WaitForLog("Starting thread: UPnP control point", 5s), "");
  int code = -2;
  std::chrono::milliseconds took{0};
  ASSERT_TRUE(manager.SignalAndWait(SIGINT, 30s, code, took));
  EXPECT_EQ(code, 0);
  EXPECT_NE(WaitForLog("======================== End =========================", 1s), "");
}

// The running manager finds a renderer on the namespace's second address,
// starts its remote player, and stops that player before its control point
// when it ends.
TEST_F(CManagerStartupTest, AFoundRendererGetsItsPlayerWhichStopsWithTheManager) {
  VXM_REQUIRE_NETNS();
  if (std::system("command -v gmediarender >/dev/null 2>&1") != 0) GTEST_SKIP() << "gmediarender is not installed";
  WritePreferences("[Settings]\nlogSetting=2\n");
  const std::string rendererLog = Root() + "gmediarender.out";
  const std::string uuid = CUuid::Generate();
  vxmtest::CPeerProcess renderer;
  ASSERT_TRUE(renderer.Start({"gmediarender", "-I", vxmtest::kVethB, "-p", "49710", "-f", "Startup Renderer", "-u",
                              uuid, "--gstout-audiopipe", "fakesink", "--gstout-videosink", "fakesink",
                              "--logfile", "stdout"},
                             rendererLog));
  for (const auto end = std::chrono::steady_clock::now() + 30s;
       std::chrono::steady_clock::now() < end &&
       vxmtest::ReadFile(rendererLog).find("Ready for rendering") == std::string::npos;)
    std::this_thread::sleep_for(20ms);
  CManagerProcess manager;
  ASSERT_TRUE(manager.Start(Root() + "manager.out"));
  // The search is answered within its MX of 5 s; with the whole suite
  // announcing from the same addresses the control point may read the renderer
  // only at its next search (50 s later).
  ASSERT_NE(WaitForLog("Running remote player thread: " + uuid, 60s), "")
      << vxmtest::ReadFile(Root() + "manager.out");
  int code = -2;
  std::chrono::milliseconds took{0};
  ASSERT_TRUE(manager.SignalAndWait(SIGTERM, 30s, code, took));
  EXPECT_EQ(code, 0);
  const std::string log = WaitForLog("======================== End =========================", 1s);
  const size_t stopped = log.find("Stopped remote player thread");
  ASSERT_NE(stopped, std::string::npos);
  EXPECT_LT(stopped, log.find("======================== End ========================="));
  EXPECT_EQ(log.find("did not stop in time"), std::string::npos);
}

struct CBadInput {
  const char* name;
  std::function<void(const std::string& dataFolder, const std::string& dataHome)> make;
  const char* message;
};

TEST_F(CManagerStartupTest, BadInputIsSaidAndNothingStaysRunning) {
  const CBadInput cases[] = {
      {"broken device file",
       [](const std::string& data, const std::string&) {
         vxmtest::WriteFile(data + "VexmiraDevices.vxmx", "<VexmiraDevices><Device");
       },
       "Failed to load device definitions!"},
      {"main database not a database",
       [](const std::string& data, const std::string&) {
         vxmtest::WriteFile(data + "VexmiraMediaMain.vxm", std::string(4096, 'x'));
       },
       "Failed to open the main database!"},
      {"configuration database not a database",
       [](const std::string& data, const std::string&) {
         vxmtest::WriteFile(data + "VexmiraMediaConfig.vxm", std::string(4096, 'x'));
       },
       "Failed to open the config db!"},
      {"data folder is a file",
       [](const std::string& data, const std::string&) {
         vxmtest::RemoveTree(data);
         vxmtest::WriteFile(data.substr(0, data.size() - 1), "not a folder");
       },
       "cannot be written to"},
  };
  const QString programs = ProgramFolder();
  for (const CBadInput& bad : cases) {
    SCOPED_TRACE(bad.name);
    CDBFuncs::ResetForTest();
    vxmtest::RemoveTree(DataFolder());
    unlink(DataFolder().substr(0, DataFolder().size() - 1).c_str());
    QDir().mkpath(QString::fromStdString(DataFolder()));
    bad.make(DataFolder(), DataHome());
    Prompt.Requests.clear();
    {
      CVexmiraMediaApp app(programs + "VexmiraMedia");
      EXPECT_FALSE(app.InitInstance());
      EXPECT_EQ(app.ExitInstance(1), 1);
      ASSERT_EQ(Prompt.Requests.size(), 1u);
      EXPECT_TRUE(Prompt.Requests[0].mainInstruction.contains(QString::fromLatin1(bad.message)))
          << Prompt.Requests[0].mainInstruction.toStdString();
      EXPECT_EQ(app.Threads(), nullptr);
      EXPECT_EQ(app.MainFrame(), nullptr);
      EXPECT_EQ(app.Splash().Window(), nullptr);
    }
    EXPECT_EQ(vxm::CPidFile::Holder(CSingleInstance::LockPath().toStdString()), 0);
  }
  unlink(DataFolder().substr(0, DataFolder().size() - 1).c_str());
}

// Counts the folder updates and welcome messages that reach a window.
class CUpdateCounter : public QObject {
public:
  int count = 0;
  int welcomes = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == CRegisteredMessages::UpdateFolders()) ++count;
    if (event->type() == CRegisteredMessages::WelcomeDialog()) ++welcomes;
    return false;
  }
};

TEST_F(CManagerStartupTest, FullStartInProcessThenTheMoveGoesToTheServerProgram) {
  const QString programs = ProgramFolder();
  const std::string record = Root() + "movedbs.txt";
  ASSERT_TRUE(vxmtest::WriteFile(programs.toStdString() + "VexmiraMediaServer",
                                 "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record +
                                     ".part' && mv '" + record + ".part' '" + record + "'\n"));
  chmod((programs.toStdString() + "VexmiraMediaServer").c_str(), 0700);
  const std::string folder = Root() + "a b/c\"d";
  {
    CVexmiraMediaApp app(programs + "VexmiraMedia");
    ASSERT_TRUE(app.InitInstance());
    QuietWelcome(app);
    EXPECT_TRUE(app.FirstRun());
    ASSERT_NE(app.MainFrame(), nullptr);
    EXPECT_TRUE(app.MainFrame()->isVisible());
    ASSERT_NE(app.Threads(), nullptr);
    EXPECT_NE(app.Threads()->FileQueue(), nullptr);
    EXPECT_EQ(app.Splash().Window(), nullptr);  // closed once start-up ended
    // The Remote Player pane holds the renderer list and the playlist over the media controller.
    EXPECT_NE(app.MediaController(), nullptr);
    EXPECT_NE(app.PlayerDirectory(), nullptr);
    ASSERT_NE(app.RendererView.data(), nullptr);
    EXPECT_NE(app.PlaylistView.data(), nullptr);

    // Only indexes 3 to 6 post the folder update; the first run posts the welcome.
    CUpdateCounter counter;
    app.MainFrame()->installEventFilter(&counter);
    for (int index = 0; index <= 8; ++index) app.WatchMutexCallback(index);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.count, 4);
    EXPECT_EQ(counter.welcomes, 1);
    app.MainFrame()->removeEventFilter(&counter);

    app.PendingDatabaseFolder = QString::fromStdString(folder);
    EXPECT_EQ(app.ExitInstance(0), 0);
    EXPECT_EQ(app.Threads(), nullptr);
    EXPECT_EQ(app.MainFrame(), nullptr);
    EXPECT_EQ(app.MediaController(), nullptr);
    EXPECT_EQ(app.RendererView.data(), nullptr);
  }
  for (int i = 0; i < 250 && !QFile::exists(QString::fromStdString(record)); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(vxmtest::ReadFile(record), "movedbs\n" + folder + "\n");

  // The library exists now: no first run any more.
  CDBFuncs::ResetForTest();
  CVexmiraMediaApp again(programs + "VexmiraMedia");
  ASSERT_TRUE(again.InitInstance());
  QuietWelcome(again);
  EXPECT_FALSE(again.FirstRun());
  CUpdateCounter counter;
  again.MainFrame()->installEventFilter(&counter);
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.welcomes, 0);
  again.MainFrame()->removeEventFilter(&counter);
  EXPECT_EQ(again.ExitInstance(0), 0);
}

// In the running program, Add Disk Folder on the Music folder opens the disk
// folder dialog (its folder chooser and OK scripted) and the start-up's
// worker threads walk the folder: its three clips come into the library.
TEST_F(CManagerStartupTest, AddDiskFolderInTheRunningProgramWalksTheFolder) {
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string media = Root() + "clips/";
  ASSERT_EQ(mkdir(media.c_str(), 0700), 0);
  for (const char* name : {"one.wav", "two.wav", "three.wav"}) ASSERT_FALSE(vxmtest::MakeWav(media, 1, name).empty());
  CVexmiraMediaApp app(ProgramFolder() + "VexmiraMedia");
  ASSERT_TRUE(app.InitInstance());
  QuietWelcome(app);
  auto* tree = qobject_cast<CVexmiraMediaTreeView*>(app.TreeView.data());
  ASSERT_NE(tree, nullptr);
  auto* dialogs = dynamic_cast<CFolderDialogs*>(&tree->Dialogs());
  ASSERT_NE(dialogs, nullptr);
  dialogs->ChooseFolder = [&media](QWidget*) { return QString::fromStdString(media); };
  CDB* db = CDB::GetDB(false);
  ASSERT_NE(db, nullptr);
  const int64_t music = db->GetFolderIDBySubtype(3);
  tree->SelectFolder(music);

  // OK on the dialog once it shows (and on any other that follows, counted).
  std::vector<std::string> shown;
  QTimer script;
  int ticks = 0;
  QObject::connect(&script, &QTimer::timeout, [&] {
    if (++ticks > 500) script.stop();
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      shown.push_back(dialog->metaObject()->className());
      dialog->accept();
    }
  });
  script.start(10);
  app.MainFrame()->Commands().Execute(vxm::cmd::kAddDiskFolder);
  script.stop();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), CDlgDiskFolder::staticMetaObject.className());

  const CFolderTreeItem* parent = tree->FindItem(music);
  ASSERT_NE(parent, nullptr);
  int64_t id = 0;
  for (const auto& child : parent->Children)
    if (child->Folder->Type == 32) id = child->Folder->ID;
  ASSERT_GT(id, 0);
  CDB::FileList listed;
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end && listed.size() < 3) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(20ms);
    listed.clear();
    db->GetItemsFiles(id, listed, 0, 0, false);
  }
  ASSERT_EQ(listed.size(), 3u);
  std::vector<std::string> names;
  for (const auto& file : listed)
    names.push_back(QFileInfo(QString::fromStdString(file->Path)).fileName().toStdString());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one.wav", "three.wav", "two.wav"}));
  EXPECT_EQ(app.ExitInstance(0), 0);
}

// A later start hands its activation to the running manager, whose window
// comes back from the minimised state, and ends with 0.
TEST_F(CManagerStartupTest, ASecondStartBringsTheRunningWindowToTheFront) {
  CVexmiraMediaApp app(ProgramFolder() + "VexmiraMedia");
  ASSERT_TRUE(app.InitInstance());
  QuietWelcome(app);
  app.MainFrame()->showMinimized();
  QCoreApplication::processEvents();
  ASSERT_TRUE(app.MainFrame()->windowState() & Qt::WindowMinimized);
  CManagerProcess second;
  ASSERT_TRUE(second.Start(Root() + "second.out"));
  int code = -2;
  bool ended = false;
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < end &&
         (!ended || (app.MainFrame()->windowState() & Qt::WindowMinimized))) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!ended) ended = second.WaitExit(0ms, code);
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(app.MainFrame()->windowState() & Qt::WindowMinimized);
  EXPECT_EQ(app.ExitInstance(0), 0);
}

// The lock is held but nobody answers on the socket (another account's
// manager, say): the box says so, and the start ends at once without a
// database or a log file.
TEST_F(CManagerStartupTest, AHeldLockWithoutAnAnswerIsSaidAndEndsAtOnce) {
  vxm::CPidFile other;
  ASSERT_TRUE(other.Acquire(CSingleInstance::LockPath().toStdString()));
  CVexmiraMediaApp app(ProgramFolder() + "VexmiraMedia");
  EXPECT_TRUE(app.InitInstance());
  QuietWelcome(app);
  EXPECT_TRUE(app.EndsAtOnce());
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_TRUE(Prompt.Requests[0].mainInstruction.contains(QStringLiteral("cannot be found")));
  EXPECT_EQ(app.ExitInstance(0), 0);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(DataFolder() + "VexmiraMediaConfig.vxm")));
  EXPECT_TRUE(LogFiles().isEmpty());
}

// The database chooses between off and normal; the preference turns logging
// on (1) or verbose (2); other values leave the database's choice. Off writes
// no log file.
TEST_F(CManagerStartupTest, LoggingFollowsTheDatabaseAndThePreference) {
  struct CCase {
    bool database;
    const char* preference;
    bool on;
    bool verbose;
  };
  const CCase cases[] = {
      {false, "", false, false}, {false, "logSetting=1\n", true, false}, {false, "logSetting=2\n", true, true},
      {false, "logSetting=3\n", false, false}, {true, "logSetting=3\n", true, false},
  };
  const QString programs = ProgramFolder();
  for (const CCase& test : cases) {
    SCOPED_TRACE(std::string(test.database ? "database on, " : "database off, ") + test.preference);
    CDBFuncs::ResetForTest();
    vxmtest::RemoveTree(DataFolder());
    CDBConfig* config = CDBConfig::GetDB(false, true);
    ASSERT_TRUE(config && config->IsOpen());
    ASSERT_TRUE(config->SetLogging(test.database));
    CDBFuncs::ResetForTest();
    WritePreferences(std::string("[Settings]\n") + test.preference);
    {
      CVexmiraMediaApp app(programs + "VexmiraMedia");
      ASSERT_TRUE(app.InitInstance());
      QuietWelcome(app);
      EXPECT_EQ(app.LoggingOn, test.on);
      EXPECT_EQ(app.VerboseLogging, test.verbose);
      EXPECT_EQ(app.ExitInstance(0), 0);
    }
    EXPECT_EQ(LogFiles().size(), test.on ? 1 : 0);
  }
}

// A worker thread that does not start ends the start-up; what had started
// stops again (here the event watcher fails: another watcher of the manager's
// side holds its socket).
TEST_F(CManagerStartupTest, AThreadThatFailsToStartStopsTheRest) {
  WritePreferences("[Settings]\nlogSetting=2\n");
  CThreadWatchMutex holder(nullptr, nullptr, [](int) {});
  ASSERT_EQ(holder.Start(), 0);
  {
    CVexmiraMediaApp app(ProgramFolder() + "VexmiraMedia");
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.ExitInstance(1), 1);
    EXPECT_EQ(app.Threads(), nullptr);
    EXPECT_EQ(app.MainFrame(), nullptr);
    EXPECT_EQ(app.MediaController(), nullptr);
    EXPECT_EQ(app.RendererView.data(), nullptr);
  }
  EXPECT_EQ(LogCount("Failed to start mutex watching thread!"), 1);
  EXPECT_EQ(LogCount("Starting thread: CThreadProcessCriteria"), 0);
  EXPECT_TRUE(Prompt.Requests.empty());  // the log says it, as for every thread
  holder.Stop();
  holder.Wait(5000);
}

TEST_F(CManagerStartupTest, SplashTakesTextsHiddenAndClosesOnce) {
  CSplashFactory splash;
  EXPECT_FALSE(splash.Close(nullptr));  // never made: nothing to wait for
  splash.SetStatusText(QStringLiteral("ignored"));
  ASSERT_TRUE(splash.Create(false));
  ASSERT_NE(splash.Window(), nullptr);
  EXPECT_FALSE(splash.Window()->isVisible());
  EXPECT_EQ(splash.Window()->Line(2), QStringLiteral("Loading..."));
  EXPECT_EQ(splash.Window()->size(), QSize(CDlgSplashWindow::kWidth, CDlgSplashWindow::kHeight));
  splash.SetTexts(QStringLiteral("Vexmira Media"), QStringLiteral("Welcome!"), QStringLiteral("Initializing..."));
  for (const char* text : {"Loading devices...", "Opening databases...", "Starting UPnP..."})
    splash.SetStatusText(QString::fromLatin1(text));
  EXPECT_EQ(splash.Window()->Line(0), QStringLiteral("Vexmira Media"));
  EXPECT_EQ(splash.Window()->Line(2), QStringLiteral("Starting UPnP..."));
  EXPECT_TRUE(splash.Window()->BottomLine().contains(QStringLiteral("Oskavel")));
  EXPECT_TRUE(splash.Close(nullptr));
  EXPECT_FALSE(splash.Close(nullptr));
}

}  // namespace
