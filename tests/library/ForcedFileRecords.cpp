// Forced conversion choices per file and client device.
#include "MaintenanceFixture.h"
#include "core/library/DBForcedFile.h"

namespace {

class ForcedFileRecords : public CMaintenanceTest {
protected:
  static CDBForcedFile Choice(int64_t file, int64_t device, const char* container = "mpegts") {
    CDBForcedFile f;
    f.FileID = file;
    f.DeviceID = device;
    f.ContainerID = container;
    f.VideoCodecID = "h264";
    f.AudioCodecID = "ac3";
    f.SubtitleCodecID = "libass";
    f.VideoIndex = 1;
    f.AudioIndex = 2;
    f.SubtitleIndex = 3;
    f.AspectRatio = 4;
    f.Upscale = true;
    f.IsRemuxing = true;
    f.AudioSync = false;
    f.FrameRate = 25000;
    f.DeviceSystem = 2;
    return f;
  }
  int64_t Rows(int64_t file) { return Number("SELECT count(*) FROM ForcedFile WHERE FileID=" + N(file)); }
};

TEST_F(ForcedFileRecords, StoredInColumnOrderAndReadBack) {
  const int64_t file = AddFile(Row(11, "Film"));
  EXPECT_FALSE(Db().HasForcedFile(file, 5));
  Db().AddForcedFile(Choice(file, 5));
  EXPECT_TRUE(Db().HasForcedFile(file, 5));
  EXPECT_FALSE(Db().HasForcedFile(file, 6));
  EXPECT_EQ(Text("SELECT FileID||','||DeviceID||','||ContainerID||','||VideoCodecID||','||VideoIndex||','||"
                 "AudioCodecID||','||AudioIndex||','||SubtitleCodecID||','||SubtitleIndex||','||AspectRatio||','||"
                 "Upscale||','||IsRemuxing||','||AudioSync||','||FrameRate||','||DeviceSystem FROM ForcedFile"),
            N(file) + ",5,mpegts,h264,1,ac3,2,libass,3,4,1,1,0,25000,2");
  CDBForcedFile read;
  read.FileID = file;
  read.DeviceID = 5;
  Db().GetForcedFile(read);
  const CDBForcedFile want = Choice(file, 5);
  EXPECT_EQ(read.ContainerID, want.ContainerID);
  EXPECT_EQ(read.VideoCodecID, want.VideoCodecID);
  EXPECT_EQ(read.AudioCodecID, want.AudioCodecID);
  EXPECT_EQ(read.SubtitleCodecID, want.SubtitleCodecID);
  EXPECT_EQ(read.VideoIndex, 1);
  EXPECT_EQ(read.AudioIndex, 2);
  EXPECT_EQ(read.SubtitleIndex, 3);
  EXPECT_EQ(read.AspectRatio, 4);
  EXPECT_TRUE(read.Upscale);
  EXPECT_TRUE(read.IsRemuxing);
  EXPECT_FALSE(read.AudioSync);
  EXPECT_EQ(read.FrameRate, 25000);
  EXPECT_EQ(read.DeviceSystem, 2);
}

TEST_F(ForcedFileRecords, LookupWithoutRowLeavesTheRecord) {
  CDBForcedFile read = Choice(42, 9, "caller's");
  Db().GetForcedFile(read);
  EXPECT_EQ(read.ContainerID, "caller's");
  EXPECT_EQ(read.FrameRate, 25000);
  EXPECT_TRUE(read.QueueOnly);
}

TEST_F(ForcedFileRecords, FirstRowOfAPairCounts) {
  const int64_t file = AddFile(Row(11, "Film"));
  Db().AddForcedFile(Choice(file, 5, "first"));
  Db().AddForcedFile(Choice(file, 5, "second"));  // no check for an existing row
  EXPECT_EQ(Rows(file), 2);
  CDBForcedFile read;
  read.FileID = file;
  read.DeviceID = 5;
  Db().GetForcedFile(read);
  EXPECT_EQ(read.ContainerID, "first");
}

TEST_F(ForcedFileRecords, DeletesMatchExactly) {
  const int64_t file = AddFile(Row(11, "Film"));
  Db().AddForcedFile(Choice(file, 5));
  for (auto change : {+[](CDBForcedFile& f) { f.ContainerID = "MPEGTS"; },
                      +[](CDBForcedFile& f) { f.VideoCodecID = "H264"; },
                      +[](CDBForcedFile& f) { f.AudioCodecID = "aac"; },
                      +[](CDBForcedFile& f) { f.DeviceID = 6; }}) {
    CDBForcedFile other = Choice(file, 5);
    change(other);
    Db().DeleteForcedFile(other);
    EXPECT_EQ(Rows(file), 1);
  }
  CDBForcedFile same = Choice(file, 5);
  same.SubtitleCodecID = "other";  // not part of the match
  Db().DeleteForcedFile(same);
  EXPECT_EQ(Rows(file), 0);
}

TEST_F(ForcedFileRecords, DeleteByDeviceAndAll) {
  const int64_t file = AddFile(Row(11, "Film"));
  const int64_t other = AddFile(Row(11, "Other"));
  for (int64_t device : {5, 6, 7}) Db().AddForcedFile(Choice(file, device));
  Db().AddForcedFile(Choice(other, 5));
  Db().DeleteForcedFileDevice(file, 6);
  EXPECT_EQ(Rows(file), 2);
  EXPECT_FALSE(Db().HasForcedFile(file, 6));
  Db().DeleteForcedFileAll(file);
  EXPECT_EQ(Rows(file), 0);
  EXPECT_EQ(Rows(other), 1);
}

}  // namespace
