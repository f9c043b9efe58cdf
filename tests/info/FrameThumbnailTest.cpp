// Frame thumbnails decoded in this process, beside the ffmpeg program's own
// grab of the same file with the same choice ("yadif, thumbnail"): the same
// frame (by its colour) or none, from clips whose frames tell where they are.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/info/FFmpegHelper.h"
#include "core/info/FrameKeep.h"
#include "core/info/GrabSource.h"
#include "core/library/DBItemFile.h"
#include "core/info/ImageHelper.h"
#include "info/ImageFixtures.h"
#include "info/InfoTestEnv.h"
#include "support/MediaFixtures.h"

namespace {

enum class EColour { kNone, kBlue, kGrey, kYellow, kRed, kGreen, kWhite };

const char* Name(EColour colour) {
  constexpr const char* kNames[] = {"none", "blue", "grey", "yellow", "red", "green", "white"};
  return kNames[static_cast<int>(colour)];
}

// The colour nearest to the picture's mean.
EColour ColourOf(fipImage& image) {
  if (!image.isValid() || !image.convertTo24Bits()) return EColour::kNone;
  double sum[3] = {};
  for (unsigned y = 0; y < image.getHeight(); ++y)
    for (unsigned x = 0; x < image.getWidth(); ++x) {
      RGBQUAD pixel{};
      image.getPixelColor(x, y, &pixel);
      sum[0] += pixel.rgbRed, sum[1] += pixel.rgbGreen, sum[2] += pixel.rgbBlue;
    }
  const double pixels = static_cast<double>(image.getWidth()) * image.getHeight();
  const struct {
    EColour colour;
    double r, g, b;
  } kKnown[] = {{EColour::kBlue, 0, 0, 255},     {EColour::kGrey, 128, 128, 128}, {EColour::kYellow, 255, 255, 0},
                {EColour::kRed, 255, 0, 0},      {EColour::kGreen, 0, 128, 0},    {EColour::kWhite, 255, 255, 255}};
  // Within a few steps of one colour on every channel, else none.
  for (const auto& known : kKnown) {
    const double dr = sum[0] / pixels - known.r, dg = sum[1] / pixels - known.g, db = sum[2] / pixels - known.b;
    if (std::abs(dr) < 16 && std::abs(dg) < 16 && std::abs(db) < 16) return known.colour;
  }
  return EColour::kNone;
}

EColour ColourOfBytes(const std::string& bytes) {
  fipImage image = vxmtest::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  return ColourOf(image);
}

class FrameThumbnailTest : public CInfoTestEnv {
protected:
  // 70 s at 25 frames a second: blue until 10.8 s, grey until 13.2 s, then yellow.
  static std::string Segments(const std::string& size = "64x48", int seconds = 70) {
    return Shared("segments" + size, [&](const std::string& folder) {
      const std::string colours = "color=c=blue:s=" + size + ":r=25:d=10.8[a];color=c=gray:s=" + size +
                                  ":r=25:d=2.4[b];color=c=yellow:s=" + size + ":r=25:d=" +
                                  std::to_string(seconds - 13.2) + "[c];[a][b][c]concat=n=3[v]";
      return vxmtest::MakeWithFfmpeg({"-filter_complex", colours, "-map", "[v]", "-c:v", "mpeg4", "-g", "25", "-q:v",
                                      "2"},
                                     folder, "segments-" + size + ".mkv");
    });
  }
  // A song with a red cover, its sound coded by `codec`; a green attached picture beside blue video.
  static std::string Covered(const std::string& extension, const char* codec) {
    return Shared("covered." + extension, [&](const std::string& folder) {
      return vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-f", "lavfi", "-i",
                                      "color=c=red:s=32x32:d=1", "-map", "0:a", "-map", "1:v", "-frames:v", "1",
                                      "-c:a", codec, "-c:v", "mjpeg", "-id3v2_version", "3",
                                      "-disposition:v", "attached_pic"},
                                     folder, "covered." + extension);
    });
  }
  static std::string WithPicture() {
    return Shared("picture", [](const std::string& folder) {
      return vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "color=c=blue:s=64x48:r=25:d=3", "-f", "lavfi", "-i",
                                      "color=c=green:s=32x32:d=1", "-map", "0:v", "-map", "1:v", "-frames:v:1", "1",
                                      "-c:v:0", "libx264", "-pix_fmt:v:0", "yuv420p", "-c:v:1", "mjpeg",
                                      "-disposition:v:1", "attached_pic"},
                                     folder, "picture.mp4");
    });
  }
  // Even lines white, odd lines black, coded as interlaced fields.
  static std::string Interlaced() {
    return Shared("interlaced", [](const std::string& folder) {
      return vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x48:r=25:d=2", "-vf",
                                      "format=yuv420p,geq=lum='if(mod(Y,2),16,235)':cb=128:cr=128,setfield=tff",
                                      "-c:v", "mpeg2video", "-flags", "+ildct+ilme", "-top", "1", "-q:v", "2"},
                                     folder, "interlaced.mpg");
    });
  }

  struct SGrab {
    CFFmpegHelper::EGrab result = CFFmpegHelper::EGrab::kNone;
    std::string jpeg;
  };
  // GrabFrame with the processing's picture step (JPEG in the thumbnail box).
  // `box`: the size the grab may reduce a chosen frame towards.
  static SGrab Grab(CFFmpegHelper& helper, const std::string& path, int type, int64_t seconds, int position,
                    int stream, bool filter, int box = 160, CFrameKeep* keep = nullptr) {
    SGrab grab;
    CImageHelper image;
    const auto use = [&](const CFFmpegHelper::SFramePicture& picture) {
      std::unique_ptr<uint8_t[]> data;
      uint32_t size = 0;
      if (!image.GetRowsThumbnail(picture.width, picture.height, picture.row, 160, data, size,
                                  CImageHelper::kFormatJpeg, CImageHelper::kThumbnailFlags))
        return false;
      grab.jpeg.assign(reinterpret_cast<const char*>(data.get()), size);
      return size > 0;
    };
    grab.result = helper.GrabFrame(path, type, seconds * 1000000, position, stream, filter, box, use, keep);
    return grab;
  }
  // The program's grab of the same frame, as a colour.
  static EColour ProgramColour(CFFmpegHelper& helper, const std::string& path, int type, int64_t seconds,
                               int position, int stream, bool filter) {
    std::string png;
    helper.GetFileThumbnail(png, path, type, seconds * 1000000, position, stream, filter);
    if (png.empty()) return EColour::kNone;
    fipImage image;
    image.load(png.c_str());
    std::remove(png.c_str());
    return ColourOf(image);
  }
};

