// Commands of the Actions and Tools menus in the running manager: Transcode
// goes to the folder tree while it has the focus (menu bar and toolbar) and
// to the item list's selection otherwise; Prepare Files for Device lists a
// picture with its container and picture, names an MP4 as the item list does,
// and "Prepare thumbnails" makes the device's picture of each ticked file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <vector>

#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBUpdateFolderSettings.h"
#include "manager/RunningManagerEnv.h"
#include "manager/dialogs/DlgIncompatibleFiles.h"
#include "manager/dialogs/DlgTranscodeFileAudioImage.h"
#include "manager/dialogs/DlgTranscodeFiles.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/MyXTPEditListBox.h"

namespace {

using namespace vxm::cmd;

class CActionsCommandsTest : public CRunningManagerEnv {
protected:
  int64_t AddClient(const char* name) {
    CDBDevice client;
    client.IPAddress = "10.254.1.100";
    client.DeviceUUID = std::string("uuid:") + name;
    client.DeviceFriendlyName = name;
    const int64_t id = CDBConfig::GetDB(false, false)->AddDevice(client);
    EXPECT_GT(id, 0);
    return id;
  }
  int64_t Jobs() { return Number("SELECT COUNT(*) FROM Transcoding", CDBHelper::GetDB(false)); }
};

TEST_F(CActionsCommandsTest, TranscodeActsOnTheFolderWhileTheTreeHasTheFocus) {
  const int64_t show = Folder(30, 1, "Show");
  const int64_t season = Folder(30, show, "Season");
  std::vector<int64_t> files;
  for (const char* title : {"Intro", "Theme"}) files.push_back(File(title, show));
  files.push_back(File("Finale", season));
  const int64_t device = AddClient("Player");
  Start();

  // From the menu bar with the tree focused: every file of the folder and below it.
  ClickFolder(show);
  Tree().setFocus();
  int listed = -1;
  OnNextDialog<CDlgTranscodeFiles>([&](CDlgTranscodeFiles& dialog) {
    listed = dialog.FileList()->List()->count();
    dialog.reject();
  });
  ASSERT_TRUE(ChooseFromMenuBar(kTranscode));
  EXPECT_EQ(listed, 3);
  // The toolbar's button does the same; OK queues the three for the device.
  listed = -1;
  OnNextDialog<CDlgTranscodeFiles>([&](CDlgTranscodeFiles& dialog) {
    listed = dialog.FileList()->List()->count();
    dialog.DeviceBox()->setCurrentIndex(dialog.DeviceBox()->findData(QVariant::fromValue<qlonglong>(device)));
    dialog.NativeCheck()->setChecked(true);
    dialog.accept();
  });
  Activate();
  Window().UpdateCommandUi();
  QWidget* button = Window().MainToolBar()->widgetForAction(Window().Commands().Action(kTranscode));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(listed, 3);
  EXPECT_EQ(Jobs(), 3);

  // With one list row selected and the list focused: that file's own dialog.
  ClickRow(List().FindFileRow(files[0]));
  bool single = false;
  OnNextDialog<CDlgTranscodeFileAudioImage>([&](CDlgTranscodeFileAudioImage& dialog) {
    single = true;
    dialog.reject();
  });
  ASSERT_TRUE(ChooseFromMenuBar(kTranscode));
  EXPECT_TRUE(single);
  EXPECT_TRUE(Prompt.Requests.empty());
}

TEST_F(CActionsCommandsTest, PrepareFilesListsContainersAndPicturesAndPreparesThumbnails) {
  const std::string picture =
      vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x48", "-frames:v", "1"}, Root(), "red.bmp");
  const std::string thumbnail =
      vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "color=c=blue:s=32x24", "-frames:v", "1"}, Root(), "blue.png");
  if (picture.empty() || thumbnail.empty()) GTEST_SKIP() << "ffmpeg missing";
  CDBItemFile item;
  int32_t special = 0, externalKind = 0;
  std::string externalPath;
  ASSERT_TRUE(Db().ResolveFile(picture, item, special, externalKind, externalPath, CDBUpdateFolderSettings()));
  const int64_t id = Db().AddFile(item, Folder(32, 1, "Pictures", 4, Root()));
  ASSERT_GT(id, 0);
  const std::string bytes = vxmtest::ReadFile(thumbnail);
  const int64_t thumb =
      Db().AddThumbnail(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), 1);
  Db().SetItemThumbnail(id, 12, thumb);
  const int64_t device = AddClient("Frame");
  Start();

  bool seen = false;
  OnNextDialog<CDlgIncompatibleFiles>([&](CDlgIncompatibleFiles& dialog) {
    seen = true;
    ASSERT_TRUE(dialog.SelectDevice(device));
    QTest::mouseClick(dialog.PhotoCheck(), Qt::LeftButton);
    QAbstractItemModel* rows = dialog.View()->model();
    ASSERT_EQ(rows->rowCount(), 1);
    EXPECT_EQ(rows->data(rows->index(0, CIncompatibleFilesModel::kType)).toString().toStdString(),
              item.ContainerName);
    EXPECT_FALSE(item.ContainerName.empty());
    const QModelIndex pictureCell = rows->index(0, CIncompatibleFilesModel::kThumbnail);
    EXPECT_TRUE(WaitUntil([&] { return !rows->data(pictureCell, Qt::DecorationRole).value<QImage>().isNull(); }));
    rows->setData(rows->index(0, CIncompatibleFilesModel::kCheck), Qt::Checked, Qt::CheckStateRole);
    ASSERT_TRUE(dialog.ThumbnailsCheck()->isEnabled());
    QTest::mouseClick(dialog.ThumbnailsCheck(), Qt::LeftButton);
    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
  });
  ASSERT_TRUE(ChooseFromMenuBar(kPrepareFiles));
  ASSERT_TRUE(seen);
  std::vector<std::string> outputs;
  CDBFuncs::FindTranscodedFiles(id, CDBConfig::GetDB(false, false)->GetPathToTranscoding(), outputs);
  std::vector<std::string> names;
  for (const std::string& output : outputs) names.push_back(output.substr(output.rfind('/') + 1));
  std::sort(names.begin(), names.end());
  // The picture converted for the device and the device's picture of it.
  EXPECT_EQ(names, (std::vector<std::string>{std::to_string(id) + "-13.vxmt", std::to_string(id) + "-42.vxmi"}));
}

