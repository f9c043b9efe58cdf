// The devices view: rows and descriptions of the Devices table, Delete and
// Delete All with the play queues, Delete Transcoded Files below a temporary
// transcoding folder, and Refresh's one SSDP search through the kit.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/devices/Devices.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"
#include "kit/ControlPoint.h"
#include "kit/Result.h"
#include "manager/ManagerDBEnv.h"
#include "manager/shell/CommandIds.h"
#include "manager/views/DeviceEditor.h"
#include "manager/views/DeviceMarkup.h"
#include "manager/views/ForcedOutput.h"
#include "manager/views/ItemReport.h"
#include "manager/views/ReportModel.h"
#include "manager/views/VexmiraMediaDevicesView.h"
#include "support/NetNs.h"

namespace {

using vxm::prompt::kIdNo;
using vxm::prompt::kIdYes;

std::string Str(const QString& text) { return text.toStdString(); }

// Takes the place of the device dialog: it opens no window, notes which device it was asked to
// edit and reports Accept as the outcome, so a test can check the row to ID mapping without any
// input.
class CCountingEditor : public IDeviceEditor {
 public:
  bool EditDevice(QWidget*, int64_t deviceId) override {
    Edited.push_back(deviceId);
    return Accept;
  }
  std::vector<int64_t> Edited;
  bool Accept = true;
};

// Devices live in the configuration database, play queues and forced conversions in the main one.
// The tests fill both, build the view with MakeView() and then drive it through its command
// handlers, with the answers to its questions queued in Prompt.
class DevicesViewTest : public CManagerDBEnv {
 protected:
  void SetUp() override {
    CManagerDBEnv::SetUp();
    Frame();
    Definitions = std::make_unique<CDevices>();
    // The tests look for a definition name taken from this catalogue, so there is no point in
    // going on without it.
    ASSERT_TRUE(Definitions->Loaded);
  }
  void TearDown() override {
    // The view holds plain pointers to Definitions and Editor, so it has to go first. Left to the
    // member order, Editor would be destroyed before it.
    View.reset();
    Definitions.reset();
    CManagerDBEnv::TearDown();
  }
  CDBConfig& Config() { return *CDBConfig::GetDB(false, false); }
  int64_t AddDevice(const std::string& name, const std::string& ip, int region = 0, bool access = true) {
    CDBDevice device;
    device.DeviceFriendlyName = name;
    device.IPAddress = ip;
    // The last two characters of the address keep the MAC values of the test devices apart. An
    // address shorter than two characters would make substr() throw.
    device.MACAddress = "00:11:22:33:44:" + ip.substr(ip.size() - 2);
    // A device without a name gets no UUID either, which gives the view a row it has to list as
    // unrecognized.
    device.DeviceUUID = name.empty() ? "" : "uuid-" + ip;
    device.DeviceRegion = region;
    device.DeviceAccess = access;
    return Config().AddDevice(device);
  }
  // Three devices, each with a play queue of one entry.
  void AddThree() {
    // The IDs are kept in the order of insertion, which the tests rely on as the row order: row 1
    // is Ids[1]. The three differ on purpose: a known region, then no name and a region without a
    // label, then a name with markup characters and blocked access.
    Ids = {AddDevice("Living Room TV", "10.0.0.2", 3), AddDevice("", "10.0.0.3", 5),
           AddDevice("Kid's <Box>", "10.0.0.4", 0, false)};
    // A failed ASSERT returns from this helper only; the calling test carries on, though it is
    // marked as failed.
    for (int64_t id : Ids) ASSERT_TRUE(Main().AddRemotePlayerFile(100 + id, id, 1));
  }
  // The definitions are set before the rows are filled, because the row texts name them.
  // PopulateView() is called directly, so the rows are there on return without an event loop. Only
  // the refresh test passes a control point.
  void MakeView(CControlPoint* cp = nullptr) {
    View = std::make_unique<CVexmiraMediaDevicesView>(nullptr, &Editor, nullptr, cp);
    View->SetDefinitions(Definitions.get());
    View->resize(800, 300);
    View->PopulateView();
  }
  int64_t Count(const std::string& sql, CDBConnection& db) { return Number(db, sql); }

