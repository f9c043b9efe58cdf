/*
 * Runs the image helper on pictures written to a test folder or held in memory, and checks results
 * and log lines together. The fixture catches the log for the length of a test, and its Jpeg and
 * Thumbnail helpers cover the usual path from a generated picture to a decoded thumbnail. The
 * tests go from reading information through thumbnails and conversions to oversized and damaged
 * input.
 */
#include <gtest/gtest.h>

#include <FreeImagePlus.h>

#include <memory>

#include "ImageFixtures.h"
#include "core/info/ImageHelper.h"
#include "core/library/DBItemFile.h"
#include "kit/LogManager.h"
#include "support/TestEnv.h"

namespace {

using vxmtest::SExifTag;

const SExifTag kOrientation6{0x0112, 3, 1, vxmtest::U16(6)};
const SExifTag kOrientation8{0x0112, 3, 1, vxmtest::U16(8)};
// ASCII values count their closing zero, so the length is given explicitly; a plain literal would
// stop before it.
const SExifTag kArtist{0x013B, 2, 9, std::string("Jane Doe\0", 9)};
const SExifTag kDateTime{0x0132, 2, 20, std::string("2021:07:04 10:11:12\0", 20)};
const SExifTag kSrgb{0xA001, 3, 1, vxmtest::U16(1)};

class ImageHelperTest : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    // Set to the widest level because several tests look for information lines, not only errors.
    CLogManager::VXMM().SetLevel(LOG_ALL);
    CLogManager::Instance().AddHandler(m_log);
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp, so the log manager does not keep this test's handler
    // or level for the next one.
    CLogManager::Instance().RemoveHandler(m_log);
    CLogManager::Instance().Reset();
    CTestEnv::TearDown();
  }
  // Writes `bytes` into the test folder; the path.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = Root() + name;
    EXPECT_TRUE(vxmtest::WriteFile(path, bytes));
    return path;
  }
  std::string Jpeg(const std::string& name, unsigned width, unsigned height, const std::vector<SExifTag>& main = {},
                   const std::vector<SExifTag>& exif = {}) {
    fipImage picture = vxmtest::MakePicture(width, height);
    std::string bytes = vxmtest::Encode(picture, FIF_JPEG, JPEG_QUALITYGOOD);
    // Exif is inserted only when a tag is given. Without tags the file stays as the encoder wrote
    // it, which the tests without Exif rely on.
    if (!main.empty() || !exif.empty()) bytes = vxmtest::JpegWithExif(bytes, main, exif);
    return Write(name, bytes);
  }
  // The thumbnail of `path`, decoded.
  fipImage Thumbnail(const std::string& path, int box) {
    std::unique_ptr<uint8_t[]> data;
    uint32_t size = 0;
    // After a failure the code goes on: Decode turns missing data into a null image, and the size
    // checks of the caller then fail too.
    EXPECT_TRUE(m_helper.GetFileThumbnail(path, box, data, size, FIF_JPEG, CImageHelper::kThumbnailFlags));
    return vxmtest::Decode(data.get(), size);
  }

  CImageHelper m_helper;
  std::shared_ptr<CLogCaptureHandler> m_log = std::make_shared<CLogCaptureHandler>();
};

TEST_F(ImageHelperTest, FreeImageErrorsReachTheLog) {
  EXPECT_EQ(FreeImage_Load(FIF_PNG, "/nonexistent/vxm-picture.png", 0), nullptr);
  EXPECT_TRUE(m_log->Contains("Error in format PNG: ", LOG_SEVERE));
  EXPECT_TRUE(m_log->Contains("/nonexistent/vxm-picture.png", LOG_SEVERE));

  // The arguments are formatted before the text reaches the log, and an unknown format leaves out
  // the "in format" part.
  FreeImage_OutputMessageProc(FIF_UNKNOWN, "no format %d", 7);
  EXPECT_TRUE(m_log->Contains("Error: no format 7", LOG_SEVERE));
}

TEST_F(ImageHelperTest, UnknownFormatNumbersLogWithoutAName) {
  // 9999 is no FreeImage format, so no name may be looked up for it. The null message after it
  // must still log the prefix.
  CImageHelper::FreeImageErrorHandler(9999, "odd");
  CImageHelper::FreeImageErrorHandler(FIF_JPEG, nullptr);
  EXPECT_TRUE(m_log->Contains("Error: odd", LOG_SEVERE));
  EXPECT_TRUE(m_log->Contains("Error in format JPEG: ", LOG_SEVERE));
}

