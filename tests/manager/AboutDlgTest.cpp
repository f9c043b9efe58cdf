// The About box: picture, version text and licence buttons.
#include <QLabel>
#include <QPushButton>

#include "common/Version.h"
#include "manager/shell/AboutDlg.h"
#include "manager/shell/AlphaPic.h"
#include "manager/ManagerTestEnv.h"

namespace {
class AboutDlgTest : public CManagerTestEnv {};
}  // namespace

TEST_F(AboutDlgTest, ShowsTheVersionPictureAndLicenceButtons) {
  CAboutDlg about;
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About Vexmira Media"));
  const auto* text = about.findChild<QLabel*>(QStringLiteral("aboutText"));
  ASSERT_NE(text, nullptr);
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
