// Edits of items and devices in the running manager: Edit Metadata renaming a
// value onto a spelling that exists offers to combine the two; the device
// dialog keeps a stored subtitle font this system lacks; the video stream
// dialog says why it refuses a port and its probe gives the item a container;
// a frame rate typed with a decimal comma is the one converted to; Predefined
// Playlist refuses an OK without an entry; the file's Transcoding page sorts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>

#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBUpdateFolderSettings.h"
#include "core/library/DBForcedFile.h"
#include "manager/RunningManagerEnv.h"
#include "manager/dialogs/CaptureDevices.h"
#include "manager/dialogs/DlgDevice.h"
#include "manager/dialogs/DlgDevicePPGeneral.h"
#include "manager/dialogs/DlgDevicePPSubtitles.h"
#include "manager/dialogs/DlgDevicePS.h"
#include "manager/dialogs/DlgDynamicCriteriaEdit.h"
#include "manager/dialogs/DlgFile.h"
#include "manager/dialogs/DlgFilePPTranscoding.h"
#include "manager/dialogs/DlgFilePS.h"
#include "manager/dialogs/DlgPredefinedPlaylist.h"
#include "manager/dialogs/DlgTranscodeFileVideo.h"
#include "manager/dialogs/DlgVideoStream.h"
#include "manager/dialogs/FileItemDialogs.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/Msg.h"
#include "manager/views/FileRecord.h"
#include "manager/views/VexmiraMediaDevicesView.h"

namespace {

using namespace vxm::cmd;

// The DataType of artist rows in the Metadata table. The SQL in the first test spells the same 4
// as a literal, so the two have to change together.
constexpr int kArtist = 4;

// This computer has no capture hardware: ALSA's "null" source stands for one;
// its streams are probed for real.
class CSilenceCapture : public ICaptureDevices {
public:
  std::vector<SCaptureDevice> VideoDevices() override { return {}; }
  std::vector<SCaptureDevice> AudioDevices() override { return {{QStringLiteral("Silence"), "null"}}; }
  // Forwards to the real probe, so the container and bitrate the stream test reads back are
  // measured, not made up here.
  bool Probe(const std::string& device, int kind, CDBItemFile& item) override {
    return m_system.Probe(device, kind, item);
  }

private:
  CSystemCaptureDevices m_system;
};

class CItemEditsTest : public CRunningManagerEnv {
protected:
  // Writes the row straight into the configuration database and returns its id. The tests call it
  // before Start(), so the manager finds the device when it comes up. All devices get the same
  // address and are told apart by name or id.
  int64_t AddDevice(const char* name, const char* font = "") {
    CDBDevice device;
    device.IPAddress = "10.254.1.101";
    device.DeviceFriendlyName = name;
    device.DeviceDefinition = "0";
    device.SubtitlesFont = font;
    return CDBConfig::GetDB(false, false)->AddDevice(device);
  }
};

TEST_F(CItemEditsTest, RenamingAValueOntoAnExistingSpellingOffersToCombineThem) {
  const int64_t songs = Folder(30, 1, "Songs");
  const int64_t one = File("One", songs);
  const int64_t two = File("Two", songs);
  const int64_t lower = Db().SetMetadata(kArtist, "Beatles");
  const int64_t upper = Db().SetMetadata(kArtist, "The Beatles");
  // Each file holds its own spelling, so counting two distinct files under the surviving value
  // proves that links were carried over and not dropped.
  Db().AddMetadataToFile(one, lower);
  Db().AddMetadataToFile(two, upper);
  Start();
  // Cancel keeps the dialog open and both values; the link combines them.
  Prompt.Answers = {vxm::prompt::kIdCancel, vxm::prompt::kFirstLinkId};
  bool seen = false;
  // Registered before the menu command below, because the handler has to be in place when the
  // dialog opens.
  OnNextDialog<CDlgDynamicCriteriaEdit>([&](CDlgDynamicCriteriaEdit& dialog) {
    seen = true;
    // The kind is set before the value is looked up, as findText searches whatever the box holds
    // at that moment. It matches whole texts, so "Beatles" does not hit "The Beatles".
    dialog.Kinds()->setCurrentIndex(dialog.Kinds()->findData(kArtist));
    dialog.Values()->setCurrentIndex(dialog.Values()->findText(QStringLiteral("Beatles")));
    dialog.TitleEdit()->setText(QStringLiteral("The Beatles"));
    ClickOk(dialog);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Metadata WHERE DataType=4"), 2);
    // The second OK takes the second prepared answer, the link, and the two values become one.
    ClickOk(dialog);
    // A dialog that is still open is rejected, so the command returns and the expectations below
    // can report the failure.
    if (dialog.isVisible()) dialog.reject();
  });
  ASSERT_TRUE(ChooseFromMenuBar(kEditMetadata));
  ASSERT_TRUE(seen);
  ASSERT_EQ(Prompt.Requests.size(), 2u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, CMsg(45714).Text());
  // group_concat joins all remaining values, so a leftover row would show up as a second name in
  // the text.
  EXPECT_EQ(Text("SELECT group_concat(Data) FROM Metadata WHERE DataType=4"), "The Beatles");
  EXPECT_EQ(Number("SELECT COUNT(DISTINCT FileID) FROM MetadataToFiles l JOIN Metadata m ON m.ID=l.DataID "
                   "WHERE m.DataType=4 AND m.Data='The Beatles'"),
            2);
}

TEST_F(CItemEditsTest, TheDeviceDialogKeepsAStoredFontItDoesNotShow) {
  // With Arial installed the font box could show the stored name, and the case under test would
  // not arise.
  if (QFontDatabase::families().contains(QStringLiteral("Arial"))) GTEST_SKIP() << "this system has Arial";
  const int64_t id = AddDevice("Den TV", "Arial");
  Start();
  Window().Pane(CMainFrame::kPaneDevices)->raise();
  auto* view = qobject_cast<CVexmiraMediaDevicesView*>(App().DevicesView.data());
  // The row is waited for because the view may fill after Start() returns. The null check comes
  // first and stops the wait from using a missing view.
  ASSERT_TRUE(view && WaitUntil([&] { return view->RowCount() == 1; }));
  // A real click selects the device row, which the edit command then acts on.
  QTest::mouseClick(view->Report()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    view->Report()->visualRect(view->Report()->model()->index(0, 1)).center());
  bool seen = false;
  OnNextDialog<CDlgDevice>([&](CDlgDevice& dialog) {
    seen = true;
    dialog.Sheet()->setCurrentIndex(3);  // the Subtitles page is looked at
    auto* subtitles = dynamic_cast<CDlgDevicePPSubtitles*>(dialog.Sheet()->Page(3));
    ASSERT_NE(subtitles, nullptr);
    // The box shows some other font here. Saving must therefore not take the text in the box for a
    // choice the user made.
    EXPECT_NE(subtitles->Font->currentText(), QStringLiteral("Arial"));
    dialog.Sheet()->setCurrentIndex(0);
    // A change on another page gives OK something to store while the font stays untouched.
    dynamic_cast<CDlgDevicePPGeneral*>(dialog.Sheet()->Page(0))->Name->setText(QStringLiteral("Bedroom TV"));
    ClickOk(dialog);
    if (dialog.isVisible()) dialog.reject();
  });
  ASSERT_TRUE(ChooseFromMenuBar(kDeviceEdit));
  ASSERT_TRUE(seen);
  std::unique_ptr<CDBDevice> stored;
  // Read again from the database, so the checks see what was stored and not what the dialog held.
  CDBConfig::GetDB(false, false)->GetDevice(id, stored);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->DeviceFriendlyName, "Bedroom TV");
  EXPECT_EQ(stored->SubtitlesFont, "Arial");
}