TEST_F(ImageHelperTest, ExifPhotoGivesItsStreamDateAndArtist) {
  std::string path = Jpeg("photo.jpg", 64, 48, {kOrientation6, kDateTime, kArtist}, {kSrgb});
  CDBItemFile item;
  auto known = std::make_unique<CDBMetadata>();
  // The same artist as in the file but in capitals: names are compared without regard to case, so
  // no second creator is added.
  known->Data = "JANE DOE";
  item.Creators.push_back(std::move(known));
  ASSERT_TRUE(m_helper.GetFileInformation(path, item, 12, true, true));

  EXPECT_EQ(item.Type, 12);
  EXPECT_EQ(item.ContainerName, "jpeg");
  ASSERT_EQ(item.VideoStreams.size(), 1u);
  const CDBStream& stream = *item.VideoStreams[0];
  EXPECT_EQ(stream.Type, 12);
  EXPECT_EQ(stream.Width, 64);  // as stored, not turned
  EXPECT_EQ(stream.Height, 48);
  EXPECT_EQ(stream.BitsPerPixel, 24);
  EXPECT_EQ(stream.Subsampling, FIC_RGB);
  EXPECT_EQ(stream.PixelFormat, 12);
  // The Exif orientation number itself, not an angle. Width and height stay as stored, and turning
  // is left to whoever shows the picture.
  EXPECT_EQ(stream.Rotation, 6);
  EXPECT_EQ(stream.Flags, 1);
  EXPECT_EQ(item.Year, 2021);
  EXPECT_EQ(item.Month, 7);
  EXPECT_TRUE(item.DateCreated.Valid);
  EXPECT_GT(item.DateCreated.Value, 44000.0);
  EXPECT_EQ(item.Creators.size(), 1u);  // the artist was there already
  EXPECT_TRUE(m_log->Contains("Finished getting image information for: " + path, LOG_INFO));
}

TEST_F(ImageHelperTest, TagsOnlyWhenAskedAndPicturesWithoutExif) {
  std::string withExif = Jpeg("tags.jpg", 32, 32, {kOrientation6, kArtist});
  CDBItemFile item;
  // The last argument asks for the tags. With false the same file that has an orientation and an
  // artist gives neither.
  ASSERT_TRUE(m_helper.GetFileInformation(withExif, item, -1, false, false));
  EXPECT_EQ(item.VideoStreams[0]->Rotation, 0);
  EXPECT_TRUE(item.Creators.empty());

  CDBItemFile plain;
  // Here tags are asked for but the file has none, so the fields keep the same defaults instead of
  // the call failing.
  ASSERT_TRUE(m_helper.GetFileInformation(Jpeg("plain.jpg", 32, 32), plain, -1, false, true));
  EXPECT_EQ(plain.VideoStreams[0]->Rotation, 0);
  EXPECT_EQ(plain.VideoStreams[0]->Flags, 0);
  EXPECT_EQ(plain.VideoStreams[0]->PixelFormat, -1);
}

TEST_F(ImageHelperTest, FormatComesFromTheContentFirst) {
  fipImage picture = vxmtest::MakePicture(20, 10, 32);
  // PNG bytes under a JPEG name: the result has to be "png", so the extension does not decide when
  // the content is recognised.
  std::string path = Write("really-png.jpg", vxmtest::Encode(picture, FIF_PNG));
  CDBItemFile item;
  ASSERT_TRUE(m_helper.GetFileInformation(path, item, -1, false, true));
  EXPECT_EQ(item.ContainerName, "png");
  EXPECT_EQ(item.VideoStreams[0]->BitsPerPixel, 32);
  EXPECT_EQ(item.VideoStreams[0]->Subsampling, FIC_RGBALPHA);
}

TEST_F(ImageHelperTest, UnreadablePicturesFailAndLeaveTheItem) {
  // The two cases fail at different points. Neither content nor name gives a format for the first;
  // the second gets one from its .jpg name and fails only on loading.
  struct SCase {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"notes.xyz", "plain text, no picture", " - Unknown image format!"},
      {"broken.jpg", "not a jpeg at all", " - Cannot load original file!"},
  };
  for (const SCase& c : cases) {
    std::string path = Write(c.name, c.bytes);
    CDBItemFile item;
    EXPECT_FALSE(m_helper.GetFileInformation(path, item, -1, false, true)) << c.name;
    EXPECT_TRUE(item.VideoStreams.empty());
    // A failed read must leave the item as it was, without a half-filled stream.
    EXPECT_EQ(item.Type, 0);
    EXPECT_TRUE(m_log->Contains(path + c.message, LOG_SEVERE)) << c.name;
    std::unique_ptr<uint8_t[]> data;
    uint32_t size = 0;
    EXPECT_FALSE(m_helper.GetFileThumbnail(path, 160, data, size, FIF_JPEG, CImageHelper::kThumbnailFlags));
    EXPECT_EQ(size, 0u);
  }
}

