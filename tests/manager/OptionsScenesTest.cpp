// The reviewer's pictures of the welcome dialog, the options sheet and the
// main window in two themes are all written, and the themes differ.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include "core/db/DBFuncs.h"
#include "manager/ManagerTestEnv.h"
#include "manager/scenes/OptionsScenes.h"
#include "manager/shell/VexmiraMediaApp.h"

namespace {

// Has the scene writer render its pictures into the test's own folder, then checks the file names
// in order, that each picture loads at a sensible width, and that the dark window is clearly
// darker.
class COptionsScenesTest : public CManagerTestEnv {
protected:
  void TearDown() override {
    CDBFuncs::ResetForTest();
    CManagerTestEnv::TearDown();
  }
};

TEST_F(COptionsScenesTest, WritesTheDialogsAndBothThemes) {
  CVexmiraMediaApp app(QCoreApplication::applicationFilePath());
  QStringList written;
  QString error;
  const QString folder = QString::fromStdString(Root() + "scenes");
  ASSERT_TRUE(SaveOptionsScenes(folder, written, error)) << error.toStdString();
  EXPECT_EQ(written, (QStringList{"welcome-dialog.png", "options-navigator.png", "main-window-theme-0.png",
                                  "main-window-theme-dark.png"}));
  // A missing or unreadable file loads as a null image of width 0, so this also proves that the
  // file was written.
  for (const QString& name : written) EXPECT_GT(QImage(folder + u'/' + name).width(), 100) << name.toStdString();
  const QImage light(folder + QStringLiteral("/main-window-theme-0.png"));
  const QImage dark(folder + QStringLiteral("/main-window-theme-dark.png"));
  const QPoint centre(light.width() / 2, light.height() / 3);
  // Lightness runs from 0 to 255; the margin of 60 keeps small rendering differences from passing
  // as a theme.
  EXPECT_GT(light.pixelColor(centre).lightness(), dark.pixelColor(centre).lightness() + 60);
}

}  // namespace
