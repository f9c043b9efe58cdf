// The reviewer's pictures of the main window come out whole: the window on
// the fixture library shows "Folders: 3, Files: 1,200" and every picture is
// written.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include "core/db/DBFuncs.h"
#include "manager/ManagerTestEnv.h"
#include "manager/scenes/MainFrameScenes.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "support/MediaFixtures.h"

namespace {

class CMainFrameScenesTest : public CManagerTestEnv {
protected:
  void TearDown() override {
    CDBFuncs::ResetForTest();
    CManagerTestEnv::TearDown();
  }
};

TEST_F(CMainFrameScenesTest, WritesTheWindowAndItsMenus) {
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is missing";
  CVexmiraMediaApp app(QCoreApplication::applicationFilePath());
  QStringList written;
  QString error;
  QString folderInfo;
  const QString folder = QString::fromStdString(Root() + "scenes");
  ASSERT_TRUE(SaveMainFrameScenes(folder, written, error, &folderInfo)) << error.toStdString();
  EXPECT_EQ(folderInfo.toStdString(), "Folders: <b>3</b>, Files: <b>1,200</b>");
  // Three windows, seven menus, the tray menu (no tray offscreen), the first-run and maximised
  // windows light and dark, the Options' General page and its theme list (the Maintenance
  // question shows through the program's own prompt only).
  EXPECT_EQ(written.size(), 3 + 7 + 1 + 4 + 2);
  for (const QString& name : written) {
    const QImage picture(folder + u'/' + name);
    EXPECT_FALSE(picture.isNull()) << name.toStdString();
    EXPECT_GT(picture.width(), 100) << name.toStdString();
  }
}

}  // namespace
