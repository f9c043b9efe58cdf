// The pixel format read from a JPEG's header against what ffprobe reports for
// JPEGs of each kind (made by ffmpeg and by FreeImage), and the decode that
// answers for the kinds the header leaves open.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <functional>
#include <string>

#include "core/info/FFmpegHelper.h"
#include "core/info/JpegHeader.h"
#include "info/ImageFixtures.h"
#include "info/InfoTestEnv.h"
#include "support/MediaFixtures.h"

namespace {

// The table's order does not matter, since lookups go by name. A name outside it fails the test
// rather than being skipped, so a new kind of test picture may need a new entry.
struct SFormatName {
  const char* name;
  int format;
};
constexpr SFormatName kFormatNames[] = {
    {"gray", AV_PIX_FMT_GRAY8},         {"yuvj420p", AV_PIX_FMT_YUVJ420P}, {"yuvj422p", AV_PIX_FMT_YUVJ422P},
    {"yuvj444p", AV_PIX_FMT_YUVJ444P}, {"yuvj411p", AV_PIX_FMT_YUVJ411P}, {"yuvj440p", AV_PIX_FMT_YUVJ440P},
    {"yuv420p", AV_PIX_FMT_YUV420P},   {"yuv444p", AV_PIX_FMT_YUV444P},   {"gbrp", AV_PIX_FMT_GBRP},
};

// Gives -100 for an unknown name, not -1: the header reader answers -1 when it leaves the format
// open, and an unlisted name must not look like that answer.
int FormatOfName(const std::string& name) {
  for (const SFormatName& entry : kFormatNames)
    if (name == entry.name) return entry.format;
  return -100;
}

std::string ProbedName(const std::string& path) {
  // The nw=1:nk=1 options print the bare value without section or key. The path stands in single
  // quotes, so it must not hold one itself.
  std::string name = vxmtest::CommandOutput("ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt "
                                            "-of default=nw=1:nk=1 '" + path + "'");
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  // The line end has to be gone by here, because FormatOfName compares whole names.
  return name;
}

class JpegHeader : public CInfoTestEnv {
protected:
  std::string Ffmpeg(const std::string& name, const std::string& pixelFormat) {
    // The option -strict -1 lets the mjpeg encoder take limited-range yuv420p, which it refuses at
    // the normal level.
    return vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:duration=1", "-frames:v", "1", "-c:v",
                                    "mjpeg", "-strict", "-1", "-pix_fmt", pixelFormat},
                                   Root(), name);
  }
  std::string FreeImage(const std::string& name, int flags, bool gray) {
    fipImage image = vxmtest::MakePicture(64, 48);
    // Done before encoding, so that the JPEG gets a single component.
    if (gray) image.convertToGrayscale();
    const std::string path = Root() + name;
    return vxmtest::WriteFile(path, vxmtest::Encode(image, FIF_JPEG, flags)) ? path : "";
  }
  // The ffmpeg-made 4:4:4 picture with an Adobe colour-transform segment after its start marker.
  std::string WithAdobeSegment(const std::string& name, uint8_t transform) {
    // The prefix keeps the source picture apart from the file written below under the plain name.
    std::string bytes = vxmtest::ReadFile(Ffmpeg("plain-" + name, "yuvj444p"));
    if (bytes.size() < 2) return "";
    // FF EE marks an APP14 segment. Its length of 14 counts the two length bytes and the 12 that
    // follow: five letters, two version bytes, four flag bytes and the transform, which comes
    // last.
    const char segment[] = {'\xFF', '\xEE', 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0,
                            static_cast<char>(transform)};
    // Offset 2 is just behind the start marker FF D8, so the segment comes before the frame
    // header.
    bytes.insert(2, segment, sizeof segment);
    const std::string path = Root() + name;
    return vxmtest::WriteFile(path, bytes) ? path : "";
  }
};

}  // namespace