TEST_F(FrameThumbnailTest, TakesTheFrameTheProgramTakes) {
  const std::string segments = Segments(), covered = Covered("mp3", "libmp3lame"), m4a = Covered("m4a", "aac"),
                    flac = Covered("flac", "flac"), picture = WithPicture(), interlaced = Interlaced();
  for (const std::string& made : {segments, covered, m4a, flac, picture, interlaced})
    if (made.empty()) GTEST_SKIP() << "ffmpeg missing";
  struct SCase {
    const char* what;
    std::string path;
    int type;
    int64_t seconds;
    int position, stream;
    bool filter;
    EColour expected;
    EColour program;  // the program's grab
  } cases[] = {
      // From 10 s: 20 blue frames, 60 grey, 20 yellow; grey is nearest the mean.
      {"automatic position, best of 100", segments, 11, 70, -1, -1, true, EColour::kGrey, EColour::kGrey},
      {"automatic position, first frame", segments, 11, 70, -1, -1, false, EColour::kBlue, EColour::kBlue},
      {"given position", segments, 11, 70, 12, -1, false, EColour::kGrey, EColour::kGrey},
      {"position capped at the end", segments, 11, 70, 100, -1, true, EColour::kNone, EColour::kNone},
      // The program's seek to 0 drops a cover dated before the audio's start.
      {"the cover of an MP3 song", covered, 10, 1, -1, -1, false, EColour::kNone, EColour::kNone},
      {"the cover of an M4A song", m4a, 10, 1, -1, -1, false, EColour::kRed, EColour::kRed},
      {"the cover of a FLAC song", flac, 10, 1, -1, -1, false, EColour::kRed, EColour::kRed},
      {"an attached picture stream", picture, 11, 3, -1, 1, false, EColour::kGreen, EColour::kGreen},
      {"the video beside it", picture, 11, 3, -1, -1, true, EColour::kBlue, EColour::kBlue},
      {"interlaced fields", interlaced, 11, 2, -1, -1, true, EColour::kWhite, EColour::kWhite},
      // Lines of white and black without the filter: their mean.
      {"interlaced fields, no filter", interlaced, 11, 2, -1, -1, false, EColour::kGrey, EColour::kGrey},
  };
  CFFmpegHelper helper(1);
  for (const SCase& c : cases) {
    const SGrab grab = Grab(helper, c.path, c.type, c.seconds, c.position, c.stream, c.filter);
    EXPECT_EQ(grab.result, c.expected == EColour::kNone ? CFFmpegHelper::EGrab::kNone : CFFmpegHelper::EGrab::kMade)
        << c.what;
    EXPECT_STREQ(Name(grab.jpeg.empty() ? EColour::kNone : ColourOfBytes(grab.jpeg)), Name(c.expected)) << c.what;
    EXPECT_STREQ(Name(ProgramColour(helper, c.path, c.type, c.seconds, c.position, c.stream, c.filter)),
                 Name(c.program))
        << c.what << " (the program)";
  }
}

