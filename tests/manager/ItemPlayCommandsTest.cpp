// The item list's remote-player and conversion commands on a real library:
// files added to the queues of the renderers selected in the Remote Player
// pane; a video converted with the choices of its conversion dialog (the real
// dialog driven in place of a person), which replace the stored choice and
// queue one job, then two videos for one device; a renderer gone from the
// network; the file information of the selected row.
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QTableView>

#include <map>
#include <memory>
#include <string>

#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "manager/ManagerDBEnv.h"
#include "manager/dialogs/DlgTranscodeFileVideo.h"
#include "manager/player/VexmiraMediaPlayerDevicesView.h"
#include "manager/player/VexmiraMediaPlayerView.h"
#include "manager/shell/CommandIds.h"
#include "manager/views/FileRecord.h"
#include "manager/views/ItemProcessDialogs.h"
#include "manager/views/ItemReport.h"
#include "manager/views/VexmiraMediaTreeView.h"
#include "manager/views/VexmiraMediaView.h"
#include "support/MediaFixtures.h"

namespace cmd = vxm::cmd;

namespace {

// Reports transport state 1 and ignores each command, so a test that hands it to the views plays
// nothing and can look at database rows alone.
class CIdlePlayer : public IPlayerControl {
public:
  int TransportState() const override { return 1; }
  bool MuteSupported() const override { return false; }
  bool IsMuted() override { return false; }
  void PlayFile(int64_t) override {}
  void Stop() override {}
  void Pause() override {}
  void Resume() override {}
  void Next() override {}
  void Previous() override {}
  void Mute(bool) override {}
};

// Two renderers on the network, each with its Devices row.
class CTwoRenderers : public IPlayerDirectory {
public:
  // Builds new rows on each call from the current Ids, and the caller owns them. The test has to
  // fill Ids before the renderer view is populated; until then both rows would carry ID 0 and the
  // same "uuid-0".
  std::vector<std::unique_ptr<CDBDevice>> Devices() override {
    std::vector<std::unique_ptr<CDBDevice>> rows;
    for (int64_t id : {Ids[0], Ids[1]}) {
      auto row = std::make_unique<CDBDevice>();
      row->ID = id;
      row->DeviceUUID = "uuid-" + std::to_string(id);
      rows.push_back(std::move(row));
    }
    return rows;
  }
  // The identifier is made by the same rule as in Devices(), so a renderer can be matched to its
  // row: ID 7 gives "uuid-7" in both. The addresses are the ones the tests pass to AddDevice().
  std::vector<SRenderer> Renderers() override {
    return {{"uuid-" + std::to_string(Ids[0]), "10.0.0.1"}, {"uuid-" + std::to_string(Ids[1]), "10.0.0.2"}};
  }
  std::string DefinitionName(const std::string&) override { return "Generic"; }
  // The first request for an ID creates its player. A std::map does not move its elements, so the
  // returned pointer stays valid while players for other IDs are added, as long as this directory
  // lives.
  IPlayerControl* Player(int64_t deviceId, bool) override { return &m_players[deviceId]; }
  int64_t Ids[2] = {0, 0};

private:
  std::map<int64_t, CIdlePlayer> m_players;
};

// The real video dialog, given a device and accepted as a person would.
class CDrivenDialogs : public IItemProcessDialogs {
public:
  void ShowFileInformation(const CDBItemFile& item, QWidget*) override { Informed.push_back(item.ID); }
  // accept() is called without exec(), so no event loop waits for a person. If the device is not
  // offered, the method returns false and leaves the caller's forced choice untouched; otherwise
  // the choice is copied out and the outcome read back from result() rather than assumed.
  bool TranscodeFile(const CDBItemFile& item, CDevices& devices, CDBForcedFile& forced, QWidget* parent) override {
    ++Opened;
    CDlgTranscodeFileVideo dialog(item, devices, parent);
    if (!dialog.SelectDevice(Device)) return false;
    dialog.accept();
    forced = dialog.ForcedFile();
    return dialog.result() == QDialog::Accepted;
  }
  // The multi-file dialog's OK with its list as offered.
  bool TranscodeFiles(std::vector<int64_t>& fileIds, const CDevices&, CDBForcedFile& forced, QWidget*) override {
    // Replaces the earlier list instead of appending, so a test sees just what the latest command
    // offered, in the order offered.
    Listed = fileIds;
    forced.DeviceID = Device;
    forced.TranscodeNative = true;
    return true;
  }
  // The device ID both conversion methods choose; a test sets it before running the command if the
  // device matters.
  int64_t Device = 0;
  // Counts the single-file dialog only. A count that stays put while Listed is filled shows that
  // the command took the multi-file route.
  int Opened = 0;
  std::vector<int64_t> Informed;
  std::vector<int64_t> Listed;
};

// SetUp makes the application, one disk folder and an item view. The renderer pane and the
// playlist stay null until a test creates them, because some cases need them absent.
class ItemPlayCommandsTest : public CManagerDBEnv {
protected:
  void SetUp() override {
    CManagerDBEnv::SetUp();
    m_application = std::make_unique<CVexmiraMediaApp>(QStringLiteral("/tmp/VexmiraMedia"));
    const int64_t music = Main().GetFolderIDBySubtype(3);
    m_folder = Main().InsertFolder(32, music, 0, 0, true, "Fixture", "", 4, 0, 0, Root() + "media/");
    // A fatal failure in SetUp keeps the test body from running, while TearDown still runs; the
    // resets there accept null pointers.
    ASSERT_GT(m_folder, 0);
    m_view = std::make_unique<CVexmiraMediaView>(nullptr);
  }
  // The order follows the dependencies: the playlist was built from *m_renderers, so it goes
  // before the pane, and the application goes after the views. The base class comes last.
  void TearDown() override {
    m_view.reset();
    m_playlist.reset();
    m_renderers.reset();
    m_application.reset();
    CManagerDBEnv::TearDown();
  }
  // Adds a library row only; no sound file is written. "Song 1" gets the path media/Song 1.mp3
  // below Root(), which is enough for commands that merely queue the row.
  int64_t AddSong(const std::string& title) {
    CDBItemFile file;
    file.Type = 10;
    file.Path = Root() + "media/" + title + ".mp3";
    file.Title = file.SortTitle = title;
    file.FileName = title + ".mp3";
    return Main().AddFile(file, m_folder);
  }
  int64_t AddDevice(const std::string& address, const std::string& definition) {
    CDBDevice device;
    device.IPAddress = address;
    device.DeviceFriendlyName = "Device " + address;
    device.DeviceDefinition = definition;
    return CDBConfig::GetDB(false, true)->AddDevice(device);
  }
  // Tests call this again after adding files, so that the rows match the library. The assertion
  // returns from this helper only, not from the test, which is why callers check RowCount()
  // themselves.
  void ShowFolder() {
    std::unique_ptr<CDBItemFolder> folder;
    ASSERT_TRUE(Main().GetItemFolder(m_folder, folder, true, nullptr) && folder);
    m_view->PopulateView(folder.get());
  }
  // True only when the view both knows the command and enables it; an unknown command counts as
  // disabled.
  bool Enabled(int id) {
    CCommandState state;
    return m_view->OnUpdateCommand(id, state) && state.enabled;
  }
  // Flattens the queues into one string to compare, each entry followed by a space: Song 2 in
  // second place for the first device reads "A:Song 2#2 ". A device other than Ids[0] is shown as
  // B, and A comes first as long as its device ID is the lower one.
  std::string Queues() {
    std::string text;
    CDBStatement st(Main().Handle(),
                    "SELECT DeviceID, Title, FileOrder FROM RemotePlayerFiles JOIN Files ON Files.ID=FileID "
                    "ORDER BY DeviceID, FileOrder");
    while (st.Step() == SQLITE_ROW)
      text += (st.ColumnInt64(0) == m_directory.Ids[0] ? "A:" : "B:") + st.ColumnText(1) + "#" +
              std::to_string(st.ColumnInt64(2)) + " ";
    return text;
  }