  std::unique_ptr<CDevices> Definitions;
  std::unique_ptr<CVexmiraMediaDevicesView> View;
  CCountingEditor Editor;
  std::vector<int64_t> Ids;
};

TEST_F(DevicesViewTest, ListsThreeDevicesWithTheirDescriptions) {
  AddThree();
  MakeView();
  // Checks the model's consistency now and at each change it signals, and aborts the run on a
  // violation.
  QAbstractItemModelTester tester(View->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  ASSERT_EQ(View->RowCount(), 3);
  const std::string first = Str(View->Model()->Record(0)->MarkupOf(1));
  EXPECT_NE(first.find("<Bold>Living Room TV</Bold>, IP: <Bold>10.0.0.2</Bold>"), std::string::npos) << first;
  // The device was stored with region 3, which is shown as Japan. Region 5 of the second device
  // has no label, so its coloured run is present but empty.
  EXPECT_NE(first.find("Region: <Bold><Run Foreground='#00AA00'>Japan</Run></Bold>"), std::string::npos);
  EXPECT_NE(first.find("Device Definition: <Bold>DLNA renderer (generic)</Bold>"), std::string::npos) << first;
  EXPECT_NE(first.find("Transcoding: <Bold><Run Foreground='#00AA00'>Enabled</Run></Bold>"), std::string::npos);
  const std::string second = Str(View->Model()->Record(1)->MarkupOf(1));
  EXPECT_NE(second.find("<Bold>Unrecognized Device</Bold>"), std::string::npos) << second;
  EXPECT_NE(second.find("Region: <Bold><Run Foreground='#00AA00'></Run></Bold>"), std::string::npos) << second;
  const std::string third = Str(View->Model()->Record(2)->MarkupOf(1));
  // Device names go into tagged text, so they have to be escaped: an unescaped <Box> would read as
  // a tag.
  EXPECT_NE(third.find("Kid&apos;s &lt;Box&gt;"), std::string::npos) << third;
  EXPECT_NE(third.find("<Run Foreground='#AA0000'>Blocked</Run>"), std::string::npos);
  EXPECT_EQ(View->Model()->Record(0)->Picture.builtInId, 175);

  // A renderer of the media controller is marked, matched by UUID without regard to case.
  CDBDevice device;
  device.DeviceUUID = "ABC-1";
  // The entry has the "uuid:" prefix and small letters, the device neither, and they still have to
  // match.
  std::vector<CRendererEntry> renderers = {{"TV", "", "uuid:abc-1"}};
  EXPECT_NE(Str(CDeviceMarkup::FormatDeviceText(device, &renderers))
                .find("Media Renderer: <Bold><Run Foreground='#00AA00'>Yes"),
            std::string::npos);
  // Without a renderer list the line is left out altogether; it does not say No.
  EXPECT_EQ(Str(CDeviceMarkup::FormatDeviceText(device, nullptr)).find("Media Renderer"), std::string::npos);
}

TEST_F(DevicesViewTest, DeleteAndDeleteAllRemoveRowsAndQueues) {
  AddThree();
  MakeView();
  CCommandState state;
  // The return value says that the view knows the command, while state.enabled says whether it can
  // run now. Both are needed here: known, but disabled.
  ASSERT_TRUE(View->OnUpdateCommand(vxm::cmd::kDeviceDelete, state));
  EXPECT_FALSE(state.enabled) << "no row selected";
  View->SelectRow(1);
  // Reset so that the enabled flag can only come from the call that follows.
  state = {};
  View->OnUpdateCommand(vxm::cmd::kDeviceDelete, state);
  EXPECT_TRUE(state.enabled);

  Prompt.Answers = {kIdNo};
  View->OnCommand(vxm::cmd::kDeviceDelete);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Devices", Config()), 3);
  Prompt.Answers = {kIdYes};
  // The row is selected again so that the confirmed delete has its target, whatever the declined
  // one did to the selection.
  View->SelectRow(1);
  View->OnCommand(vxm::cmd::kDeviceDelete);
  EXPECT_EQ(Str(Prompt.Requests.back().mainInstruction), "Please confirm that you would like to delete this device:");
  // Row 1 is Ids[1]. Its device row and its queue sit in different databases, so each is checked
  // on its own; the total of 2 shows that the other two queues were left alone.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Devices WHERE ID=" + std::to_string(Ids[1]), Config()), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM RemotePlayerFiles WHERE DeviceID=" + std::to_string(Ids[1]), Main()), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM RemotePlayerFiles", Main()), 2);
  EXPECT_EQ(View->RowCount(), 2);

  Prompt.Answers = {kIdYes};
  View->OnCommand(vxm::cmd::kDeviceDeleteAll);
  EXPECT_EQ(Str(Prompt.Requests.back().content),
            "This will reset any settings you may have changed for a particular device.");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Devices", Config()), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM RemotePlayerFiles", Main()), 0);
  EXPECT_EQ(View->RowCount(), 0);
  // With nothing left it still asks, and changes nothing.
  const size_t asked = Prompt.Requests.size();
  // An answer is queued again because the question still comes; the request count going up by one
  // is the proof of it.
  Prompt.Answers = {kIdYes};
  View->OnCommand(vxm::cmd::kDeviceDeleteAll);
  EXPECT_EQ(Prompt.Requests.size(), asked + 1);
}

