// The main frame offscreen, with stand-in views: its default dock layout and
// that layout in a second window, the quick filter's keys, the Devices
// commands behind the Status tab, the status-bar text, the server button
// driving a stub server program, and the renderer menu following the network.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTest>
#include <QToolBar>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "manager/FakeViews.h"
#include "manager/ManagerTestEnv.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/ControlRendererList.h"
#include "manager/shell/ControlServer.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Profile.h"
#include "manager/shell/QuickFilterEdit.h"
#include "manager/shell/RegisteredMessages.h"
#include "manager/shell/ServerProgram.h"
#include "manager/shell/ServiceStatus.h"
#include "manager/shell/UpdateCheck.h"
#include "manager/shell/WindowNotifier.h"
#include "platform/ServiceRecord.h"
#include "support/TestEnv.h"

namespace {

using namespace vxm::cmd;

class CMainFrameTest : public CManagerTestEnv {
protected:
  void SetUp() override {
    CManagerTestEnv::SetUp();
    m_app = std::make_unique<CVexmiraMediaApp>(QCoreApplication::applicationFilePath());
    Setup.views = &Views;
    Setup.service = &Service;
    Setup.renderers = &Renderers;
    Setup.serverProgram = QString::fromStdString(Root() + "no-server");
  }
  void TearDown() override {
    m_app.reset();
    CManagerTestEnv::TearDown();
  }

  // The docks' arrangement: area, open, front tab.
  struct SLayout {
    Qt::DockWidgetArea folders;
    bool foldersOpen, statusFront, devicesFront, playerOpen, statusWithDevices;
    bool operator==(const SLayout&) const = default;
  };
  static SLayout LayoutOf(const CMainFrame& frame) {
    return {frame.dockWidgetArea(frame.Pane(CMainFrame::kPaneMyFolders)),
            !frame.Pane(CMainFrame::kPaneMyFolders)->isHidden(),
            frame.IsPaneInFront(CMainFrame::kPaneStatus),
            frame.IsPaneInFront(CMainFrame::kPaneDevices),
            !frame.Pane(CMainFrame::kPaneRemotePlayer)->isHidden(),
            frame.tabifiedDockWidgets(frame.Pane(CMainFrame::kPaneStatus))
                .contains(frame.Pane(CMainFrame::kPaneDevices))};
  }
  static void ShowActive(CMainFrame& frame) {
    frame.resize(1100, 700);
    frame.show();
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, 10000));
  }

  CFakeViews Views;
  CFakeServiceStatus Service;
  CFakeRenderers Renderers;
  CMainFrameSetup Setup;
  std::unique_ptr<CVexmiraMediaApp> m_app;
};

TEST_F(CMainFrameTest, DefaultDockLayoutAndItsSurvivalIntoASecondWindow) {
  const SLayout defaults{Qt::LeftDockWidgetArea, true, true, false, false, true};
  const SLayout changed{Qt::LeftDockWidgetArea, false, false, true, true, true};
  {
    CMainFrame frame(Setup);
    ShowActive(frame);
    EXPECT_EQ(LayoutOf(frame), defaults);
    EXPECT_EQ(frame.dockWidgetArea(frame.Pane(CMainFrame::kPaneStatus)), Qt::BottomDockWidgetArea);
    EXPECT_EQ(frame.dockWidgetArea(frame.Pane(CMainFrame::kPaneRemotePlayer)), Qt::RightDockWidgetArea);
    EXPECT_EQ(Views.StatusViews, 1);  // made when its pane first showed
    EXPECT_EQ(Views.Items->Filter, frame.QuickFilter());

    // The pane toggles of the View menu: close My Folders, open the player.
    frame.UpdateCommandUi();
    EXPECT_TRUE(frame.Commands().Action(kPaneMyFolders)->isChecked());
    frame.Commands().Execute(kPaneMyFolders);
    frame.Commands().Execute(kPaneRemotePlayer);
    frame.Pane(CMainFrame::kPaneDevices)->raise();
    QTRY_COMPARE_WITH_TIMEOUT(LayoutOf(frame), changed, 10000);
    frame.UpdateCommandUi();
    EXPECT_FALSE(frame.Commands().Action(kPaneMyFolders)->isChecked());
    EXPECT_TRUE(frame.Commands().Action(kPaneRemotePlayer)->isChecked());
    frame.SaveLayout();
  }
  {
    CMainFrame second(Setup);
    ShowActive(second);
    QTRY_COMPARE_WITH_TIMEOUT(LayoutOf(second), changed, 10000);
  }
  // A layout that cannot be read leaves the built-in one.
  CProfile::WriteBinary(QStringLiteral("DockingPaneLayouts"), QStringLiteral("VXMLayout"), QByteArray("garbage"));
  CMainFrame third(Setup);
  ShowActive(third);
  QTRY_COMPARE_WITH_TIMEOUT(LayoutOf(third), defaults, 10000);
}