// A chosen 720p frame comes reduced towards the box; unreduced, only the
// first pictures fit the memory kept for the choice and the grey one is
// decoded again. The thumbnail is the same, and the same again in memory
// lent for the choice and used by the grab before, whose decoder frames the
// next grab takes again.
TEST_F(FrameThumbnailTest, ChosenFrameReducedOrDecodedAgain) {
  const std::string large = Segments("1280x720", 14);
  if (large.empty()) GTEST_SKIP() << "ffmpeg missing";
  CFFmpegHelper helper(1);
  CFrameKeep keep;
  size_t pooled = 0;
  for (int box : {160, 0}) {
    const SGrab grab = Grab(helper, large, 11, 14, 10, -1, true, box);
    ASSERT_EQ(grab.result, CFFmpegHelper::EGrab::kMade) << box;
    EXPECT_STREQ(Name(ColourOfBytes(grab.jpeg)), "grey") << box;
    fipImage image = vxmtest::Decode(reinterpret_cast<const uint8_t*>(grab.jpeg.data()),
                                     static_cast<uint32_t>(grab.jpeg.size()));
    EXPECT_EQ(image.getWidth(), 160u) << box;
    EXPECT_EQ(image.getHeight(), 90u) << box;
    const SGrab lent = Grab(helper, large, 11, 14, 10, -1, true, box, &keep);
    ASSERT_EQ(lent.result, CFFmpegHelper::EGrab::kMade) << box;
    EXPECT_EQ(lent.jpeg, grab.jpeg) << box;
    if (pooled == 0) pooled = keep.Frames().Bytes();
    EXPECT_GT(pooled, size_t{1280 * 720}) << box;
    EXPECT_EQ(keep.Frames().Bytes(), pooled) << box;
  }
}