TEST_F(JpegHeader, HeaderGivesWhatTheDecoderReports) {
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  struct {
    const char* label;
    // Called inside the loop, so no picture is made when the test is skipped.
    std::function<std::string()> make;
    bool fromHeader;  // false: the header leaves it to the decode
  } cases[] = {
      {"ffmpeg 4:2:0", [&] { return Ffmpeg("420.jpg", "yuvj420p"); }, true},
      {"ffmpeg 4:2:2", [&] { return Ffmpeg("422.jpg", "yuvj422p"); }, true},
      {"ffmpeg 4:4:4", [&] { return Ffmpeg("444.jpg", "yuvj444p"); }, true},
      {"FreeImage 4:1:1", [&] { return FreeImage("411.jpg", JPEG_SUBSAMPLING_411, false); }, true},
      {"FreeImage 4:2:0 progressive", [&] { return FreeImage("prog.jpg", JPEG_PROGRESSIVE, false); }, true},
      {"FreeImage gray", [&] { return FreeImage("gray.jpg", 0, true); }, true},
      {"ffmpeg limited range (comment)", [&] { return Ffmpeg("601.jpg", "yuv420p"); }, false},
      {"Adobe, YCbCr", [&] { return WithAdobeSegment("adobe1.jpg", 1); }, false},
      {"Adobe, untransformed", [&] { return WithAdobeSegment("adobe0.jpg", 0); }, false},
  };
  CFFmpegHelper helper(1);
  for (const auto& c : cases) {
    const std::string path = c.make();
    ASSERT_FALSE(path.empty()) << c.label;
    const std::string probed = ProbedName(path);
    const int expected = FormatOfName(probed);
    ASSERT_NE(expected, -100) << c.label << ": ffprobe reports " << probed;
    // Where the header does not settle the format, -1 is required; a right guess would fail too.
    EXPECT_EQ(vxm::JpegFilePixelFormat(path), c.fromHeader ? expected : -1) << c.label << " (" << probed << ")";
    // Starts at -1, so a call that succeeds without setting the format fails the comparison below.
    int pixelFormat = -1;
    EXPECT_TRUE(helper.GetFilePixelFormat(path, pixelFormat)) << c.label;
    EXPECT_EQ(pixelFormat, expected) << c.label << " (" << probed << ")";
  }
}

TEST_F(JpegHeader, BytesThatAreNoCompleteHeaderGiveNone) {
  const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The PNG signature does not begin with FF D8.
  EXPECT_EQ(vxm::JpegHeaderPixelFormat(png, sizeof png), -1);
  // A start marker and a quantisation table cut short, then one the frame marker never follows.
  const uint8_t cut[] = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x01};
  // The table claims 0x43 = 67 bytes, yet only four are there, counting the length itself. The
  // reader has to stop at the given size instead of following the length.
  EXPECT_EQ(vxm::JpegHeaderPixelFormat(cut, sizeof cut), -1);
  const uint8_t noFrame[] = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x04, 'h', 'i', 0xFF, 0xD9};
  // The comment segment has length 4, two length bytes and "hi", so the walk lands exactly on the
  // end marker FF D9 without meeting a frame.
  EXPECT_EQ(vxm::JpegHeaderPixelFormat(noFrame, sizeof noFrame), -1);
  // Baseline 4:2:0, and the same at 12 bits or as lossless coding.
  const uint8_t frame[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 8, 0, 16, 0, 16, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
  // The luma sampling byte 0x22 against 0x11 for both chroma components means two by two luma
  // samples per chroma sample, which is 4:2:0.
  EXPECT_EQ(vxm::JpegHeaderPixelFormat(frame, sizeof frame), AV_PIX_FMT_YUVJ420P);
  uint8_t twelveBits[sizeof frame];
  std::copy(std::begin(frame), std::end(frame), twelveBits);
  // Index 6 is the sample precision, behind the start marker, the frame marker and the two length
  // bytes.
  twelveBits[6] = 12;
  EXPECT_EQ(vxm::JpegHeaderPixelFormat(twelveBits, sizeof twelveBits), -1);
  uint8_t lossless[sizeof frame];
  std::copy(std::begin(frame), std::end(frame), lossless);
  // Index 3 is the second byte of the frame marker: C0 is baseline, C3 lossless.
  lossless[3] = 0xC3;
  EXPECT_EQ(vxm::JpegHeaderPixelFormat(lossless, sizeof lossless), -1);
  EXPECT_EQ(vxm::JpegFilePixelFormat(Root() + "missing.jpg"), -1);
}