  std::unique_ptr<CVexmiraMediaApp> m_application;
  int64_t m_folder = 0;
  // Declared before the renderer pane, which is built on a reference to it and so must not outlive
  // it.
  CTwoRenderers m_directory;
  std::unique_ptr<CVexmiraMediaPlayerDevicesView> m_renderers;
  std::unique_ptr<CVexmiraMediaPlayerView> m_playlist;
  std::unique_ptr<CVexmiraMediaView> m_view;
};

TEST_F(ItemPlayCommandsTest, AddToDeviceQueueGivesEverySelectedRendererTheFilesInListOrder) {
  AddSong("Song 1");
  AddSong("Song 2");
  AddSong("Song 3");
  // The device IDs must be in the directory before PopulateView() asks it for rows.
  m_directory.Ids[0] = AddDevice("10.0.0.1", "0");
  m_directory.Ids[1] = AddDevice("10.0.0.2", "0");
  m_renderers = std::make_unique<CVexmiraMediaPlayerDevicesView>(m_directory, nullptr);
  m_playlist = std::make_unique<CVexmiraMediaPlayerView>(*m_renderers, nullptr);
  m_renderers->PopulateView();
  ShowFolder();
  ASSERT_EQ(m_view->RowCount(), 3);
  m_view->Report()->selectAll();
  // Without a selected renderer there is nowhere to queue.
  EXPECT_FALSE(Enabled(cmd::kAddToDeviceQueue));
  m_renderers->Table()->selectAll();
  ASSERT_EQ(m_renderers->GetSelectedDevices().size(), 2u);
  ASSERT_TRUE(Enabled(cmd::kAddToDeviceQueue));

  ASSERT_TRUE(m_view->OnCommand(cmd::kAddToDeviceQueue));
  const std::string once = "A:Song 1#1 A:Song 2#2 A:Song 3#3 B:Song 1#1 B:Song 2#2 B:Song 3#3 ";
  EXPECT_EQ(Queues(), once);
  // Three files for two renderers make six rows, without the test populating the playlist itself.
  EXPECT_EQ(m_playlist->Model().rowCount(), 6);  // the playlist was refilled
  // Queued files keep their places when added again.
  m_view->OnCommand(cmd::kAddToDeviceQueue);
  EXPECT_EQ(Queues(), once);
}

TEST_F(ItemPlayCommandsTest, AConvertedVideoQueuesOneJobAndReplacesTheStoredChoice) {
  // The dialog and the library work on a real clip, which ffmpeg has to generate.
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  CDevices devices;
  ASSERT_TRUE(devices.Loaded);
  const int64_t device = AddDevice("192.168.7.21", "dlna-mpeg2");
  ASSERT_GT(device, 0);
  const std::string path = vxmtest::MakeWithFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-f", "lavfi", "-i",
       "sine=frequency=440:duration=1", "-c:v", "libx264", "-c:a", "aac"},
      Root(), "clip.mkv");
  ASSERT_FALSE(path.empty());
  CDBItemFile item;
  int32_t special = 0, external = 0;
  std::string externalPath;
  CDBUpdateFolderSettings settings;
  // Fills the item from the clip itself, so the dialog gets the properties of a real video instead
  // of invented ones.
  ASSERT_TRUE(Main().ResolveFile(path, item, special, external, externalPath, settings));
  item.Title = "Clip";
  const int64_t clip = Main().AddFile(item, m_folder);
  // An earlier choice for the same file and device. If the command added its own beside it, the
  // count below would be 2; if it kept the old one, ContainerID would still read "old-choice".
  CDBForcedFile old;
  old.FileID = clip;
  old.DeviceID = device;
  old.ContainerID = "old-choice";
  Main().AddForcedFile(old);

  CDrivenDialogs dialogs;
  dialogs.Device = device;
  // The view is given plain pointers, so both objects have to live until the last command of the
  // test.
  m_view->SetProcessing(&dialogs, &devices);
  ShowFolder();
  ASSERT_EQ(m_view->RowCount(), 1);
  m_view->SelectRow(0);
  ASSERT_TRUE(Enabled(cmd::kTranscode));
  ASSERT_TRUE(m_view->OnCommand(cmd::kTranscode));
  EXPECT_EQ(dialogs.Opened, 1);
  EXPECT_EQ(Text(Helper(), "SELECT COUNT(*) FROM Transcoding"), "1");
  EXPECT_EQ(Text(Main(), "SELECT COUNT(*) FROM ForcedFile WHERE FileID=" + std::to_string(clip)), "1");
  EXPECT_EQ(Text(Main(), "SELECT ContainerID FROM ForcedFile WHERE FileID=" + std::to_string(clip)), "ps-mpeg2");

  // The same output again: no second job, the choice stays.
  m_view->OnCommand(cmd::kTranscode);
  // The dialog did open a second time: the repeated job is recognised from the choice made in it,
  // not by refusing the command beforehand.
  EXPECT_EQ(dialogs.Opened, 2);
  EXPECT_EQ(Text(Helper(), "SELECT COUNT(*) FROM Transcoding"), "1");
  EXPECT_EQ(Text(Main(), "SELECT COUNT(*) FROM ForcedFile WHERE FileID=" + std::to_string(clip)), "1");

  // Two videos for the device: the one without a job gets one.
  item.Path = Root() + "copy.mkv";
  item.FileName = "copy.mkv";
  // A byte copy gives the second row a real video behind it. The item is reused with a new path
  // and file name, so both rows keep the title "Clip".
  ASSERT_TRUE(vxmtest::WriteFile(item.Path, vxmtest::ReadFile(path)));
  const int64_t copy = Main().AddFile(item, m_folder);
  ShowFolder();
  ASSERT_EQ(m_view->RowCount(), 2);
  m_view->Report()->selectAll();
  m_view->OnCommand(cmd::kTranscode);
  // Still 2: with two rows selected the command goes to TranscodeFiles() instead of opening the
  // single-file dialog.
  EXPECT_EQ(dialogs.Opened, 2);
  EXPECT_EQ(dialogs.Listed.size(), 2u);
  // Both files were offered, but the first already had its job, so the total goes from 1 to 2 and
  // not to 3.
  EXPECT_EQ(Text(Helper(), "SELECT COUNT(*) FROM Transcoding"), "2");
  EXPECT_EQ(Text(Helper(), "SELECT COUNT(*) FROM Transcoding WHERE FileID=" + std::to_string(copy)), "1");
}