TEST_F(CMainFrameTest, EscapeClearsTheQuickFilterAndDeleteStaysInIt) {
  CMainFrame frame(Setup);
  ShowActive(frame);
  Views.Items->Enabled.insert(kDelete);
  frame.UpdateCommandUi();
  CQuickFilterEdit* filter = frame.QuickFilter();
  filter->setFocus();
  QTRY_VERIFY_WITH_TIMEOUT(filter->hasFocus(), 10000);
  QTest::keyClicks(filter, QStringLiteral("abc"));
  QTest::keyClick(filter, Qt::Key_Home);
  QTest::keyClick(filter, Qt::Key_Delete);
  EXPECT_EQ(filter->text(), QStringLiteral("bc"));
  EXPECT_EQ(Views.Items->Runs[kDelete], 0);
  QTest::keyClick(filter, Qt::Key_Escape);
  EXPECT_TRUE(filter->text().isEmpty());
  EXPECT_TRUE(frame.isVisible());

  // Elsewhere Delete is the Delete command of the focused view.
  Views.Items->setFocus();
  QTRY_VERIFY_WITH_TIMEOUT(Views.Items->hasFocus(), 10000);
  QTest::keyClick(Views.Items, Qt::Key_Delete);
  EXPECT_EQ(Views.Items->Runs[kDelete], 1);
  Views.Tree->Enabled.insert(kDelete);
  Views.Tree->setFocus();
  QTRY_VERIFY_WITH_TIMEOUT(Views.Tree->hasFocus(), 10000);
  frame.UpdateCommandUi();
  QTest::keyClick(Views.Tree, Qt::Key_Delete);
  EXPECT_EQ(Views.Tree->Runs[kDelete], 1);
  EXPECT_EQ(Views.Items->Runs[kDelete], 1);
}

TEST_F(CMainFrameTest, DevicesCommandsAreDisabledWhileTheStatusTabIsInFront) {
  CMainFrame frame(Setup);
  ShowActive(frame);
  // One device selected: the view enables all of its commands.
  for (int id : {kDeviceEdit, kDeviceDelete, kDeviceRefresh, kDeviceDeleteAll, kDeviceDeleteTranscoded})
    Views.Devices->Enabled.insert(id);
  const int gated[] = {kDeviceEdit, kDeviceDelete, kDeviceRefresh, kDeviceDeleteAll};
  ASSERT_TRUE(frame.IsPaneInFront(CMainFrame::kPaneStatus));
  frame.UpdateCommandUi();
  for (int id : gated) {
    EXPECT_FALSE(frame.Commands().Action(id)->isEnabled()) << id;
    frame.Commands().Execute(id);
    EXPECT_EQ(Views.Devices->Runs[id], 0) << id;
  }
  EXPECT_TRUE(frame.Commands().Action(kDeviceDeleteTranscoded)->isEnabled());

  frame.Pane(CMainFrame::kPaneDevices)->raise();
  QTRY_VERIFY_WITH_TIMEOUT(frame.IsPaneInFront(CMainFrame::kPaneDevices), 10000);
  frame.UpdateCommandUi();
  for (int id : gated) {
    EXPECT_TRUE(frame.Commands().Action(id)->isEnabled()) << id;
    frame.Commands().Execute(id);
    EXPECT_EQ(Views.Devices->Runs[id], 1) << id;
  }
}

