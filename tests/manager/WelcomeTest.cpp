// The first-start dialog: the user's media folders that exist, a path that
// does not exist refusing OK, and OK adding each folder under its media root
// with its walks queued.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QTest>

#include <cstdlib>
#include <filesystem>

#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "manager/ManagerDBEnv.h"
#include "manager/dialogs/DlgWelcome.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/shell/Msg.h"
#include "manager/shell/RegisteredMessages.h"

namespace {

class CWelcomeTest : public CManagerDBEnv {
protected:
  void SetUp() override {
    CManagerDBEnv::SetUp();
    const char* home = std::getenv("HOME");
    m_savedHome = home ? home : "";
    Home = Root() + "home";
    for (const char* name : {"Videos", "Pictures"}) std::filesystem::create_directories(Home + "/" + name);
    setenv("HOME", Home.c_str(), 1);
  }
  void TearDown() override {
    setenv("HOME", m_savedHome.c_str(), 1);
    CManagerDBEnv::TearDown();
  }
  QStringList Entries(const CDlgWelcome& dialog) {
    QStringList texts;
    for (int i = 0; i < dialog.FolderList()->count(); ++i) texts << dialog.FolderList()->item(i)->text();
    return texts;
  }
  // The lines logged so far that hold `text`, waited for up to 10 s.
  bool WaitLogged(const std::string& text, int count) {
    for (int i = 0; i < 1000 && LogCount(text) < count; ++i) QTest::qWait(10);
    return LogCount(text) >= count;
  }

  std::string Home;

private:
  std::string m_savedHome;
};

TEST_F(CWelcomeTest, OffersTheMediaFoldersThatExistAndRefusesAMissingPath) {
  CDlgWelcome dialog(nullptr);
  const QString home = QString::fromStdString(Home);
  EXPECT_EQ(Entries(dialog), (QStringList{home + "/Videos", home + "/Pictures"}));
  EXPECT_TRUE(dialog.StartServerBox()->isChecked());

  const QString missing = home + QStringLiteral("/Gone");
  dialog.AddEntry(0, missing);
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, CMsg(384).Text());
  EXPECT_EQ(Prompt.Requests[0].content, missing);

  // Every entry removed: no folder, the boxes still count.
  dialog.FolderList()->clear();
  dialog.StartServerBox()->setChecked(false);
  dialog.ConfigureAdvancedBox()->setChecked(true);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.ChosenFolders().empty());
  EXPECT_FALSE(dialog.StartServerChosen());
  EXPECT_TRUE(dialog.ConfigureAdvancedChosen());
  EXPECT_FALSE(dialog.ConfigureProcessingChosen());
}

TEST_F(CWelcomeTest, OkAddsEachFolderUnderItsRootAndQueuesItsWalks) {
  CThreadProcessFiles files(false, nullptr, nullptr);
  CThreadProcessCriteria criteria(false);
  CMainFrame& frame = Frame();
  frame.SetWorkers({&files, nullptr, &criteria, nullptr, nullptr});
  // Both configure boxes: one options sheet with both pages, before the folders go in.
  int sheetPages = -1;
  OnNextDialog<CDlgWelcome>([&sheetPages](CDlgWelcome& dialog) {
    dialog.StartServerBox()->setChecked(false);
    dialog.ConfigureProcessingBox()->setChecked(true);
    dialog.ConfigureAdvancedBox()->setChecked(true);
    OnNextDialog<CPSOptions>([&sheetPages](CPSOptions& sheet) {
      sheetPages = sheet.PageCount();
      sheet.reject();
    });
    dialog.accept();
  });
  QEvent welcome(CRegisteredMessages::WelcomeDialog());
  QCoreApplication::sendEvent(&frame, &welcome);

  EXPECT_EQ(sheetPages, 2);
  const struct {
    const char* name;
    const char* title;
    int rootSubtype;
  } cases[] = {{"Videos", "Videos Folder", 1}, {"Pictures", "Pictures Folder", 2}};
  EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM Folders WHERE Type=32 AND Subtype=4"), 2);
  for (const auto& c : cases) {
    const std::string path = Home + "/" + c.name;
    EXPECT_EQ(Text(Main(), "SELECT Title FROM Folders WHERE Type=32 AND Path='" + path + "'"), c.title);
    EXPECT_EQ(Number(Main(), "SELECT ParentID FROM Folders WHERE Type=32 AND Path='" + path + "'"),
              Main().GetFolderIDBySubtype(c.rootSubtype));
    EXPECT_EQ(LogCount("Folder added: " + path), 1) << path;
    // Its walk and its counting walk ran.
    EXPECT_TRUE(WaitLogged("After add (m: 0, c: 0): " + path, 1)) << path;
    EXPECT_TRUE(WaitLogged("(m: 0, c: 1): " + path, 1)) << path;
  }
  // Both folders were queued for the file queue; as it does not run here, their
  // rows were still unwritten when the walks ended, which took them out again.
  EXPECT_EQ(LogCount("Adding folder to processing queue: "), 2);
}

}  // namespace