// From the folder tree: Add To Device Queue puts every file row the item list
// shows into the selected renderers' queues; Transcode offers the folder's
// files, then those of its subfolders, depth first, and is not offered for
// the root.
TEST_F(ItemPlayCommandsTest, TreeCommandsActOnTheShownFilesAndTheFoldersBelow) {
  AddSong("Song 1");
  AddSong("Song 2");
  const int64_t inner = Main().InsertFolder(32, m_folder, 0, 0, true, "Inner", "", 4, 0, 0, Root() + "media/in/");
  CDBItemFile file;
  file.Type = 10;
  file.Path = Root() + "media/in/Song 3.mp3";
  file.Title = file.SortTitle = "Song 3";
  file.FileName = "Song 3.mp3";
  const int64_t third = Main().AddFile(file, inner);
  m_directory.Ids[0] = AddDevice("10.0.0.1", "0");
  m_directory.Ids[1] = AddDevice("10.0.0.2", "0");
  m_renderers = std::make_unique<CVexmiraMediaPlayerDevicesView>(m_directory, nullptr);
  m_playlist = std::make_unique<CVexmiraMediaPlayerView>(*m_renderers, nullptr);
  m_renderers->PopulateView();
  // The tree is constructed without a reference to either view, so the item list and the renderer
  // pane are published on the application object before it is used.
  m_application->ItemView = m_view.get();
  m_application->RendererView = m_renderers.get();
  CDrivenDialogs dialogs;
  CDevices devices;
  m_view->SetProcessing(&dialogs, &devices);
  CVexmiraMediaTreeView tree(nullptr);
  ASSERT_TRUE(tree.InitialPopulate());
  auto enabled = [&tree](int id) {
    CCommandState state;
    return tree.OnUpdateCommand(id, state) && state.enabled;
  };
  tree.SelectFolder(1);
  EXPECT_FALSE(enabled(cmd::kTranscode));
  tree.SelectFolder(inner);
  tree.SelectFolder(m_folder);
  ASSERT_EQ(m_view->RowCount(), 3);  // the subfolder and two songs
  // No renderer is selected yet, so there is no queue to add to.
  EXPECT_FALSE(enabled(cmd::kAddToDeviceQueue));
  // One renderer only, the second, so entries for A would show that the selection was ignored.
  m_renderers->Table()->selectRow(1);
  ASSERT_TRUE(enabled(cmd::kAddToDeviceQueue));
  ASSERT_TRUE(tree.OnCommand(cmd::kAddToDeviceQueue));
  // Three rows give two entries: the subfolder's row is skipped, and Song 3 inside it is not
  // queued.
  EXPECT_EQ(Queues(), "B:Song 1#1 B:Song 2#2 ");

  ASSERT_TRUE(enabled(cmd::kTranscode));
  ASSERT_TRUE(tree.OnCommand(cmd::kTranscode));
  ASSERT_EQ(dialogs.Listed.size(), 3u);
  // Song 3 comes last because the folder's own two songs are listed before those of its subfolder.
  EXPECT_EQ(dialogs.Listed.back(), third);
}