TEST_F(CMainFrameTest, StatusBarTellsTheSelectedFoldersCounts) {
  CMainFrame frame(Setup);
  struct SCase {
    bool selected;
    int64_t folders, files;
    const char* text;
  };
  const SCase cases[] = {
      {false, 0, 0, "Loading..."},
      {true, 3, 1200, "Folders: <b>3</b>, Files: <b>1,200</b>"},
      {true, 0, 1200, "Files: <b>1,200</b>"},
      {true, 2, 0, "Folders: <b>2</b>"},
      {true, 0, 0, "&lt;empty&gt;"},
  };
  for (const SCase& c : cases) {
    Views.Tree->Selected = c.selected;
    Views.Tree->Folders = c.folders;
    Views.Tree->Files = c.files;
    EXPECT_EQ(frame.FolderInfoText().toStdString(), c.text);
  }
}

// Counts the events of one type that reach the object it watches.
class CEventCounter : public QObject {
public:
  explicit CEventCounter(QEvent::Type type) : m_type(type) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == m_type) ++Count;
    return QObject::eventFilter(watched, event);
  }
  int Count = 0;

private:
  QEvent::Type m_type;
};

// The watcher's folder changes reach the frame from a worker thread and go on
// to the folder tree; without a tree they are dropped.
TEST_F(CMainFrameTest, FolderUpdatesGoOnToTheTreeAndAreDroppedWithoutIt) {
  CMainFrame frame(Setup);
  CEventCounter counter(CRegisteredMessages::UpdateFolders());
  Views.Tree->installEventFilter(&counter);
  CWindowNotifier toFrame(&frame);
  auto postTwice = [&toFrame] {
    std::thread worker([&toFrame] {
      toFrame.Post(CRegisteredMessages::kUpdateFolders);
      toFrame.Post(CRegisteredMessages::kUpdateFolders);
    });
    worker.join();
  };
  postTwice();
  QTRY_COMPARE_WITH_TIMEOUT(counter.Count, 2, 10000);
  m_app->TreeView = nullptr;
  postTwice();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(counter.Count, 2);
}

// A renderer view with nothing but its loop switch.
class CLoopingRenderers : public QWidget, public IRendererView {
public:
  bool OnCommand(int) override { return false; }
  bool OnUpdateCommand(int, CCommandState&) override { return false; }
  bool LoopPlayback() const override { return Loop; }
  void SetLoopPlayback(bool loop) override { Loop = loop; }
  bool Loop = false;
};

// Refresh and Loop Playback of the frame, the stored placement, and the
// layout lock.
TEST_F(CMainFrameTest, RefreshLoopPlacementAndLock) {
  CMainFrame frame(Setup);
  frame.Commands().Execute(kRefresh);
  EXPECT_EQ(Views.Tree->Refreshes, 1);

  frame.UpdateCommandUi();
  EXPECT_FALSE(frame.Commands().Action(kLoopPlayback)->isEnabled());  // no renderer view
  CLoopingRenderers renderers;
  m_app->RendererView = &renderers;
  for (const bool loop : {true, false}) {
    frame.Commands().Execute(kLoopPlayback);
    frame.UpdateCommandUi();
    EXPECT_EQ(renderers.Loop, loop);
    EXPECT_EQ(frame.Commands().Action(kLoopPlayback)->isChecked(), loop);
    EXPECT_EQ(CProfile::GetInt(QStringLiteral("Settings"), QStringLiteral("loopRemotePlayerPlayback"), -1),
              loop ? 1 : 0);
  }
  m_app->RendererView = nullptr;

  frame.resize(900, 640);
  frame.SaveLayout();
  const QByteArray stored = CProfile::GetBinary(QStringLiteral("Settings"), QStringLiteral("mainFrame"));
  ASSERT_FALSE(stored.isEmpty());
  {
    CMainFrame second(Setup);
    EXPECT_TRUE(second.RestorePlacement(false));
    EXPECT_EQ(second.size(), QSize(900, 640));
  }
  frame.resize(700, 500);
  frame.SetKeepDefaultLayout(true);
  frame.SaveLayout();  // kept: nothing written
  EXPECT_EQ(CProfile::GetBinary(QStringLiteral("Settings"), QStringLiteral("mainFrame")), stored);
  CProfile::WriteBinary(QStringLiteral("Settings"), QStringLiteral("mainFrame"), QByteArray("not a placement"));
  EXPECT_FALSE(CMainFrame(Setup).RestorePlacement(false));

  frame.LockLayout(true);
  for (int pane : {CMainFrame::kPaneMyFolders, CMainFrame::kPaneStatus, CMainFrame::kPaneDevices})
    EXPECT_EQ(frame.Pane(pane)->features(), QDockWidget::NoDockWidgetFeatures) << pane;
  EXPECT_FALSE(frame.MainToolBar()->isMovable());
  frame.LockLayout(false);
  EXPECT_TRUE(frame.Pane(CMainFrame::kPaneStatus)->features().testFlag(QDockWidget::DockWidgetMovable));
  EXPECT_TRUE(frame.MainToolBar()->isMovable());
}