// What the decoding here cannot read is left to the program, said once.
TEST_F(FrameThumbnailTest, PalettesAndHugeFramesAreLeftToTheProgram) {
  const std::string palette = Shared("palette", [](const std::string& folder) {
    return vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:r=5:d=2", "-pix_fmt", "pal8", "-c:v", "png"},
                                   folder, "palette.avi");
  });
  const std::string huge = Shared("huge", [](const std::string& folder) {
    return vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "color=c=blue:s=4100x2400:r=1:d=1", "-c:v", "mpeg4"},
                                   folder, "huge.mkv");
  });
  if (palette.empty() || huge.empty()) GTEST_SKIP() << "ffmpeg missing";
  CFFmpegHelper helper(1);
  for (const std::string& path : {palette, huge}) {
    m_log->Clear();
    EXPECT_EQ(Grab(helper, path, 11, 2, -1, -1, true).result, CFFmpegHelper::EGrab::kUnsupported) << path;
    EXPECT_TRUE(Logged("running ffmpeg for: " + path, LOG_WARNING)) << path;
  }
}

// Frames larger than the decoding here takes, as the file's header declares
// them or as they come later in a stream (a new sequence header, a picture of
// its own size), leave the file to the program, and neither the probe nor the
// decoding holds memory for them.
TEST_F(FrameThumbnailTest, LargerFramesAreLeftToTheProgramWithoutTheirMemory) {
  // A second of small frames, then a second of large ones, as one stream.
  const auto later = [](const char* name, const std::vector<std::string>& codec, const char* format) {
    return Shared(name, [=](const std::string& folder) {
      std::string parts;
      for (const char* size : {"320x240", "4096x3072"}) {
        std::vector<std::string> options = {"-f", "lavfi", "-i", std::string("color=c=blue:r=25:d=1:s=") + size};
        options.insert(options.end(), codec.begin(), codec.end());
        options.insert(options.end(), {"-threads", "1", "-f", format});
        const std::string part =
            vxmtest::MakeWithFfmpeg(options, folder, std::string(name) + "-" + size + "." + format);
        if (part.empty()) return std::string();
        parts += (parts.empty() ? "concat:" : "|") + part;
      }
      return vxmtest::MakeWithFfmpeg({"-framerate", "25", "-f", format, "-i", parts, "-c", "copy"}, folder, name);
    });
  };
  const std::string declared = DeclaredLargeFrame();
  const std::string sequence = later("sequence.ts", {"-c:v", "libx264", "-preset", "ultrafast"}, "h264");
  const std::string pictures = later("pictures.avi", {"-c:v", "mjpeg"}, "mjpeg");
  if (declared.empty() || sequence.empty() || pictures.empty()) GTEST_SKIP() << "ffmpeg missing";
  CFFmpegHelper helper(1);
  // A first grab loads the libraries and takes the memory a small grab takes.
  ASSERT_EQ(Grab(helper, Segments(), 11, 70, -1, -1, true).result, CFFmpegHelper::EGrab::kMade);
  for (const std::string& path : {declared, sequence, pictures}) {
    CFrameKeep keep;
    CFFmpegHelper::EGrab result = CFFmpegHelper::EGrab::kMade;
    const long growth = vxmtest::PeakGrowthKb([&] { result = Grab(helper, path, 11, 2, -1, -1, true, 160, &keep).result; });
    EXPECT_EQ(result, CFFmpegHelper::EGrab::kUnsupported) << path;
    EXPECT_LT(growth, 24 * 1024) << path;
    EXPECT_LT(keep.Frames().Bytes(), size_t{4} << 20) << path;
  }
}

