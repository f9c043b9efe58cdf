// The reviewer's pictures of the folder dialogs are all written.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include "core/db/DBFuncs.h"
#include "manager/ManagerTestEnv.h"
#include "manager/scenes/FolderDialogsScenes.h"
#include "manager/shell/VexmiraMediaApp.h"

namespace {

// CDBFuncs is reset before the base fixture tears down, while the test environment it was used
// with is still there.
class CFolderDialogsScenesTest : public CManagerTestEnv {
protected:
  void TearDown() override {
    CDBFuncs::ResetForTest();
    CManagerTestEnv::TearDown();
  }
};

TEST_F(CFolderDialogsScenesTest, WritesEveryDialog) {
  CVexmiraMediaApp app(QCoreApplication::applicationFilePath());
  QStringList written;
  QString error;
  const QString folder = QString::fromStdString(Root() + "scenes");
  // A failed save stops the test here, because the names and count below mean nothing without it.
  ASSERT_TRUE(SaveFolderDialogsScenes(folder, written, error)) << error.toStdString();
  EXPECT_EQ(written.size(), 9);
  // A picture that cannot be loaded has width 0, so this also proves each file is readable.
  for (const QString& name : written) EXPECT_GT(QImage(folder + u'/' + name).width(), 300) << name.toStdString();
}

}  // namespace