TEST_F(ImageHelperTest, ThumbnailsAreFittedByWidthAndTurnedUpright) {
  // The box bounds the width: 160 / 4000 of 3000 is 120.
  fipImage big = Thumbnail(Jpeg("big.jpg", 4000, 3000), 160);
  EXPECT_EQ(big.getWidth(), 160u);
  EXPECT_EQ(big.getHeight(), 120u);

  fipImage tall = Thumbnail(Jpeg("tall.jpg", 1000, 3000), 1920);  // only the width counts
  EXPECT_EQ(tall.getWidth(), 1000u);
  EXPECT_EQ(tall.getHeight(), 3000u);

  // The box is applied before the turn: 640x480 becomes 160x120 and then 120x160. Turning first
  // would have given a width of 160.
  fipImage turned = Thumbnail(Jpeg("turned.jpg", 640, 480, {kOrientation6}), 160);
  EXPECT_EQ(turned.getWidth(), 120u);
  EXPECT_EQ(turned.getHeight(), 160u);
  EXPECT_TRUE(turned.getMetadataCount(FIMD_EXIF_RAW) == 0);  // no Exif block is written

  // Orientation 8: a quarter turn counter-clockwise puts the red left half at the bottom.
  fipImage left = Thumbnail(Jpeg("left.jpg", 640, 480, {kOrientation8}), 160);
  ASSERT_EQ(left.getWidth(), 120u);
  RGBQUAD bottom{}, top{};
  // Column 60 is the middle of 120, and rows 10 and 150 lie well inside the two halves. The limit
  // of 200 leaves room for JPEG losses.
  left.getPixelColor(60, 10, &bottom);  // FreeImage's row 0 is the bottom row
  left.getPixelColor(60, 150, &top);
  EXPECT_GT(bottom.rgbRed, 200);
  EXPECT_GT(top.rgbBlue, 200);
}

TEST_F(ImageHelperTest, ThirtyTwoBitPicturesBecomeTwentyFourBitJpegs) {
  fipImage picture = vxmtest::MakePicture(40, 20, 32);
  std::string png = vxmtest::Encode(picture, FIF_PNG);
  // JPEG cannot store 32 bits, so the first save fails and is repeated after a conversion to 24.
  // The two log lines show that this path was taken; format 2 is FreeImage's number for JPEG.
  fipImage thumb = Thumbnail(Write("alpha.png", png), 160);
  EXPECT_EQ(thumb.getBitsPerPixel(), 24u);
  EXPECT_TRUE(m_log->Contains("Unable to save thumbnail to memory, trying to adjust it!", LOG_INFO));
  EXPECT_TRUE(m_log->Contains("BPP not supported by format: 2, so converting to 24 bpp", LOG_INFO));

  std::string out = Root() + "alpha-out.jpg";
  CImageFormatChoice choice;
  ASSERT_TRUE(m_helper.SaveImageToFile(out, Root() + "alpha.png", 1920, FIF_JPEG, JPEG_QUALITYGOOD, false, choice, 1));
  fipImage saved;
  ASSERT_TRUE(saved.load(out.c_str()));
  EXPECT_EQ(saved.getBitsPerPixel(), 24u);
  EXPECT_EQ(saved.getWidth(), 40u);

  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  // The same conversion must happen when the picture comes from memory, as it did for the
  // thumbnail and the saved file.
  ASSERT_TRUE(m_helper.ConvertThumbnail(reinterpret_cast<const uint8_t*>(png.data()), png.size(), data, size));
  EXPECT_EQ(vxmtest::Decode(data.get(), size).getBitsPerPixel(), 24u);
}