TEST_F(CMainFrameTest, FirstFillNeedsTheFolderTree) {
  CMainFrame frame(Setup);
  EXPECT_TRUE(frame.InitialPopulate());
  EXPECT_EQ(Views.Devices->Populated, 1);
  Views.Tree->Populates = false;
  EXPECT_FALSE(frame.InitialPopulate());
  m_app->TreeView = nullptr;
  EXPECT_FALSE(frame.InitialPopulate());
  EXPECT_EQ(LogCount("Tree view missing!"), 1);
}

TEST_F(CMainFrameTest, ServerButtonFollowsTheServiceAndRunsTheServerProgram) {
  const std::string log = Root() + "argv.log";
  const std::string stub = Root() + "VexmiraMediaServer";
  ASSERT_TRUE(vxmtest::WriteFile(stub, "#!/bin/sh\necho \"$@\" >> '" + log + "'\n"));
  chmod(stub.c_str(), 0700);
  Setup.serverProgram = QString::fromStdString(stub);
  CMainFrame frame(Setup);
  CControlServer* button = frame.ServerControl();
  ASSERT_TRUE(frame.MainToolBar()->actions().contains(button->Action()));

  struct SCase {
    uint32_t state;
    int command;
    const char* caption;
    const char* runs;  // what the click makes the server program do
  };
  const SCase cases[] = {
      {vxm::service::kStopped, kStartServer, "Start Server", "start\n"},
      {vxm::service::kStartPending, kServerPending, "Pending...", ""},
      {vxm::service::kRunning, kStopServer, "Stop Server", "stop\n"},
      {vxm::service::kNotInstalled, kStartServer, "Start Server", "install\nstart\n"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.caption);
    std::remove(log.c_str());
    Service.State = c.state;
    frame.UpdateCommandUi();
    EXPECT_EQ(button->CommandId(), c.command);
    EXPECT_EQ(button->Action()->text().toStdString(), c.caption);
    EXPECT_TRUE(button->Action()->isEnabled());
    EXPECT_EQ(frame.Commands().Action(kStartServer)->isEnabled(), c.command == kStartServer);
    EXPECT_EQ(frame.Commands().Action(kStopServer)->isEnabled(), c.command == kStopServer);
    const size_t prompts = Prompt.Requests.size();
    button->Action()->trigger();
    if (*c.runs) {
      QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(vxmtest::ReadFile(log)), QString::fromLatin1(c.runs), 20000);
      QTRY_VERIFY_WITH_TIMEOUT(!frame.Server().Busy(), 20000);
    } else {
      ASSERT_EQ(Prompt.Requests.size(), prompts + 1);
      EXPECT_EQ(Prompt.Requests.back().mainInstruction, CMsg(625).Text());
      EXPECT_FALSE(frame.Server().Busy());
    }
  }
  // A missing server program is only logged.
  CMainFrameSetup missing = Setup;
  missing.serverProgram = QString::fromStdString(Root() + "missing/VexmiraMediaServer");
  CMainFrame other(missing);
  Service.State = vxm::service::kStopped;
  other.Commands().Execute(kStartServer);
  EXPECT_EQ(LogCount("Execution error: 2"), 1);
  EXPECT_FALSE(other.Server().Busy());
}

