// The application object's services: running a program with a time limit off
// the GUI thread, the renderer thread map, preferences kept in the INI file,
// and the server program free of Qt.
#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "manager/ManagerProcess.h"
#include "manager/ManagerTestEnv.h"
#include "manager/shell/Profile.h"
#include "manager/shell/SettingsKeys.h"
#include "manager/shell/VexmiraMediaApp.h"

namespace {

class CAppServicesTest : public CManagerTestEnv {};

using namespace std::chrono_literals;

struct SRun {
  bool ran = false;
  int exitCode = -99;
  std::chrono::milliseconds took{0};
};

// executeCommandLine on a worker thread, as its callers do.
SRun RunOnWorker(std::vector<std::string> argv, std::chrono::milliseconds limit) {
  return std::async(std::launch::async, [argv = std::move(argv), limit] {
           SRun run;
           const auto start = std::chrono::steady_clock::now();
           run.ran = CVexmiraMediaApp::executeCommandLine(argv, limit, run.exitCode);
           run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
           return run;
         })
      .get();
}

TEST_F(CAppServicesTest, CommandsRunWithAnArgumentVectorAndATimeLimit) {
  SRun run = RunOnWorker({"/bin/sh", "-c", "exit 3"}, 30s);
  EXPECT_TRUE(run.ran);
  EXPECT_EQ(run.exitCode, 3);

  // The argument reaches the program as one word; no shell reads it.
  const std::string marker = Root() + "made";
  run = RunOnWorker({"/usr/bin/touch", marker + " $(exit 9);x"}, 30s);
  EXPECT_TRUE(run.ran);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(marker + " $(exit 9);x")));

  run = RunOnWorker({"/bin/sleep", "60"}, 2s);
  EXPECT_FALSE(run.ran);
  EXPECT_EQ(run.exitCode, -99);
  EXPECT_GE(run.took, 2s);
  EXPECT_LT(run.took, 30s);
  EXPECT_EQ(LogCount("Command killed after 2000 ms: /bin/sleep 60"), 1);

  const std::vector<std::vector<std::string>> refused = {{}, {"sh", "-c", "exit 0"}, {"/no/such/program"}};
  for (const auto& argv : refused) {
    run = RunOnWorker(argv, 5s);
    EXPECT_FALSE(run.ran);
    EXPECT_EQ(run.exitCode, -99);
  }
  EXPECT_EQ(LogCount("Failed to start the command"), 3);

  run = RunOnWorker({"/bin/sh", "-c", "kill -9 $$"}, 30s);
  EXPECT_FALSE(run.ran);
  EXPECT_EQ(LogCount("Executed command but couldn't get exit code: /bin/sh -c \"kill -9 $$\""), 1);

  // Never on the GUI thread: the window would hang while the program runs.
  int exitCode = -99;
  EXPECT_FALSE(CVexmiraMediaApp::executeCommandLine({"/bin/true"}, 5s, exitCode));
  EXPECT_EQ(exitCode, -99);
  EXPECT_EQ(LogCount("Refused to wait for a command on the user-interface thread"), 1);
}

TEST_F(CAppServicesTest, RemotePlayerThreadsByRenderer) {
  CVexmiraMediaApp app(QString::fromStdString(Root()) + QStringLiteral("VexmiraMedia"));
  EXPECT_EQ(CVexmiraMediaApp::Instance(), &app);
  EXPECT_EQ(app.ProgramFolder(), QString::fromStdString(Root()));
  auto* thread = reinterpret_cast<CThreadRemotePlayer*>(&app);  // never used as one
  app.SetThreadRemotePlayer(7, thread);
  EXPECT_EQ(app.GetThreadRemotePlayer(7), thread);
  EXPECT_EQ(app.GetThreadRemotePlayer(8), nullptr);
  EXPECT_EQ(app.GetThreadRemotePlayer(8), nullptr);
  EXPECT_EQ(LogCount("Remote player thread not found for device: 8"), 2);
  EXPECT_TRUE(Log().Contains("Remote player thread not found for device: 8", LOG_WARNING));
}

TEST_F(CAppServicesTest, PreferencesLiveInTheIniFileUnderTheConfigFolder) {
  using namespace vxm::settings;
  const QString section = QString::fromLatin1(kSection);
  EXPECT_EQ(CProfile::FilePath(), QString::fromStdString(Root()) + QStringLiteral("config/VexmiraMedia/VexmiraMedia.ini"));
  EXPECT_EQ(CProfile::GetInt(section, kAlwaysShowTrayIcon.key, kAlwaysShowTrayIcon.defaultValue), 1);
  CProfile::WriteInt(section, kColorTheme.key, 7);
  CProfile::WriteString(section, kLanguageId, QStringLiteral("de_DE"));
  CProfile::WriteString(section, kLastMoveFolder, QStringLiteral("/media/Filme mit Leerzeichen/"));
  CProfile::WriteBinary(section, kMainFrame, QByteArray("\x01\x00\xff", 3));
  CProfile::WriteInt(QString::fromLatin1(kMainViewSection), QStringLiteral("columnWidth_3"), 120);
  EXPECT_EQ(CProfile::GetInt(section, kColorTheme.key, 0), 7);
  EXPECT_EQ(CProfile::GetString(section, kLanguageId), QStringLiteral("de_DE"));
  EXPECT_EQ(CProfile::GetString(section, kLastMoveFolder), QStringLiteral("/media/Filme mit Leerzeichen/"));
  EXPECT_EQ(CProfile::GetBinary(section, kMainFrame), QByteArray("\x01\x00\xff", 3));

  // The file is INI text with the design's section and value names.
  QFile file(CProfile::FilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("[Settings]\n")) << text.constData();
  EXPECT_TRUE(text.contains("colorTheme=7\n")) << text.constData();
  EXPECT_TRUE(text.contains("[Settings_MainView]\ncolumnWidth_3=120\n")) << text.constData();
  file.close();

  // A value of the wrong kind gives the default; a removed section is gone.
  CProfile::WriteString(section, kStartMinimized.key, QStringLiteral("yes"));
  EXPECT_EQ(CProfile::GetInt(section, kStartMinimized.key, kStartMinimized.defaultValue), 0);
  CProfile::DeleteSection(QString::fromLatin1(kMainViewSection));
  EXPECT_EQ(CProfile::GetInt(QString::fromLatin1(kMainViewSection), QStringLiteral("columnWidth_3"), -1), -1);
  EXPECT_EQ(CProfile::GetInt(section, kColorTheme.key, 0), 7);
}

// The program now runs until it is told to stop: it starts offscreen and
// ends with 0 on SIGTERM.
TEST_F(CAppServicesTest, TheProgramStartsAndEndsOffscreen) {
  managertest::CManagerProcess manager;
  ASSERT_TRUE(manager.Start(Root() + "manager.out"));
  std::this_thread::sleep_for(1s);
  int exitCode = -2;
  std::chrono::milliseconds took{0};
  ASSERT_TRUE(manager.SignalAndWait(SIGTERM, 60s, exitCode, took));
  EXPECT_EQ(exitCode, 0);
}

#ifdef VXM_SERVER_EXE
TEST(CoreWithoutQt, TheServerProgramLinksNoQtLibrary) {
  const std::string libraries = vxmtest::CommandOutput("ldd '" VXM_SERVER_EXE "'");
  ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("libQt"), std::string::npos) << libraries;
}
#endif

}  // namespace
