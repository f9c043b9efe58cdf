// The About box: picture, version text and licence buttons, opened by the
// main frame's About command.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "common/Version.h"
#include "manager/shell/AboutDlg.h"
#include "manager/shell/AlphaPic.h"
#include "manager/FakeViews.h"
#include "manager/ManagerTestEnv.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/VexmiraMediaApp.h"

namespace {
// Checks the About box in two ways: built alone, with its child widgets looked up by object name,
// and opened through the main frame's command registry. In the second test the command does not
// return while the box is open, so a timer started beforehand finds the box from inside its event
// loop, notes whether the frame is its parent and closes it. The test reads that note once the
// command has returned.
class AboutDlgTest : public CManagerTestEnv {};
}  // namespace

TEST_F(AboutDlgTest, ShowsTheVersionPictureAndLicenceButtons) {
  CAboutDlg about;
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About Vexmira Media"));
  const auto* text = about.findChild<QLabel*>(QStringLiteral("aboutText"));
  ASSERT_NE(text, nullptr);
  // VXM_FILE_VERSION has to be a string literal, because the compiler joins it to "Version " here.
  EXPECT_TRUE(text->text().contains(QStringLiteral("Version " VXM_FILE_VERSION))) << text->text().toStdString();
  const auto* picture = about.findChild<CAlphaPic*>(QStringLiteral("aboutPicture"));
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->ReadOnly());
  EXPECT_TRUE(picture->IsDefaultPicture());
  EXPECT_EQ(picture->Picture().width(), 290);
  for (const char* name : {"gpl", "lgpl", "fipl", "ok"})
    EXPECT_NE(about.findChild<QPushButton*>(QString::fromLatin1(name)), nullptr) << name;
  EXPECT_TRUE(CAboutDlg::LicenseFile("LICENSE.FIPL.txt").endsWith(QStringLiteral("/LICENSE.FIPL.txt")));
}

TEST_F(AboutDlgTest, AboutCommandShowsTheBoxModally) {
  CVexmiraMediaApp app(QCoreApplication::applicationFilePath());
  CFakeViews views;
  CFakeServiceStatus service;
  CMainFrameSetup setup;
  setup.views = &views;
  setup.service = &service;
  setup.serverProgram = QString::fromStdString(Root() + "no-server");
  CMainFrame frame(setup);
  // Closes the box once it shows (or whatever modal window shows, after 20 s).
  bool shown = false;
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* about = qobject_cast<CAboutDlg*>(modal);
    if (about && about->isVisible()) {
      // Read before accept(), while the box is still the active modal window; a box with another
      // parent leaves shown false.
      shown = about->parentWidget() == &frame;
      about->accept();
    } else if (modal && clock.elapsed() > 20000) {
      // Lets Execute return when some other window blocks it, so the test fails on shown instead
      // of hanging.
      modal->close();
    }
  });
  // Has to run before Execute, which returns only after the box is closed.
  poll.start(10);
  frame.Commands().Execute(vxm::cmd::kAbout);
  EXPECT_TRUE(shown);
}