// The server button's second click while the first click's word still runs
// (Stop Server once the starting server shows as running, Start Server once
// the stopping one has let go): the first word's end is no failure, though the
// state it leaves is not the one it made. A word nobody turned around is still
// judged by that state.
TEST_F(CMainFrameTest, ServerButtonTurnedAroundBeforeTheWordEndsIsNoFailure) {
  const std::string stub = Root() + "VexmiraMediaServer";
  ASSERT_TRUE(vxmtest::WriteFile(stub, "#!/bin/sh\ni=0\nwhile [ -e '" + Root() +
                                           "hold-'\"$1\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"));
  chmod(stub.c_str(), 0700);
  Setup.serverProgram = QString::fromStdString(stub);
  CMainFrame frame(Setup);
  QAction* button = frame.ServerControl()->Action();
  const auto click = [&](const char* caption) {
    frame.UpdateCommandUi();
    EXPECT_EQ(button->text().toStdString(), caption);
    button->trigger();
  };
  constexpr uint32_t kStopped = vxm::service::kStopped, kRunning = vxm::service::kRunning;
  struct SCase {
    const char* name;
    uint32_t state;      // before the first click, and after the first word (the click did nothing)
    bool turnedAround;   // the opposite click follows while the first word runs
    const char* prompt;  // "" for none
  };
  const SCase cases[] = {
      {"a start that left the service stopped", kStopped, false, "The media server could not be started."},
      {"a stop that left it running", kRunning, false, "The media server could not be stopped."},
      {"a start stopped before its word ended", kStopped, true, ""},
      {"a stop started again before its word ended", kRunning, true, ""},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool starts = c.state == kStopped;
    const std::string hold = Root() + (starts ? "hold-start" : "hold-stop");
    const size_t prompts = Prompt.Requests.size();
    Service.State = c.state;
    if (c.turnedAround) {
      ASSERT_TRUE(vxmtest::WriteFile(hold, ""));
    }
    click(starts ? "Start Server" : "Stop Server");
    if (c.turnedAround) {
      // The daemon holds its PID file (or has let it go) before the word ends.
      Service.State = starts ? kRunning : kStopped;
      QSignalSpy ended(&frame.Server(), &CServerProgram::RunEnded);
      click(starts ? "Stop Server" : "Start Server");
      Service.State = c.state;
      QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
      std::remove(hold.c_str());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!frame.Server().Busy(), 20000);
    if (*c.prompt) {
      ASSERT_EQ(Prompt.Requests.size(), prompts + 1);
      EXPECT_EQ(Prompt.Requests.back().mainInstruction.toStdString(), c.prompt);
    } else {
      EXPECT_EQ(Prompt.Requests.size(), prompts) << Prompt.Texts();
    }
  }
}

TEST_F(CMainFrameTest, ServerButtonRedrawsOnlyWhenItsCommandChanges) {
  CMainFrame frame(Setup);
  CControlServer button(frame.Commands(), nullptr);
  QSignalSpy redraws(&button, &CControlServer::Redraw);
  const uint32_t states[] = {1, 1, 2, 3, 0, 4, 4, vxm::service::kNotInstalled};
  const int commands[] = {kStartServer, kStartServer, kServerPending, kServerPending,
                          kServerPending, kStopServer, kStopServer, kStartServer};
  const int expectedRedraws[] = {1, 1, 2, 2, 2, 3, 3, 4};
  for (size_t i = 0; i < std::size(states); ++i) {
    button.SetState(states[i]);
    EXPECT_EQ(button.CommandId(), commands[i]) << i;
    EXPECT_EQ(redraws.count(), expectedRedraws[i]) << i;
  }
}