// A renderer that left the network since the menu was made is said; File
// Information opens for the selected row.
TEST_F(ItemPlayCommandsTest, PlayToAVanishedRendererIsSaidAndFileInformationShowsTheRow) {
  const int64_t song = AddSong("Song 1");
  CDrivenDialogs dialogs;
  m_view->SetProcessing(&dialogs, nullptr);
  ShowFolder();
  m_view->SelectRow(0);
  // This test creates no renderer pane, yet the menu command is enabled; the missing renderer is
  // noticed only when the command runs.
  ASSERT_TRUE(Enabled(cmd::kFirstRenderer));
  m_view->OnCommand(cmd::kFirstRenderer);
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, QStringLiteral("Renderer device not found!"));
  EXPECT_TRUE(Prompt.Requests[0].content.startsWith(QStringLiteral("Perhaps it was switched off recently")));
  EXPECT_EQ(Text(Main(), "SELECT COUNT(*) FROM RemotePlayerFiles"), "0");
  ASSERT_TRUE(Enabled(cmd::kFileInformation));
  m_view->OnCommand(cmd::kFileInformation);
  // Comparing whole vectors checks the ID and also that the information was opened exactly once.
  EXPECT_EQ(dialogs.Informed, std::vector<int64_t>{song});
}

}  // namespace