TEST_F(CItemEditsTest, TheVideoStreamDialogSaysABadPortAndItsProbeGivesTheContainer) {
  // Records a tenth of a second from ALSA's null source. A missing ffmpeg and a build without ALSA
  // input both give a non-zero status and skip the test.
  if (std::system("ffmpeg -hide_banner -loglevel error -f alsa -i null -t 0.1 -f null - >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no ALSA capture here";
  const int64_t live = Folder(30, 1, "Live");
  CDBItemFile stream;
  stream.Type = 60;
  stream.Subtype = 20;
  stream.Title = stream.SortTitle = "Room";
  stream.Path = "10.254.1.1:6000";
  const int64_t id = Db().AddFile(stream, live);
  Start();
  CSilenceCapture capture;
  auto* dialogs = dynamic_cast<CFileItemDialogs*>(&List().Dialogs());
  ASSERT_NE(dialogs, nullptr);
  // The dialogs keep a plain pointer to an object on this test's stack, so it is set back to null
  // at the end, before that object goes away.
  dialogs->SetCaptureDevices(&capture);
  ClickFolder(live);
  ClickRow(0);
  bool accepted = false;
  OnNextDialog<CDlgVideoStream>([&](CDlgVideoStream& dialog) {
    // A click toggles the box, so it is sent only when audio is off; otherwise it would switch
    // audio off.
    if (!dialog.AudioCheck()->isChecked()) QTest::mouseClick(dialog.AudioCheck(), Qt::LeftButton);
    dialog.AudioBox()->setCurrentIndex(0);
    dialog.PortBox()->setText(QStringLiteral("0"));  // not a port
    ClickOk(dialog);
    EXPECT_TRUE(dialog.isVisible());
    dialog.PortBox()->setText(QStringLiteral("6002"));
    ClickOk(dialog);
    // Judged by visibility: the dialog closes only when its OK is taken.
    accepted = !dialog.isVisible();
    if (dialog.isVisible()) dialog.reject();
  });
  PressKey(List().Report(), Qt::Key_F3);
  // One request for two OK clicks: port 0 was refused with a message and 6002 passed without one.
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, CMsg(45718).Text());
  EXPECT_TRUE(Prompt.Requests[0].content.contains(QStringLiteral("65535")));
  ASSERT_TRUE(accepted);
  // Looked up by id, since the row number may differ after the edit.
  const int row = List().FindFileRow(id);
  ASSERT_GE(row, 0);
  // "alsa" is ffmpeg's name for the input format, so it can only come from the probe; the item was
  // added without a container.
  EXPECT_EQ(List().FileRow(row)->File().ContainerName, "alsa");
  EXPECT_GT(List().FileRow(row)->File().Bitrate, 0);
  dialogs->SetCaptureDevices(nullptr);
}

TEST_F(CItemEditsTest, AFrameRateWithADecimalCommaIsTheOneConvertedTo) {
  // The clip runs at 25 frames per second, so a stored 23.976 cannot have been taken over from the
  // source.
  const std::string path = vxmtest::MakeWithFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-c:v", "libx264"}, Root(), "clip.mkv");
  if (path.empty()) GTEST_SKIP() << "no ffmpeg";
  CDBItemFile item;
  int32_t special = 0, external = 0;
  std::string externalPath;
  // Fills the item from the clip on disk, which gives the conversion dialog a file with a real
  // video stream.
  ASSERT_TRUE(Db().ResolveFile(path, item, special, external, externalPath, CDBUpdateFolderSettings()));
  const int64_t films = Folder(30, 1, "Films");
  const int64_t id = Db().AddFile(item, films);
  const int64_t device = AddDevice("Player");
  Start();
  ClickFolder(films);
  ClickRow(0);
  OnNextDialog<CDlgTranscodeFileVideo>([&](CDlgTranscodeFileVideo& dialog) {
    ASSERT_TRUE(dialog.SelectDevice(device));
    QTest::mouseClick(dialog.FrameRateCheck(), Qt::LeftButton);
    dialog.FrameRateBox()->setText(QStringLiteral("23,976"));
    ClickOk(dialog);
    if (dialog.isVisible()) dialog.reject();
  });
  ASSERT_TRUE(ChooseFromMenuBar(kTranscode));
  // Rates are stored in thousandths: "23,976" becomes 23976. Reading that stopped at the comma
  // would have lost the 976.
  EXPECT_EQ(Number("SELECT FrameRate FROM ForcedFile WHERE FileID=" + std::to_string(id) +
                   " AND DeviceID=" + std::to_string(device)),
            23976);
}

TEST_F(CItemEditsTest, PredefinedPlaylistRefusesAnOkWithoutAnEntry) {
  const int64_t box = Folder(30, 1, "Box");
  Start();
  ClickFolder(box);
  bool chosen = false;
  bool stayed = false;
  OnNextDialog<CDlgPredefinedPlaylist>([&](CDlgPredefinedPlaylist& dialog) {
    ClickOk(dialog);
    // Noted before the reject, which would hide the dialog in either case.
    stayed = dialog.isVisible();
    dialog.reject();
  });
  // Armed before the event is sent, since the menu can run its own event loop inside sendEvent.
  OnNextPopup(kAddPredefinedPlaylist, &chosen, nullptr);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, EntryPoint(box), Tree().viewport()->mapToGlobal(EntryPoint(box)));
  QApplication::sendEvent(Tree().viewport(), &menu);
  ASSERT_TRUE(chosen);
  // The dialog may open after the menu event has returned, so the prompt is waited for.
  ASSERT_TRUE(WaitUntil([&] { return !Prompt.Requests.empty(); }));
  EXPECT_TRUE(stayed);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, CMsg(45717).Text());
  EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE ParentID=" + std::to_string(box)), 0);
}