TEST_F(CMainFrameTest, RendererMenuFollowsTheRenderersWithNothingLeftOver) {
  CMainFrame frame(Setup);
  CControlRendererList* list = frame.RendererList();
  ASSERT_NE(list, nullptr);
  QMenu* menu = qobject_cast<QMenu*>(list->parent());
  auto open = [menu] { QMetaObject::invokeMethod(menu, "aboutToShow"); };
  auto captions = [list] {
    std::vector<std::string> texts;
    for (QAction* item : list->Items()) texts.push_back(item->text().toStdString());
    return texts;
  };

  open();
  EXPECT_EQ(captions(), std::vector<std::string>{"No Renderer Devices Found!"});
  EXPECT_FALSE(list->Items().front()->isEnabled());

  Views.Items->Enabled = {kFirstRenderer, kFirstRenderer + 1, kFirstRenderer + 2};
  Renderers.Renderers = {{"Living Room TV", "192.168.1.20", "uuid:tv"},
                         {"Kitchen & Hall", "", "uuid:kitchen"},
                         {"Bedroom", "192.168.1.22", "uuid:bedroom"}};
  open();
  open();  // twice: no duplicates
  EXPECT_EQ(captions(), (std::vector<std::string>{"Living Room TV (192.168.1.20)", "Kitchen && Hall", "Bedroom (192.168.1.22)"}));
  EXPECT_FALSE(list->Placeholder()->isVisible());
  const QList<QAction*> three = list->Items();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(three[i]->property(CCommandRegistry::kIdProperty).toInt(), kFirstRenderer + i);
  EXPECT_EQ(menu->actions().indexOf(three.front()), menu->actions().indexOf(list->Placeholder()) + 1);

  // The bedroom's entry stays open while the kitchen leaves the network: the
  // click plays on the bedroom at its new position.
  Renderers.Renderers.erase(Renderers.Renderers.begin() + 1);
  three[2]->trigger();
  EXPECT_EQ(Views.Items->Runs[kFirstRenderer + 1], 1);
  EXPECT_EQ(Views.Items->Runs[kFirstRenderer + 2], 0);
  open();
  EXPECT_EQ(captions(), (std::vector<std::string>{"Living Room TV (192.168.1.20)", "Bedroom (192.168.1.22)"}));
  EXPECT_EQ(menu->actions().size(), 2 + 1);  // the placeholder and two entries

  // A renderer gone when clicked takes the position after the list's last,
  // never another renderer's (the item list says it was not found); the list
  // holds 30 at most.
  const QAction* tv = list->Items().front();
  Renderers.Renderers.erase(Renderers.Renderers.begin());
  const_cast<QAction*>(tv)->trigger();
  EXPECT_EQ(Views.Items->Runs[kFirstRenderer], 0) << "not the bedroom's";
  EXPECT_EQ(Views.Items->Runs[kFirstRenderer + 1], 2);
  for (int i = 0; i < 40; ++i) Renderers.Renderers.push_back({"R" + std::to_string(i), "", "uuid:" + std::to_string(i)});
  open();
  EXPECT_EQ(list->Items().size(), kRendererSlots);
  EXPECT_EQ(list->Items().back()->property(CCommandRegistry::kIdProperty).toInt(), kLastRenderer);
}

}  // namespace