TEST_F(ImageHelperTest, ConversionsFitPadAndTurnForTheDevice) {
  // Padding is split between two sides. 100x50 gets 10 columns left and right and 15 rows above
  // and below to reach 120x80. 400x200 is first fitted to 200x100, then only its height is padded,
  // by 30 on each side, as the width is already past 160. In the first case one row is missing,
  // and half of one rounds to none.
  struct SCase {
    unsigned width, height;
    int box;
    CImageFormatChoice choice;
    bool turned, deviceRotates;
    unsigned outWidth, outHeight;
  } cases[] = {
      {1920, 1079, 1920, {1920, 1080, 0, true, 0, 0, 0}, false, false, 1920, 1079},  // half of 1 is 0
      {100, 50, 1920, {120, 80, 0, true, 0, 255, 0}, false, false, 120, 80},
      {400, 200, 200, {160, 160, 0, true, 0, 0, 0}, false, false, 200, 160},  // wider than the target
      {64, 48, 1920, {}, true, false, 48, 64},                                 // orientation 6 turned
      {64, 48, 1920, {}, true, true, 64, 48},                                  // the device turns it
  };
  for (const SCase& c : cases) {
    std::vector<SExifTag> exif;
    if (c.turned) exif.push_back(kOrientation6);
    std::string source = Jpeg("source.jpg", c.width, c.height, exif);
    // PNG keeps colours exactly, so the padding can be compared with 255 and 0.
    std::string out = Root() + "out.png";
    ASSERT_TRUE(m_helper.SaveImageToFile(out, source, c.box, FIF_PNG, PNG_Z_NO_COMPRESSION, c.deviceRotates,
                                         c.choice, 0));
    fipImage saved;
    ASSERT_TRUE(saved.load(out.c_str()));
    EXPECT_EQ(saved.getWidth(), c.outWidth) << c.width << "x" << c.height;
    EXPECT_EQ(saved.getHeight(), c.outHeight) << c.width << "x" << c.height;
    if (c.choice.PadGreen == 255) {
      RGBQUAD corner{};
      // The corner lies in the padding, so it shows the padding colour and not the red half of the
      // picture.
      saved.getPixelColor(0, 0, &corner);
      EXPECT_EQ(corner.rgbGreen, 255);
      EXPECT_EQ(corner.rgbRed, 0);
    }
  }
}

TEST_F(ImageHelperTest, StoredThumbnailsAreConvertedFromMemory) {
  fipImage picture = vxmtest::MakePicture(100, 300);
  std::string png = vxmtest::Encode(picture, FIF_PNG);
  const auto* bytes = reinterpret_cast<const uint8_t*>(png.data());
  std::string out = Root() + "thumb.jpg";
  CImageFormatChoice choice;
  choice.MinWidth = 200;  // narrower than the bound: fitted into 200 x 200
  ASSERT_TRUE(m_helper.SaveImageToFile(out, bytes, png.size(), 1920, FIF_JPEG, 0, choice, 0));
  fipImage saved;
  ASSERT_TRUE(saved.load(out.c_str()));
  // The height decides: 200 / 300 of 100 is 66.67, cut to 66.
  EXPECT_EQ(saved.getWidth(), 66u);  // 100 x 300 into 200 x 200
  EXPECT_EQ(saved.getHeight(), 200u);

  // Ten bytes hold the PNG signature but no complete chunk, so the format can be recognised and
  // loading still fails.
  EXPECT_FALSE(m_helper.SaveImageToFile(out, bytes, 10, 1920, FIF_JPEG, 0, choice, 0));
  EXPECT_TRUE(m_log->Contains("Unable to load thumbnail!", LOG_SEVERE));
  // The bytes are intact here; the unknown target format alone makes the call fail.
  EXPECT_FALSE(m_helper.SaveImageToFile(out, bytes, png.size(), 1920, FIF_UNKNOWN, 0, choice, 0));
}