TEST_F(CItemEditsTest, TheFilesTranscodingPageSortsByItsHeader) {
  const int64_t songs = Folder(30, 1, "Songs");
  const int64_t song = File("Song", songs);
  // The formats are added in the order wma, aac, the reverse of their sorted order, so one
  // ascending click has to swap the rows.
  for (const auto& [name, format] : {std::pair{"Zed Player", "wma"}, std::pair{"Able Player", "aac"}}) {
    CDBForcedFile forced;
    forced.FileID = song;
    forced.DeviceID = AddDevice(name);
    forced.ContainerID = format;
    Db().AddForcedFile(forced);
  }
  Start();
  ClickFolder(songs);
  ClickRow(0);
  QStringList order;
  OnNextDialog<CDlgFile>([&](CDlgFile& dialog) {
    dialog.Sheet()->ActivatePage(CDlgFilePS::EPage::kTranscoding);
    QTreeView* report = dialog.Sheet()->Transcoding()->Report();
    const auto firstDevice = [report] { return report->model()->index(0, 1).data().toString(); };
    order << firstDevice();
    QHeaderView* header = report->header();
    // The click point below is derived from the header's height, which is 0 until the page has
    // been laid out.
    EXPECT_TRUE(WaitUntil([header] { return header->isVisible() && header->height() > 0; }));
    // The middle of the section is hit; near its edge the press would start a column resize
    // instead of a sort.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2));
    order << firstDevice();
    dialog.reject();
  });
  PressKey(List().Report(), Qt::Key_F3);
  // The Format column, as stored, then sorted.
  EXPECT_EQ(order, (QStringList{QStringLiteral("wma"), QStringLiteral("aac")}));
}

}  // namespace
