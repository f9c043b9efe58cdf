// A re-read of a known file ("update existing files") keeps the IDs of its
// streams: the tracks a user chose for a device and a queued conversion still
// name the same streams, and the conversion's command line maps them.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/db/DBHelper.h"
#include "core/db/DBTranscoding.h"
#include "core/devices/Devices.h"
#include "core/devices/Transcoder.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBStream.h"
#include "core/scan/ThreadAddFolder.h"
#include "scan/WalkFixture.h"
#include "support/MediaFixtures.h"

namespace {

// Walks a folder holding a generated film three times and checks that the film's stream rows keep
// their IDs through the walk that reads it again. The first walk adds the film, the second adds a
// copy beside it, and the third runs with the reread setting on. Before the third, the test stores
// two stream IDs in a forced-file row and in a queued conversion; afterwards it compares them with
// the table and builds a command line from the stored choice. The walks share one
// CThreadProcessFiles, which has to be started first because Walk waits for its queue to drain.
class ChosenTracksTest : public CWalkFixture {
protected:
  // The ID of the file's stream at `index`; 0 when none.
  int64_t StreamAt(int64_t fileId, int index) {
    return Int("SELECT ID FROM FileStreams WHERE FileID=" + std::to_string(fileId) +
               " AND StreamIndex=" + std::to_string(index));
  }
  bool Walk(CThreadProcessFiles& files, const std::string& folder, int64_t folderId, bool update, bool reread) {
    SScanTargets targets = Targets();
    targets.files = &files;
    // The walk is deleted here only when Start fails. After a good start the pointer is not
    // touched again, and progress is followed through `files` and the folder's ID.
    auto* walk = new CThreadAddFolder(folder, ".mkv;", folderId, true, false, targets, update,
                                      Settings(true, true, reread, 2), true);
    if (walk->Start() != 0) {
      delete walk;
      return false;
    }
    // The walk has to end first: while it still runs, an empty queue may only mean that its files
    // have not been added yet. Then both the pending count and the table rows must reach zero.
    return WaitUntil([&] { return !files.IsAddFolderRunning(folderId); }) &&
           WaitUntil([&] { return files.PendingCount() == 0 && HelperInt("SELECT COUNT(*) FROM ItemsToProcess") == 0; });
  }
};

TEST_F(ChosenTracksTest, ChosenTracksSurviveAnUpdateThatRereadsTheFile) {
  const std::string folder = Root() + "films/";
  std::filesystem::create_directories(folder);
  // Streams 0 and 1 video, 2 and 3 audio.
  const std::string film = vxmtest::MakeWithFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-f", "lavfi", "-i",
       "testsrc2=size=64x48:rate=10:duration=1", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-f", "lavfi",
       "-i", "sine=frequency=880:duration=1", "-map", "0", "-map", "1", "-map", "2", "-map", "3", "-c:v", "mpeg4",
       "-c:a", "mp2"},
      folder, "film.mkv");
  if (film.empty()) GTEST_SKIP() << "ffmpeg missing";
  const int64_t folderId = AddFolder(32, 1, "Films", 11, 0, folder);
  CThreadProcessFiles files(true, nullptr, nullptr);
  ASSERT_EQ(files.Start(), 0);
  ASSERT_TRUE(Walk(files, folder, folderId, false, false));
  const int64_t fileId = Int("SELECT ID FROM Files WHERE Path='" + film + "'");
  ASSERT_GT(fileId, 0);
  // Indexes 1 and 3 are the second video and the second audio track, so falling back to the first
  // track of each kind would fail the mapping checks at the end.
  const int64_t video = StreamAt(fileId, 1), audio = StreamAt(fileId, 3);
  ASSERT_GT(video, 0);
  ASSERT_GT(audio, 0);
  // A film added later holds the highest stream IDs: new rows of the first would get others.
  std::filesystem::copy_file(film, folder + "later.mkv");
  ASSERT_TRUE(Walk(files, folder, folderId, true, false));
  // Two films with four streams each make 8 rows.
  ASSERT_EQ(Int("SELECT COUNT(*) FROM FileStreams"), 8);

  CDBForcedFile chosen;
  chosen.FileID = fileId;
  chosen.DeviceID = 7;
  // Despite their names, VideoIndex and AudioIndex receive IDs of FileStreams rows here, not
  // positions in the file.
  chosen.VideoIndex = static_cast<int32_t>(video);
  chosen.AudioIndex = static_cast<int32_t>(audio);
  m_db->AddForcedFile(chosen);
  CDBTranscoding queued;
  queued.FileID = fileId;
  queued.DeviceID = 7;
  queued.FilePath = film;
  queued.Status = 1;
  queued.VideoStreamID = video;
  queued.AudioStreamID = audio;
  const int64_t job = m_helper->AddTranscoding(queued);
  ASSERT_GT(job, 0);

  // The first walk processed the same path, so its log lines must go before the check for
  // "Finished processing file" can prove that the third walk read the film again.
  ClearLog();
  ASSERT_TRUE(Walk(files, folder, folderId, true, true));
  ASSERT_TRUE(Logged("Finished processing file: " + film));
  EXPECT_EQ(StreamAt(fileId, 1), video);
  EXPECT_EQ(StreamAt(fileId, 3), audio);
  // Still four rows: the second reading added none beside the old ones.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM FileStreams WHERE FileID=" + std::to_string(fileId)), 4);
  std::unique_ptr<CDBTranscoding> stored;
  m_helper->GetTranscoding(job, stored);
  ASSERT_TRUE(stored);
  EXPECT_EQ(StreamAt(fileId, 1), stored->VideoStreamID);
  EXPECT_EQ(StreamAt(fileId, 3), stored->AudioStreamID);

  // The conversion for that device maps the chosen tracks.
  CDevices devices;
  ASSERT_TRUE(devices.Loaded);
  CDBDevice device;
  device.ID = 7;
  device.DeviceDefinition = "0";
  device.Definition = devices.DevicesById.at("0");
  std::unique_ptr<CDBItemFile> item;
  ASSERT_TRUE(m_db->GetItemFile(fileId, item) && item);
  // Only the key is filled in; the chosen tracks have to come from the row stored above.
  CDBForcedFile forced;
  forced.FileID = fileId;
  forced.DeviceID = 7;
  m_db->GetForcedFile(forced);
  CDevicesFormatChoice choice;
  const CDevicesFormat* format = devices.FindTranscodingFormatVideo(device, *item, choice, forced, true, false);
  ASSERT_NE(format, nullptr);
  ClearLog();
  const std::string command =
      CTranscoder(true, nullptr).BuildCommandLine(*item, "/out/x.vxmv", device, *format, choice, devices).Text();
  // The command must name positions in the file, so the stored IDs have to be turned back into 1
  // and 3. The space after the number keeps 0:1 from matching 0:10.
  EXPECT_NE(command.find("-map 0:1 "), std::string::npos) << command;
  EXPECT_NE(command.find("-map 0:3 "), std::string::npos) << command;
  EXPECT_FALSE(Logged("not found!"));
}

}  // namespace