TEST_F(ImageHelperTest, HugePictureHeadersAreRefusedBeforeDecoding) {
  // At 24 bits this size would need about 30 GB of pixels, while the file holds only a few bytes.
  std::string header = vxmtest::PngHeader(100000, 100000);
  std::string path = Write("huge.png", header);
  CDBItemFile item;
  ASSERT_TRUE(m_helper.GetFileInformation(path, item, -1, false, true));  // header only
  EXPECT_EQ(item.VideoStreams[0]->Width, 100000);

  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  // The size has to be checked ahead of decoding on each route: thumbnail from a file, conversion
  // from memory and saving to a file.
  EXPECT_FALSE(m_helper.GetFileThumbnail(path, 160, data, size, FIF_JPEG, CImageHelper::kThumbnailFlags));
  EXPECT_TRUE(m_log->Contains("huge.png - Picture of 100000x100000 pixels not decoded", LOG_SEVERE));
  const auto* bytes = reinterpret_cast<const uint8_t*>(header.data());
  EXPECT_FALSE(m_helper.ConvertThumbnail(bytes, header.size(), data, size));
  EXPECT_FALSE(m_helper.SaveImageToFile(Root() + "out.jpg", path, 160, FIF_JPEG, 0, false, {}, 0));

  // GIF has no header-only load: its own size is read first.
  std::string gif("GIF89a\x60\xea\x60\xea\x00\x00\x00,\x00\x00\x00\x00\x60\xea\x60\xea\x00\x02\x02\x44\x01\x00;", 29);
  // GIF sizes are little-endian, so the bytes 60 EA are 0xEA60 = 60000. They stand both in the
  // screen size and in the frame.
  std::string gifPath = Write("huge.gif", gif);
  EXPECT_FALSE(m_helper.GetFileThumbnail(gifPath, 160, data, size, FIF_JPEG, CImageHelper::kThumbnailFlags));
  EXPECT_TRUE(m_log->Contains("huge.gif - Picture of 60000x60000 pixels not decoded", LOG_SEVERE));
  // Unlike the PNG above, even the information is refused, because for a GIF it cannot be had
  // without a full load.
  EXPECT_FALSE(m_helper.GetFileInformation(gifPath, item, -1, false, true));
}

TEST_F(ImageHelperTest, SmallGifsStillLoad) {
  fipImage picture = vxmtest::MakePicture(30, 20, 24);
  ASSERT_TRUE(picture.convertToType(FIT_BITMAP));
  // GIF holds at most 256 colours, so the 24-bit picture is reduced to a palette before it is
  // encoded.
  ASSERT_TRUE(picture.colorQuantize(FIQ_WUQUANT));
  std::string path = Write("small.gif", vxmtest::Encode(picture, FIF_GIF));
  CDBItemFile item;
  ASSERT_TRUE(m_helper.GetFileInformation(path, item, -1, false, true));
  EXPECT_EQ(item.ContainerName, "gif");
  EXPECT_EQ(Thumbnail(path, 160).getWidth(), 30u);
}

TEST_F(ImageHelperTest, CutAndMutatedPicturesNeverCrash) {
  fipImage picture = vxmtest::MakePicture(64, 48);
  std::vector<std::string> sources = {
      vxmtest::JpegWithExif(vxmtest::Encode(picture, FIF_JPEG), {kOrientation6, kArtist, kDateTime}, {kSrgb}),
      vxmtest::Encode(picture, FIF_PNG), vxmtest::Encode(picture, FIF_TIFF), vxmtest::Encode(picture, FIF_BMP)};
  uint32_t seed = 7;
  for (const std::string& source : sources) {
    // One cut leaves little more than a signature, one ends inside the file and one loses only the
    // last five bytes.
    for (size_t cut : {size_t{12}, source.size() / 3, source.size() - 5}) {
      std::string damaged = source.substr(0, cut);
      for (size_t i = 0; i < 8 && !damaged.empty(); ++i) {
        // A fixed seed and unsigned wrap-around give the same damage in each run.
        seed = seed * 1103515245u + 12345u;
        // The | 1 keeps the mask from being zero, so each step really changes the byte it hits.
        damaged[(seed >> 8) % damaged.size()] ^= static_cast<char>(seed >> 24 | 1);
      }
      std::string path = Write("damaged.pic", damaged);
      CDBItemFile item;
      // Results are ignored on purpose: some damaged pictures may still load, and the test asks
      // only that the calls return.
      m_helper.GetFileInformation(path, item, -1, false, true);
      std::unique_ptr<uint8_t[]> data;
      uint32_t size = 0;
      m_helper.GetFileThumbnail(path, 160, data, size, FIF_JPEG, CImageHelper::kThumbnailFlags);
      m_helper.ConvertThumbnail(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size(), data, size);
    }
  }
}

TEST_F(ImageHelperTest, ThumbnailSizeStaysWithinItsRange) {
  // 2000 is outside the accepted range and ends as 160, while 300 is taken as it is.
  CImageHelper::SetThumbnailSize(2000);
  EXPECT_EQ(CImageHelper::ThumbnailSize(), 160);
  CImageHelper::SetThumbnailSize(300);
  EXPECT_EQ(CImageHelper::ThumbnailSize(), 300);
  // The size is static and outlives the fixture, so it is put back for the tests that follow.
  CImageHelper::SetThumbnailSize(160);
}

}  // namespace