TEST_F(DevicesViewTest, EditOpensTheDialogOnTheRowAndReloads) {
  AddThree();
  MakeView();
  // Created after MakeView(), so the first filling is not recorded and only a reload can satisfy
  // the wait.
  QSignalSpy populated(View.get(), &CVexmiraMediaDevicesView::Populated);
  View->OnReportDblClick(2);
  ASSERT_EQ(Editor.Edited.size(), 1u);
  EXPECT_EQ(Editor.Edited[0], Ids[2]);
  // wait() needs a signal that arrives while it runs, so the reload must come through the event
  // loop and not from inside the double click.
  EXPECT_TRUE(populated.wait(2000)) << "reloads on the update message";
}

TEST_F(DevicesViewTest, DeleteKeyStaysWithTheList) {
  AddThree();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* other = new QWidget(&window);
  other->setFocusPolicy(Qt::StrongFocus);
  // The view needs a real parent window here, so the fixture's own View stays unused. The window
  // owns this one and deletes it at the end of the test, before TearDown.
  auto* view = new CVexmiraMediaDevicesView(&window, &Editor);
  layout->addWidget(other);
  layout->addWidget(view);
  // Declared after the window, so it is destroyed first and leaves its parent's child list. The
  // other way round the window would try to delete an object on the stack.
  QAction libraryDelete(&window);
  libraryDelete.setShortcut(Qt::Key_Delete);
  window.addAction(&libraryDelete);
  QSignalSpy triggered(&libraryDelete, &QAction::triggered);
  window.show();
  window.activateWindow();
  // A shortcut with the default window context fires only while its window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  view->PopulateView();
  view->SelectRow(0);
  other->setFocus();
  QTest::keyClick(other, Qt::Key_Delete);
  // Proves that the shortcut works in this window at all; without it, an unchanged count further
  // down would mean nothing.
  ASSERT_EQ(triggered.count(), 1) << "elsewhere the key is the window's";
  view->Report()->setFocus();
  QTest::keyClick(view->Report(), Qt::Key_Delete);
  // With the focus in the list the key neither reaches the window's action nor deletes a device:
  // the count stays at 1, all three rows remain and no question appears.
  EXPECT_EQ(triggered.count(), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Devices", Config()), 3);
  EXPECT_TRUE(Prompt.Requests.empty());
}

TEST_F(DevicesViewTest, DeleteTranscodedFilesRemovesOnlyThatDevicesOutputs) {
  const std::string folder = Root() + "transcoded/";
  // There is no WHERE, so each row of Folders gets the path. The folder is pasted between single
  // quotes and therefore must not contain one.
  ASSERT_EQ(CDBFuncs::SQLExecute(Config().Handle(), ("UPDATE Folders SET PathToTranscoding='" + folder + "'").c_str()),
            SQLITE_DONE);
  const int64_t a = AddDevice("A", "10.0.0.2");
  const int64_t b = AddDevice("B", "10.0.0.3");
  const int64_t music = Main().GetFolderIDBySubtype(3);
  // Adds only the library entry, with one audio stream; the media file itself is not created on
  // disk.
  auto addFile = [&](const std::string& title) {
    CDBItemFile file;
    file.Type = 10;
    file.Path = Root() + "media/" + title + ".flac";
    file.Title = file.SortTitle = title;
    file.FileName = title + ".flac";
    file.ContainerName = "flac";
    file.Duration = 61000000;
    auto audio = std::make_unique<CDBStream>();
    audio->Type = 10;
    audio->Codec = "flac";
    audio->Channels = 2;
    audio->Samplerate = 44100;
    file.AudioStreams.push_back(std::move(audio));
    return Main().AddFile(file, music);
  };
  const int64_t song = addFile("Song");
  const int64_t other = addFile("Other");
  // Stores the conversion and returns the path that CForcedOutput derives for the same row, so the
  // test does not have to spell out the naming scheme.
  auto forced = [&](int64_t fileId, int64_t deviceId, const char* container, const char* codec) {
    CDBForcedFile row;
    row.FileID = fileId;
    row.DeviceID = deviceId;
    row.ContainerID = container;
    row.AudioCodecID = codec;
    Main().AddForcedFile(row);
    return CForcedOutput::Path(Main(), *Definitions, row);
  };
  // The three outputs differ in one respect each: theirs is the same song for another device,
  // otherFile has the same target format but another song and device. Only mine may disappear.
  const std::string mine = forced(song, a, "mp3-target", "mp3");
  const std::string theirs = forced(song, b, "lpcm", "lpcm");
  const std::string otherFile = forced(other, b, "mp3-target", "mp3");
  ASSERT_FALSE(mine.empty());
  ASSERT_NE(mine, theirs);
  for (const std::string& path : {mine, theirs, otherFile}) {
    // rfind() with position 0 tests for a prefix. It makes sure that the files created here, and
    // deleted later, lie below the temporary folder.
    ASSERT_EQ(path.rfind(folder, 0), 0u) << path;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x";
  }
  MakeView();
  // A device without forced conversions: asked, nothing deleted.
  const int64_t none = AddDevice("C", "10.0.0.9");
  View->PopulateView();
  // The row of the new device is looked up by its ID, so nothing depends on where the view lists
  // it.
  for (int row = 0; row < View->RowCount(); ++row)
    if (View->RowDevice(row)->ID == none) View->SelectRow(row);
  Prompt.Answers = {kIdYes};
  View->OnCommand(vxm::cmd::kDeviceDeleteTranscoded);
  EXPECT_TRUE(std::filesystem::exists(mine) && std::filesystem::exists(theirs) && std::filesystem::exists(otherFile));

  View->SelectRow(0);
  ASSERT_EQ(View->RowDevice(0)->ID, a);
  // First No, then Yes on the same row, so the deletion is tied to the answer and not to the
  // command alone.
  Prompt.Answers = {kIdNo};
  View->OnCommand(vxm::cmd::kDeviceDeleteTranscoded);
  EXPECT_TRUE(std::filesystem::exists(mine));
  Prompt.Answers = {kIdYes};
  View->OnCommand(vxm::cmd::kDeviceDeleteTranscoded);
  EXPECT_EQ(Str(Prompt.Requests.back().mainInstruction), "Delete all transcoded files for the selected device?");
  EXPECT_FALSE(std::filesystem::exists(mine));
  EXPECT_TRUE(std::filesystem::exists(theirs));
  EXPECT_TRUE(std::filesystem::exists(otherFile));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ForcedFile WHERE DeviceID=" + std::to_string(a), Main()), 0);
  // Device B keeps both of its rows, for the song it shares with A and for the other one.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ForcedFile WHERE DeviceID=" + std::to_string(b), Main()), 2);
}

TEST_F(DevicesViewTest, RefreshSendsOneSearchThroughTheKit) {
  VXM_REQUIRE_NETNS();
  // The observer joins the SSDP group on one address and the control point sends from the other.
  // It is opened before the control point starts, so no early search is missed.
  CUdpSocket observer;  // the group on the other end of the pair
  ASSERT_EQ(observer.Open("", 1900, true), 0);
  ASSERT_EQ(observer.JoinGroup("239.255.255.250", vxmtest::kAddrA), 0);
  CControlPoint::Options options;
  options.addresses = {vxmtest::kAddrB};
  options.search_target = "";
  // Other tests in the namespace search too: this one's searches carry their own agent.
  options.user_agent = "DevicesViewTest/" + std::to_string(getpid());
  CControlPoint cp(options);
  ASSERT_EQ(cp.Start(), KIT_SUCCESS);
  AddThree();
  MakeView(&cp);
  QSignalSpy populated(View.get(), &CVexmiraMediaDevicesView::Populated);
  View->OnCommand(vxm::cmd::kDeviceRefresh);
  EXPECT_TRUE(populated.wait(2000));

  std::vector<std::string> searches;
  // The loop runs for the whole 1.5 seconds and does not stop at the first hit, because a second
  // search is the very thing that must not happen.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < end) {
    pollfd fd{observer.Fd(), POLLIN, 0};
    // The short timeout brings the loop back to its time check at least about every 100 ms; a
    // timeout and an error are both just retried.
    if (poll(&fd, 1, 100) <= 0) continue;
    std::string data;
    CUdpPeer peer;
    // One wake-up can stand for several datagrams, so the socket is read until nothing is left.
    // Only searches with this test's agent are kept.
    while (observer.Receive(data, 9000, peer) > 0)
      if (data.rfind("M-SEARCH", 0) == 0 && data.find(options.user_agent) != std::string::npos)
        searches.push_back(data);
  }
  // Stopped before the assertions, since a failed ASSERT would leave the test at once.
  cp.Stop();
  ASSERT_EQ(searches.size(), 1u);
  EXPECT_NE(searches[0].find("M-SEARCH * HTTP/1.1"), std::string::npos);
  EXPECT_NE(searches[0].find("ST: ssdp:all"), std::string::npos) << searches[0];
  EXPECT_NE(searches[0].find("MX: 5"), std::string::npos) << searches[0];
}

}  // namespace
