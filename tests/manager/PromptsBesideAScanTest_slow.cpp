// A prompt of the running manager left open while the server program scans
// holds no lock the server waits for: with the "empty name" error of File
// Properties open (up to a minute, as a person away from the desk leaves
// it), the server's walk, file processing and dynamic folders go on to the
// end, and the server never tells of a wait for the manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLineEdit>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/db/DBConfig.h"
#include "manager/RunningManagerEnv.h"
#include "manager/dialogs/DlgFile.h"
#include "manager/dialogs/DlgFilePPGeneral.h"
#include "manager/dialogs/DlgFilePS.h"
#include "manager/shell/MyBrowseEdit.h"
#include "server/ScannedLibrary.h"
#include "server/ServerProcess.h"
#include "support/NetNs.h"

namespace {

constexpr int kSongs = 200;
// An upper limit only: the prompt is released as soon as the scan has settled.
constexpr int kPromptOpenMs = 60000;

class PromptsBesideAScanTest : public CRunningManagerEnv {
protected:
  void SetUp() override {
    CRunningManagerEnv::SetUp();
    if (!vxmtest::InTestNamespace()) GTEST_SKIP() << "needs the private test network namespace";
    if (!servertest::MakeLibrary(Root(), kSongs, 0)) GTEST_SKIP() << "ffmpeg missing";
  }
  std::string Data() const { return DataHome() + "VexmiraMedia/"; }
  // Joins all server logs found at the moment of the call. With the error_code overload a Logs
  // folder that does not exist yet gives an empty text instead of an exception, so this can be
  // polled while the server is starting.
  std::string ServerLog() const {
    std::string text;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Data() + "Logs/", error))
      if (entry.path().filename().string().rfind("VexmiraMediaServerLog_", 0) == 0)
        text += vxmtest::ReadFile(entry.path().string());
    return text;
  }
};

TEST_F(PromptsBesideAScanTest, TheEmptyNamePromptOfFilePropertiesLeavesTheServerScanning) {
  const int64_t box = Folder(30, 1, "Box");
  const std::string song = Root() + "Song.mp3";
  // The song lies beside music/, not in it, so the server's walk does not reach it. It counts
  // once, through the row made by File below.
  std::filesystem::copy_file(Root() + "plain.mp3", song);
  const int64_t file = File("Song", box, 10, song);
  // The shell echoes "added" only if the program before it exits with 0, so finding the word
  // stands for success.
  ASSERT_NE(vxmtest::CommandOutput(std::string(VXM_FIRST_RUN_EXE) + " --music '" + Root() + "music/' && echo added")
                .find("added"),
            std::string::npos);
  ASSERT_TRUE(CDBConfig::GetDB(false, false)->SetServerNameAndPort("Scan Beside", 54790));
  // The server walks the new folder; the manager starts once it does.
  servertest::CServerProcess server;
  ASSERT_TRUE(server.Start(Root() + "server.out"));
  ASSERT_TRUE(WaitUntil([&] { return ServerLog().find("Before adding file: ") != std::string::npos; }, 30000))
      << ServerLog().substr(0, 4000);
  Start();
  const std::string mainDb = Data() + CDB::kFileName, helperDb = Data() + CDBHelper::kFileName;
  const auto links = [&] { return servertest::Count(mainDb, "SELECT COUNT(*) FROM FilesToFolders"); };
  // Both halves are needed: 201 rows (200 songs and the one added by hand) can be there while
  // later work is still queued, and the queues can be empty before the walk has found every file.
  const auto settled = [&] {
    return servertest::Count(mainDb, "SELECT COUNT(*) FROM Files") == kSongs + 1 && servertest::QueuesEmpty(helperDb);
  };

  int64_t linksAtPrompt = -1, filesAtPrompt = -1;
  bool settledBefore = false, filledMeanwhile = false;
  QElapsedTimer open;
  // Runs while the prompt is unanswered. The figures are taken before the wait, since they
  // describe the moment of opening; the wait then holds the prompt open until the scan settles or
  // the time is up.
  Prompt.WhileOpen = [&](const CPromptRequest&) {
    open.start();
    linksAtPrompt = links();
    filesAtPrompt = servertest::Count(mainDb, "SELECT COUNT(*) FROM Files");
    settledBefore = settled();
    filledMeanwhile = WaitUntil(settled, kPromptOpenMs);
    std::printf("prompt opened at %lld files and %lld links; the scan settled %lld ms later\n",
                static_cast<long long>(filesAtPrompt), static_cast<long long>(linksAtPrompt),
                static_cast<long long>(open.elapsed()));
  };
  // Has to be registered before F3 opens the dialog. OK with an empty title raises the prompt and
  // leaves the dialog open, so reject() is what closes it, without saving.
  OnNextDialog<CDlgFile>([&](CDlgFile& dialog) {
    dialog.Sheet()->General()->TitleEdit()->clear();
    ClickOk(dialog);
    dialog.reject();
  });
  ClickFolder(box);
  ClickRow(0);
  PressKey(List().Report(), Qt::Key_F3);
  // Fatal, because the next line reads the first request.
  ASSERT_EQ(Prompt.Requests.size(), 1u) << Prompt.Texts();
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, "You cannot have an empty name!");
  // Keeps the test from passing for nothing: had the scan settled earlier, the wait in the hook
  // would have succeeded at once without showing anything about locks.
  ASSERT_FALSE(settledBefore) << "the scan had ended before the prompt opened";
  EXPECT_TRUE(filledMeanwhile) << "with the prompt open: "
                               << servertest::Count(mainDb, "SELECT COUNT(*) FROM Files") << " files, "
                               << links() << " links (" << linksAtPrompt << " when it opened)";
  EXPECT_GT(links(), linksAtPrompt);
  // The refused empty title must not have reached the database.
  EXPECT_EQ(Text("SELECT Title FROM Files WHERE ID=" + std::to_string(file)), "Song");
  int status = 0;
  EXPECT_GE(server.Stop(status).count(), 0);
  // Read after the server was stopped, so that a wait logged late in the run is covered too.
  const std::string log = ServerLog();
  const size_t waited = log.find("for the write lock of");
  // On a failure the message shows 400 characters of the log, starting at the line break before
  // the match.
  EXPECT_EQ(waited, std::string::npos) << log.substr(waited == std::string::npos ? 0 : log.rfind('\n', waited), 400);
}

}  // namespace