namespace {

class CMainFrameCloseTest : public CMainFrameTest {};

// Without a tray (offscreen) the window goes to an ordinary minimise; the
// close box minimises while minimizeOnClose is on; Exit saves and shuts down.
TEST_F(CMainFrameCloseTest, TrayAndCloseFallBackToAnOrdinaryMinimise) {
  struct SCase {
    int toTray, alwaysIcon, onClose;
    bool minimisedByTray, closeExits;
  };
  const SCase cases[] = {{0, 0, 0, false, true}, {1, 0, 0, true, true}, {1, 1, 1, true, false}, {0, 1, 1, true, false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.toTray * 100 + c.alwaysIcon * 10 + c.onClose);
    CProfile::WriteInt(QStringLiteral("Settings"), QStringLiteral("minimizeToSystemTray"), c.toTray);
    CProfile::WriteInt(QStringLiteral("Settings"), QStringLiteral("alwaysShowTrayIcon"), c.alwaysIcon);
    CProfile::WriteInt(QStringLiteral("Settings"), QStringLiteral("minimizeOnClose"), c.onClose);
    CProfile::DeleteSection(QStringLiteral("DockingPaneLayouts"));
    CMainFrame frame(Setup);
    int shutdowns = 0;
    frame.ShutdownHook = [&shutdowns] { ++shutdowns; };
    frame.show();
    EXPECT_EQ(frame.TrayIcon(), nullptr);
    frame.MinimizeToTray();
    EXPECT_EQ(frame.isMinimized(), c.minimisedByTray);
    EXPECT_TRUE(frame.isVisible());  // never hidden into a tray that is not there
    frame.showNormal();
    frame.close();
    EXPECT_EQ(shutdowns, c.closeExits ? 1 : 0);
    EXPECT_EQ(frame.isVisible(), !c.closeExits);
    if (!c.closeExits) {
      EXPECT_TRUE(frame.isMinimized());
      frame.Commands().Execute(kAppExit);  // the tray menu's Exit always ends
      EXPECT_EQ(shutdowns, 1);
      EXPECT_FALSE(frame.isVisible());
    }
    EXPECT_FALSE(CProfile::GetBinary(QStringLiteral("DockingPaneLayouts"), QStringLiteral("VXMLayout")).isEmpty());
  }
}

TEST_F(CMainFrameCloseTest, EnableLoggingOffersToRestartTheServer) {
  const std::string log = Root() + "argv.log";
  const std::string stub = Root() + "VexmiraMediaServer";
  ASSERT_TRUE(vxmtest::WriteFile(stub, "#!/bin/sh\necho \"$@\" >> '" + log + "'\n"));
  chmod(stub.c_str(), 0700);
  Setup.serverProgram = QString::fromStdString(stub);
  CMainFrame frame(Setup);
  struct SCase {
    uint32_t state;
    int answer;
    const char* link;
    const char* runs;
  };
  const SCase cases[] = {
      {vxm::service::kStopped, 101, "Start the server to enable logging\nThe GUI needs to be restarted manually",
       "start\n"},
      {vxm::service::kRunning, 101, "Stop the server to disable logging\nThe GUI needs to be restarted manually",
       "stop\n"},
      {vxm::service::kRunning, vxm::prompt::kIdOk, "Stop the server to enable logging\nThe GUI needs to be restarted manually",
       ""},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.link);
    std::remove(log.c_str());
    Service.State = c.state;
    const bool before = m_app->LoggingOn;
    Prompt.Requests.clear();
    Prompt.Answers = {c.answer};
    frame.Commands().Execute(kToggleLogging);
    EXPECT_EQ(m_app->LoggingOn, !before);
    frame.UpdateCommandUi();
    EXPECT_EQ(frame.Commands().Action(kToggleLogging)->isChecked(), m_app->LoggingOn);
    ASSERT_EQ(Prompt.Requests.size(), 1u);
    ASSERT_EQ(Prompt.Requests[0].links.size(), 1u);
    EXPECT_EQ(Prompt.Requests[0].links[0].text.toStdString(), c.link);
    if (*c.runs) {
      QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(vxmtest::ReadFile(log)), QString::fromLatin1(c.runs), 20000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!frame.Server().Busy(), 20000);
    EXPECT_EQ(vxmtest::ReadFile(log), c.runs);
  }
}

// "Check for updates" is there only with an update address, and not twice at
// once: a check against a port that refuses ends in the failure notice.
TEST_F(CMainFrameCloseTest, CheckForUpdatesNeedsAnAddressAndRunsOneAtATime) {
  {
    Setup.web.update.clear();
    CMainFrame frame(Setup);
    frame.UpdateCommandUi();
    EXPECT_FALSE(frame.Commands().Action(kCheckForUpdates)->isEnabled());
    frame.Commands().Execute(kCheckForUpdates);
    EXPECT_FALSE(frame.UpdateChecker()->Running());
  }
  // A bound socket that does not listen: connections to its port are refused.
  const int socketFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(socketFd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  Setup.web.update = QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port));
  CMainFrame frame(Setup);
  frame.UpdateCommandUi();
  EXPECT_TRUE(frame.Commands().Action(kCheckForUpdates)->isEnabled());
  QSignalSpy finished(frame.UpdateChecker(), &CUpdateCheck::Finished);
  frame.Commands().Execute(kCheckForUpdates);
  ASSERT_TRUE(frame.UpdateChecker()->Running());
  frame.UpdateCommandUi();
  EXPECT_FALSE(frame.Commands().Action(kCheckForUpdates)->isEnabled());
  ASSERT_TRUE(finished.wait(30000));
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, CMsg(617).Text());
  frame.UpdateCommandUi();
  EXPECT_TRUE(frame.Commands().Action(kCheckForUpdates)->isEnabled());
  close(socketFd);
}