// A video grabbed with what its adding probe kept is not probed again and
// gives the bytes a probed grab gives: B-frames, a start time, the video
// after an attached picture or after the sound. Files the source does not fit
// (another MP4 file, a file no longer MP4) are probed, and a format whose
// header does not give every stream keeps no source.
TEST_F(FrameThumbnailTest, KeptProbeGrabsWhatAProbeGrabs) {
  const auto clip = [](const char* name, std::vector<std::string> options) {
    return Shared(name, [=](const std::string& folder) { return vxmtest::MakeWithFfmpeg(options, folder, name); });
  };
  const std::string bframes = clip("bframes.mp4", {"-f", "lavfi", "-i", "testsrc=s=96x64:r=25:d=4", "-c:v", "libx264",
                                                   "-bf", "3", "-g", "30", "-pix_fmt", "yuv420p"});
  const std::string late = clip("late.mp4", {"-f", "lavfi", "-i", "testsrc=s=96x64:r=25:d=4", "-f", "lavfi", "-i",
                                             "sine=duration=4", "-c:v", "libx264", "-c:a", "aac",
                                             "-output_ts_offset", "2.5"});
  const std::string soundFirst = clip("soundfirst.mp4", {"-f", "lavfi", "-i", "sine=duration=3", "-f", "lavfi", "-i",
                                                         "testsrc=s=96x64:r=25:d=3", "-map", "0:a", "-map", "1:v",
                                                         "-c:v", "libx264", "-c:a", "aac"});
  const std::string picture = WithPicture(), segments = Segments();
  for (const std::string& made : {bframes, late, soundFirst, picture, segments})
    if (made.empty()) GTEST_SKIP() << "ffmpeg missing";
  const auto sourceOf = [](const std::string& path) {
    CFFmpegHelper probe(1);
    CDBItemFile item;
    EXPECT_TRUE(probe.GetFileInformation(path, true, item, true)) << path;
    return probe.TakeLastGrabSource();
  };
  const struct {
    std::string path, keptFrom;
    int position;
    bool taken;
  } cases[] = {
      {bframes, bframes, -1, true},     {bframes, bframes, 2, true},      {late, late, -1, true},
      {soundFirst, soundFirst, 1, true}, {picture, picture, -1, true},    {late, bframes, -1, false},
      {bframes, soundFirst, -1, false}, {segments, bframes, -1, false},
  };
  CFFmpegHelper helper(1);
  EXPECT_FALSE(sourceOf(segments)) << "Matroska keeps none";
  for (const auto& c : cases) {
    const std::optional<CGrabSource> source = sourceOf(c.keptFrom);
    ASSERT_TRUE(source) << c.keptFrom;
    const SGrab probed = Grab(helper, c.path, 11, 4, c.position, -1, true);
    ASSERT_EQ(probed.result, CFFmpegHelper::EGrab::kMade) << c.path;
    m_log->Clear();
    SGrab kept;
    CImageHelper image;
    kept.result = helper.GrabFrame(
        c.path, 11, 4 * 1000000, c.position, -1, true, 160,
        [&](const CFFmpegHelper::SFramePicture& frame) {
          std::unique_ptr<uint8_t[]> data;
          uint32_t size = 0;
          if (!image.GetRowsThumbnail(frame.width, frame.height, frame.row, 160, data, size, CImageHelper::kFormatJpeg,
                                      CImageHelper::kThumbnailFlags))
            return false;
          kept.jpeg.assign(reinterpret_cast<const char*>(data.get()), size);
          return true;
        },
        nullptr, &*source);
    EXPECT_EQ(kept.result, CFFmpegHelper::EGrab::kMade) << c.path;
    EXPECT_EQ(kept.jpeg, probed.jpeg) << c.path << " kept from " << c.keptFrom << " at " << c.position;
    EXPECT_EQ(Logged("Opened with the stream information of its adding probe: " + c.path, LOG_FINEST), c.taken)
        << c.path << " kept from " << c.keptFrom;
  }
}

// A stop ends the decoding at once, as it ends a program run.
TEST_F(FrameThumbnailTest, CancelEndsTheGrab) {
  const std::string segments = Segments();
  if (segments.empty()) GTEST_SKIP() << "ffmpeg missing";
  CFFmpegHelper helper(1);
  std::atomic<bool> cancel{true};
  helper.SetCancelFlag(&cancel);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Grab(helper, segments, 11, 70, -1, -1, true).result, CFFmpegHelper::EGrab::kNone);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  helper.SetCancelFlag(nullptr);
}

}  // namespace
