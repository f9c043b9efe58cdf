// The records of the manager's other reports: play-queue colours, device
// pictures, the picked-files check, and the conversion format text.
#include <memory>

#include "ManagerTestEnv.h"
#include "core/db/DBDevice.h"
#include "core/library/DBForcedFile.h"
#include "manager/views/DeviceRecord.h"
#include "manager/views/FileRecord.h"
#include "manager/views/IncompatibleFileRecord.h"
#include "manager/views/PlayerRecord.h"
#include "manager/views/TranscodingRecord.h"

namespace {

// Builds single records from bare database rows and checks what each works out from its row:
// cells, colours, picture and format text. A test fills in the row first and then gives it to the
// record through a std::unique_ptr, so the row belongs to the record from then on. No view is
// involved; colours are asked for by row number.
class ReportRecordTest : public CManagerTestEnv {};

// Without a file the item is left as the entry's constructor made it, and the record then has no
// cells and reports item ID 0.
std::unique_ptr<CDBRemotePlayerFile> Entry(bool withFile) {
  auto entry = std::make_unique<CDBRemotePlayerFile>();
  if (withFile) {
    entry->Item = std::make_unique<CDBItemFile>();
    entry->Item->ID = 42;
    entry->Item->Rating = 7;
  }
  return entry;
}

TEST_F(ReportRecordTest, PlayQueueColoursByStatus) {
  struct Case {
    int status;
    QColor text;
  };
  // Status 2 is green and 3 is red; 0 and 1 expect an invalid QColor, which means the record sets
  // no text colour.
  const Case cases[] = {{2, QColor(0, 170, 0)}, {3, QColor(170, 0, 0)}, {0, QColor()}, {1, QColor()}};
  for (const Case& c : cases) {
    CPlayerRecord record(Entry(true), 5, c.status, 1);
    EXPECT_EQ(record.Colours(1).text, c.text) << c.status;
    EXPECT_FALSE(record.Colours(1).background.isValid()) << "the record shades no row";
    EXPECT_EQ(record.Cells.size(), 7u);
    EXPECT_EQ(CellCaption(record.Cells[3]), QStringLiteral("7 / 10"));
    EXPECT_EQ(record.GetItemID(), 42);
  }
  CPlayerRecord empty(Entry(false), 5, 0, 1);
  EXPECT_TRUE(empty.Cells.empty());
  EXPECT_EQ(empty.GetItemID(), 0);
}

TEST_F(ReportRecordTest, DevicePictureAndMissingDevice) {
  auto device = std::make_unique<CDBDevice>();
  device->ID = 3;
  CDeviceRecord plain(std::move(device));
  ASSERT_EQ(plain.Cells.size(), 2u);
  EXPECT_EQ(plain.Picture.builtInId, 175);
  EXPECT_FALSE(plain.Picture.shadeOddRows);
  auto pictured = std::make_unique<CDBDevice>();
  pictured->ThumbnailID = 9;
  // A device with its own thumbnail ID asks for no built-in picture, where the plain one above
  // falls back to 175.
  EXPECT_EQ(CDeviceRecord(std::move(pictured)).Picture.builtInId, 0);
  CDeviceRecord missing(nullptr);
  EXPECT_TRUE(missing.Cells.empty());
  EXPECT_EQ(LogCount("NULL item!"), 1);
}

TEST_F(ReportRecordTest, ItemRowsShadeOddRowsAndPickedFilesCheck) {
  CFileRecord file(std::make_unique<CDBItemFile>());
  EXPECT_FALSE(file.Colours(0).background.isValid());
  EXPECT_EQ(file.Colours(1).background, QColor(245, 245, 245));
  CIncompatibleFileRecord picked(std::make_unique<CDBItemFile>());
  ASSERT_EQ(picked.Cells.size(), 7u);
  EXPECT_EQ(picked.Cells[0].kind, ECellKind::kCheck);
  EXPECT_FALSE(picked.Checked());
  picked.SetChecked(true);
  EXPECT_TRUE(picked.Checked());
  EXPECT_EQ(picked.Colours(3).background, QColor(245, 245, 245));
}

TEST_F(ReportRecordTest, ConversionFormatText) {
  struct Case {
    int type;
    int aspect;
    bool upscale;
    const char* text;
  };
  // Type 10 shows the bare container even with aspect and upscale set. For type 11, aspect 1 adds
  // 1.78:1 and 5 adds 1.33:1, while 0 and the unknown 9 add nothing.
  const Case cases[] = {{10, 1, true, "mpegts"},         {11, 0, false, "mpegts"}, {11, 0, true, "mpegts, upscaled"},
                        {11, 1, false, "mpegts 1.78:1"}, {11, 5, true, "mpegts 1.33:1, upscaled"},
                        {11, 9, false, "mpegts"},        {12, 2, false, "mpegts"}};
  for (const Case& c : cases) {
    CDBForcedFile forced;
    forced.ContainerID = "mpegts";
    forced.AspectRatio = c.aspect;
    forced.Upscale = c.upscale;
    EXPECT_EQ(CTranscodingRecord::FormatText(forced, c.type).toStdString(), c.text) << c.type << " " << c.aspect;
  }
}

}  // namespace