// The silent check is armed by the first fill only with an update address
// and the checkForUpdates setting on.
TEST_F(CMainFrameCloseTest, TimedUpdateCheckNeedsAnAddressAndTheSetting) {
  struct SCase {
    const char* address;
    int setting;
    bool armed;
  };
  const SCase cases[] = {{"", 1, false}, {"http://127.0.0.1:9", 1, true}, {"http://127.0.0.1:9", 0, false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.address + std::to_string(c.setting));
    CProfile::WriteInt(QStringLiteral("Settings"), QStringLiteral("checkForUpdates"), c.setting);
    Setup.web.update = QString::fromLatin1(c.address);
    CMainFrame frame(Setup);
    EXPECT_FALSE(frame.UpdateCheckArmed());
    ASSERT_TRUE(frame.InitialPopulate());
    EXPECT_EQ(frame.UpdateCheckArmed(), c.armed);
    EXPECT_FALSE(frame.UpdateChecker()->Running());
  }
}

// The Help menu's web pages and the release notes after the update question
// open the addresses of the build (a scheme of the test's own stands in for
// the browser; nothing goes to a network).
TEST_F(CMainFrameCloseTest, WebLinksOpenTheBuildsPages) {
  Setup.web.site = QStringLiteral("vxmtest://site.example/");
  Setup.web.forum = QStringLiteral("vxmtest://forum.example");
  Setup.web.social = QStringLiteral("vxmtest://social.example/page");
  CMainFrame frame(Setup);
  QTextBrowser opened;
  QDesktopServices::setUrlHandler(QStringLiteral("vxmtest"), &opened, "setSource");
  const std::pair<int, const char*> cases[] = {
      {kOnlineForum, "vxmtest://forum.example"},
      {kOnlineSupport, "vxmtest://site.example/support?rsn=hm"},
      {kWebSite, "vxmtest://site.example?rsn=hm"},
      {kSocialPage, "vxmtest://social.example/page"},
      {kVideoTutorials, "vxmtest://site.example/tutorials.php?rsn=hm"},
  };
  frame.UpdateCommandUi();
  for (const auto& [command, page] : cases) {
    SCOPED_TRACE(page);
    EXPECT_TRUE(frame.Commands().Action(command)->isEnabled());
    frame.Commands().Execute(command);
    EXPECT_EQ(opened.source().toString().toStdString(), page);
  }
  EXPECT_EQ(Setup.web.DownloadPage(QStringLiteral("1.2.0.0")).toStdString(),
            "vxmtest://site.example/download.php?rsn=upd&v=1.2.0.0");
  // The release notes open on the forum's news page a moment after the answer.
  Q_EMIT frame.UpdateChecker()->ReleaseNotesWanted();
  EXPECT_EQ(opened.source().toString().toStdString(), "vxmtest://site.example/tutorials.php?rsn=hm");
  QTRY_COMPARE_WITH_TIMEOUT(opened.source().toString(),
                            QStringLiteral("vxmtest://forum.example/forumdisplay.php/3-News"), 10000);
  QDesktopServices::unsetUrlHandler(QStringLiteral("vxmtest"));

  // Without the build's addresses the links are disabled.
  CMainFrameSetup none = Setup;
  none.web = CWebAddresses{};
  CMainFrame bare(none);
  bare.UpdateCommandUi();
  for (const auto& [command, page] : cases) EXPECT_FALSE(bare.Commands().Action(command)->isEnabled()) << page;
}

// The frame's own reading of the service: no unit and no record is "not
// installed" (shown as stopped), a record without a daemon is stopped; the
// reading is polled, so it logs nothing.
TEST_F(CMainFrameCloseTest, ServiceHostStatusReadsTheRecordQuietly) {
  CServiceHostStatus status;
  EXPECT_EQ(status.GetServiceStatus(), vxm::service::kNotInstalled);
  CServiceRecord record{SServiceIdentity{}, SServiceTimes{}};
  ASSERT_EQ(record.Install("/bin/true"), 0);
  EXPECT_EQ(status.GetServiceStatus(), vxm::service::kStopped);
  EXPECT_EQ(record.Uninstall(), 0);
  EXPECT_EQ(status.GetServiceStatus(), vxm::service::kNotInstalled);
  EXPECT_EQ(LogCount("OpenService"), 0);
}

}  // namespace
