// Online URLs and captured streams in the running manager: File > Add >
// Online URL and the tree's Add > Online URL open the online URL dialog,
// whose item lands in the selected playlist; Properties (F3) and a double
// click on such a row open its dialog again, and only OK writes.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>
#include <sstream>

#include "kit/LoopbackHttpServer.h"
#include "manager/RunningManagerEnv.h"
#include "manager/dialogs/DlgOnlineURL.h"
#include "manager/dialogs/DlgVideoStream.h"
#include "manager/shell/CommandIds.h"
#include "manager/views/FileRecord.h"

namespace {

using namespace vxm::cmd;

class CStreamItemsTest : public CRunningManagerEnv {
protected:
  void SetUp() override {
    CRunningManagerEnv::SetUp();
    if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    std::ifstream in(vxmtest::MakeMp3(Root()), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    m_mp3 = bytes.str();
    ASSERT_FALSE(m_mp3.empty());
    m_server = std::make_unique<vxmtest::CLoopbackHttpServer>([this](const std::string& path, const std::string&) {
      using S = vxmtest::CLoopbackHttpServer;
      if (path.rfind("/tone", 0) == 0) return S::Answer(200, m_mp3, "Content-Type: audio/mpeg\r\n");
      return S::Answer(404, "not here");
    });
    ASSERT_GT(m_server->Port(), 0);
  }
  std::string Url(const std::string& path) const { return m_server->Url(path); }

  // The online URL dialog once it shows: the address typed and tested, the
  // title typed, then OK.
  static void FillOnlineUrl(const std::string& url, const QString& title, bool* seen) {
    OnNextDialog<CDlgOnlineURL>([=](CDlgOnlineURL& dialog) {
      *seen = true;
      dialog.URLBox()->setText(QString::fromStdString(url));
      QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("testURL")), Qt::LeftButton);
      dialog.TitleBox()->setText(title);
      QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
      if (dialog.isVisible()) dialog.reject();  // a refused OK fails the test below
    });
  }
  int64_t FileByPath(const std::string& path) {
    return Number("SELECT ID FROM Files WHERE Path='" + path + "' AND Type=50");
  }

  std::string m_mp3;
  std::unique_ptr<vxmtest::CLoopbackHttpServer> m_server;
};

TEST_F(CStreamItemsTest, OnlineUrlsAreAddedFromBothMenusAndEditedFromTheirRows) {
  const int64_t radio = Folder(30, 1, "Radio");
  Start();
  ClickFolder(radio);

  // File > Add > Online URL.
  bool seen = false;
  FillOnlineUrl(Url("/tone-one.mp3"), QStringLiteral("First tone"), &seen);
  ASSERT_TRUE(ChooseFromMenuBar(kAddOnlineUrl));
  ASSERT_TRUE(seen);
  const int64_t first = FileByPath(Url("/tone-one.mp3"));
  ASSERT_GT(first, 0);
  EXPECT_EQ(Text("SELECT Title FROM Files WHERE ID=" + std::to_string(first)), "First tone");
  EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders WHERE FileID=" + std::to_string(first) +
                   " AND FolderID=" + std::to_string(radio)),
            1);
  EXPECT_EQ(List().FindFileRow(first), 0);

  // The tree's context menu: Add > Online URL.
  seen = false;
  bool chosen = false;
  FillOnlineUrl(Url("/tone-two.mp3"), QStringLiteral("Second tone"), &seen);
  OnNextPopup(kAddOnlineUrl, &chosen, nullptr);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, EntryPoint(radio), Tree().viewport()->mapToGlobal(EntryPoint(radio)));
  QApplication::sendEvent(Tree().viewport(), &menu);
  ASSERT_TRUE(chosen);
  ASSERT_TRUE(WaitUntil([&] { return seen; }));
  const int64_t second = FileByPath(Url("/tone-two.mp3"));
  ASSERT_GT(second, 0);
  EXPECT_EQ(Links(radio), 2);

  // F3 on a row opens its dialog; a new title is stored on OK only.
  const int row = List().FindFileRow(first);
  ASSERT_GE(row, 0);
  ClickRow(row);
  seen = false;
  OnNextDialog<CDlgOnlineURL>([&](CDlgOnlineURL& dialog) {
    seen = true;
    EXPECT_EQ(dialog.URLBox()->text().toStdString(), Url("/tone-one.mp3"));
    dialog.TitleBox()->setText(QStringLiteral("Not kept"));
    dialog.reject();
  });
  PressKey(List().Report(), Qt::Key_F3);
  ASSERT_TRUE(seen);
  EXPECT_EQ(Text("SELECT Title FROM Files WHERE ID=" + std::to_string(first)), "First tone");
  ASSERT_EQ(List().FileRow(List().FindFileRow(first))->File().Title, "First tone");

  // A double click opens it too; OK stores the new title and address.
  seen = false;
  OnNextDialog<CDlgOnlineURL>([&](CDlgOnlineURL& dialog) {
    seen = true;
    dialog.URLBox()->setText(QString::fromStdString(Url("/tone-three.mp3")));
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("testURL")), Qt::LeftButton);
    dialog.TitleBox()->setText(QStringLiteral("Renamed tone"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  });
  QTest::mouseDClick(List().Report()->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(List().FindFileRow(first)));
  ASSERT_TRUE(seen);
  EXPECT_EQ(Text("SELECT Title FROM Files WHERE ID=" + std::to_string(first)), "Renamed tone");
  EXPECT_EQ(Text("SELECT Path FROM Files WHERE ID=" + std::to_string(first)), Url("/tone-three.mp3"));
  EXPECT_TRUE(Prompt.Requests.empty());
}

TEST_F(CStreamItemsTest, ACapturedStreamRowOpensTheVideoStreamDialog) {
  const int64_t live = Folder(30, 1, "Live");
  CDBItemFile stream;
  stream.Type = 60;
  stream.Subtype = 19;
  stream.Title = stream.SortTitle = "Camera";
  stream.Path = "10.254.1.1:6000";
  stream.FileName = "/dev/video0";
  const int64_t id = Db().AddFile(stream, live);
  ASSERT_GT(id, 0);
  Start();
  ClickFolder(live);
  ClickRow(0);
  bool seen = false;
  OnNextDialog<CDlgVideoStream>([&](CDlgVideoStream& dialog) {
    seen = true;
    EXPECT_EQ(dialog.TitleBox()->text(), QStringLiteral("Camera"));
    dialog.TitleBox()->setText(QStringLiteral("Not kept"));
    dialog.reject();
  });
  PressKey(List().Report(), Qt::Key_F3);
  ASSERT_TRUE(seen);
  EXPECT_EQ(Text("SELECT Title FROM Files WHERE ID=" + std::to_string(id)), "Camera");
  seen = false;
  OnNextDialog<CDlgVideoStream>([&](CDlgVideoStream& dialog) {
    seen = true;
    dialog.reject();
  });
  QTest::mouseDClick(List().Report()->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(0));
  EXPECT_TRUE(seen);
}

}  // namespace
