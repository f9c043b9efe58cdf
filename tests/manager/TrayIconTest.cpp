// The tray icon in a real X session: Xvfb with trayer holding the system
// tray, the test itself run again there under the xcb platform. The icon
// shows as the two tray settings say; minimising takes the window into the
// tray, and Restore (of the tray's menu) brings it back and hides the icon
// again when it is not always to show.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include <cstdlib>
#include <string>

#include "manager/FakeViews.h"
#include "manager/ManagerTestEnv.h"
#include "manager/RunSelfUnder.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/Profile.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "support/MediaFixtures.h"
#include "support/PeerProcess.h"

namespace {

bool WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

class CTrayIconTest : public CManagerTestEnv {
protected:
  // True in the parent: it has run the test under X with a tray and checked it.
  bool RanUnderX() {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return false;
    if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v trayer >/dev/null 2>&1") != 0) {
      ADD_FAILURE() << "Xvfb and trayer are needed (scripts/install-deps.sh)";
      return true;
    }
    const std::string xlog = Root() + "xvfb.log";
    vxmtest::CPeerProcess xvfb;
    // The server picks a free display and writes its number on its output.
    EXPECT_TRUE(xvfb.Start({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, xlog));
    std::string display;
    WaitUntil([&] { return (display = vxmtest::ReadFile(xlog)).find('\n') != std::string::npos; }, 20000);
    display = ":" + display.substr(0, display.find('\n'));
    EXPECT_GT(display.size(), 1u) << vxmtest::ReadFile(xlog);
    const char* saved = std::getenv("DISPLAY");
    const std::string before = saved ? saved : "";
    setenv("DISPLAY", display.c_str(), 1);
    vxmtest::CPeerProcess tray;
    EXPECT_TRUE(tray.Start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120"},
                           Root() + "trayer.log"));
    // The X platform's D-Bus library keeps a buffer to the end: not ours to report.
    const std::string suppressions = Root() + "lsan.supp";
    vxmtest::WriteFile(suppressions, "leak:libdbus-1.so\n");
    const char* lsan = std::getenv("LSAN_OPTIONS");
    const std::string lsanBefore = lsan ? lsan : "";
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions + (lsan ? ":" + lsanBefore : "")).c_str(), 1);
    const std::string log = Root() + "child.log";
    const int code = RunSelfUnder("xcb", log);
    if (lsan) setenv("LSAN_OPTIONS", lsanBefore.c_str(), 1);
    else unsetenv("LSAN_OPTIONS");
    EXPECT_EQ(code, 0) << vxmtest::ReadFile(log).substr(0, 20000);
    if (saved) setenv("DISPLAY", before.c_str(), 1);
    else unsetenv("DISPLAY");
    return true;
  }

  CFakeViews Views;
  CFakeServiceStatus Service;
  CFakeRenderers Renderers;
};

TEST_F(CTrayIconTest, ShowsAsTheSettingsSayAndTakesTheWindowIn) {
  if (RanUnderX()) return;
  // trayer takes the tray's selection a moment after it starts.
  ASSERT_TRUE(WaitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 20000));
  CVexmiraMediaApp app(QCoreApplication::applicationFilePath());
  CMainFrameSetup setup;
  setup.views = &Views;
  setup.service = &Service;
  setup.renderers = &Renderers;
  setup.serverProgram = QString::fromStdString(Root() + "no-server");
  const struct {
    int toTray, always;
    bool iconAtStart;   // an icon shows while the window does
    bool intoTray;      // minimising hides the window, the icon showing
  } kCases[] = {{0, 0, false, false}, {0, 1, true, false}, {1, 0, false, true}, {1, 1, true, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "minimizeToSystemTray " << c.toTray << ", alwaysShowTrayIcon " << c.always);
    CProfile::WriteInt(QStringLiteral("Settings"), QStringLiteral("minimizeToSystemTray"), c.toTray);
    CProfile::WriteInt(QStringLiteral("Settings"), QStringLiteral("alwaysShowTrayIcon"), c.always);
    CMainFrame frame(setup);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const auto iconShows = [&frame] { return frame.TrayIcon() && frame.TrayIcon()->isVisible(); };
    ASSERT_TRUE(WaitUntil([&] { return iconShows() == c.iconAtStart; }, 10000));
    EXPECT_EQ(frame.TrayIcon() != nullptr, c.toTray || c.always);  // made only when a setting wants it

    // The user minimises the window.
    frame.showMinimized();
    if (c.intoTray) {
      ASSERT_TRUE(WaitUntil([&] { return frame.isHidden() && iconShows(); }, 10000));
    } else {
      ASSERT_TRUE(WaitUntil([&] { return frame.isMinimized(); }, 10000));
      EXPECT_TRUE(frame.isVisible());
      EXPECT_EQ(iconShows(), c.iconAtStart);
    }
    // Restore of the tray's menu.
    QAction* restore = nullptr;
    for (QAction* action : frame.TrayMenu()->actions())
      if (action->property(CCommandRegistry::kIdProperty).toInt() == vxm::cmd::kRestore) restore = action;
    ASSERT_NE(restore, nullptr);
    if (!c.intoTray) {
      frame.showNormal();
      continue;
    }
    restore->trigger();
    ASSERT_TRUE(WaitUntil([&] { return frame.isVisible() && !frame.isMinimized(); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return iconShows() == (c.always != 0); }, 10000));
  }
}

}  // namespace