// An MP4 film whose container FFmpeg names by its demuxer list: the Type
// column says "MP4", as the item list does.
TEST_F(CActionsCommandsTest, PrepareFilesNamesTheContainerAsTheItemListDoes) {
  const std::string film = vxmtest::MakeWithFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4"}, Root(), "film.mp4");
  if (film.empty()) GTEST_SKIP() << "ffmpeg missing";
  CDBItemFile item;
  int32_t special = 0, externalKind = 0;
  std::string externalPath;
  ASSERT_TRUE(Db().ResolveFile(film, item, special, externalKind, externalPath, CDBUpdateFolderSettings()));
  ASSERT_NE(item.ContainerName.find(','), std::string::npos) << item.ContainerName;
  ASSERT_GT(Db().AddFile(item, Folder(32, 1, "Films", 4, Root())), 0);
  CDBDevice client;
  client.IPAddress = "10.254.1.101";
  client.DeviceDefinition = "dlna-mpeg2";
  const int64_t device = CDBConfig::GetDB(false, false)->AddDevice(client);
  Start();

  QString type;
  OnNextDialog<CDlgIncompatibleFiles>([&](CDlgIncompatibleFiles& dialog) {
    if (dialog.SelectDevice(device)) QTest::mouseClick(dialog.VideoCheck(), Qt::LeftButton);
    QAbstractItemModel* rows = dialog.View()->model();
    if (rows->rowCount() == 1) type = rows->data(rows->index(0, CIncompatibleFilesModel::kType)).toString();
    dialog.reject();
  });
  ASSERT_TRUE(ChooseFromMenuBar(kPrepareFiles));
  EXPECT_EQ(type, QStringLiteral("MP4"));
}

}  // namespace
