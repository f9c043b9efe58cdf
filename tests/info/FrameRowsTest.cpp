// The colour counts and reduced pictures of decoded frames: every layout
// counts what its rows give, pixel for pixel, and keeps the means of their
// squares, on frames the ffmpeg program made and the FFmpeg libraries
// decoded: flat colour bars, and noise so that every value and odd edge is met.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/info/FFmpegHelper.h"
#include "core/info/FramePicker.h"
#include "core/info/FrameRows.h"
#include "info/InfoTestEnv.h"
#include "support/MediaFixtures.h"

namespace {

using Histogram = std::array<uint32_t, 768>;

class FrameRowsTest : public CInfoTestEnv {
protected:
  // The first frame of `path` handed to `use`; false when it could not be decoded.
  template <class Use>
  static bool FirstFrame(CFFmpegHelper& helper, const std::string& path, Use use) {
    const SFFmpegDecoding* api = helper.Decoding();
    AVFormatContext* context = nullptr;
    if (!api || helper.OpenInput(&context, path.c_str(), nullptr, nullptr) < 0) return false;
    bool used = false;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = api->allocPacket();
    AVFrame* frame = api->allocFrame();
    const AVCodec* codec = nullptr;
    if (helper.FindStreamInfo(context, nullptr) >= 0 && context->nb_streams > 0 &&
        (codec = api->findDecoder(context->streams[0]->codecpar->codec_id)) != nullptr &&
        (decoder = api->allocContext(codec)) != nullptr &&
        api->parametersToContext(decoder, context->streams[0]->codecpar) >= 0 &&
        api->open(decoder, codec, nullptr) >= 0) {
      for (int packets = 0; !used && packets < 50 && api->readFrame(context, packet) >= 0; ++packets) {
        if (packet->stream_index == 0 && api->sendPacket(decoder, packet) >= 0 &&
            api->receiveFrame(decoder, frame) == 0) {
          use(*frame, api->pixelFormat(static_cast<AVPixelFormat>(frame->format)));
          used = true;
        }
        api->unrefPacket(packet);
      }
    }
    api->freeFrame(&frame);
    api->freePacket(&packet);
    api->freeContext(&decoder);
    helper.CloseInput(&context);
    return used;
  }

  struct SCase {
    const char* name;
    const char* size;
    const char* pixelFormat;
    std::vector<std::string> colour;  // tags of the stream
    bool noise = true;
  };
  static const std::vector<SCase>& Cases() {
    static const std::vector<SCase> kCases = {
        {"yuv420p flat", "64x48", "yuv420p", {}, false},
        {"yuv420p flat odd", "63x47", "yuv420p", {}, false},
        {"yuv422p flat odd", "63x48", "yuv422p", {}, false},
        {"yuv444p flat", "64x48", "yuv444p", {}, false},
        {"nv12 flat", "64x48", "nv12", {}, false},
        {"yuv420p", "64x48", "yuv420p", {}},
        {"yuv420p odd", "63x47", "yuv420p", {}},
        {"yuv420p full bt709", "64x48", "yuv420p", {"-color_range", "pc", "-colorspace", "bt709"}},
        {"yuv420p bt2020", "62x46", "yuv420p", {"-colorspace", "bt2020nc"}},
        {"yuv422p odd", "63x48", "yuv422p", {}},
        {"yuv444p", "64x47", "yuv444p", {}},
        {"yuv440p odd", "64x47", "yuv440p", {}},
        {"nv12", "64x48", "nv12", {}},
        {"grey", "64x48", "gray", {}},
    };
    return kCases;
  }
  // The case's one frame in a file of its own ("" without ffmpeg).
  static std::string Make(const SCase& c) {
    std::vector<std::string> options{"-f", "lavfi", "-i", std::string("testsrc=s=") + c.size + ":r=5:d=1",
                                     "-frames:v", "1", "-pix_fmt", c.pixelFormat};
    if (c.noise) options.insert(options.begin() + 4, {"-vf", "noise=alls=60:allf=t"});
    options.insert(options.end(), c.colour.begin(), c.colour.end());
    options.insert(options.end(), {"-c:v", "rawvideo"});
    return Shared(c.name, [&](const std::string& folder) {
      return vxmtest::MakeWithFfmpeg(options, folder, std::string(c.name) + ".nut");
    });
  }
};

TEST_F(FrameRowsTest, CountsAreThoseOfTheRows) {
  CFFmpegHelper helper(1);
  // One memo across every case: each frame's terms are those of its own matrix and range.
  CFrameRows::STermsMemo memo;
  for (const SCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = Make(c);
    if (path.empty()) GTEST_SKIP() << "ffmpeg missing";
    const bool decoded = FirstFrame(helper, path, [&](const AVFrame& frame, const AVPixFmtDescriptor* format) {
      CFrameRows rows(frame, format);
      ASSERT_TRUE(rows.Supported());
      ASSERT_EQ(rows.Width() * rows.Height(), frame.width * frame.height);
      Histogram counted{};
      rows.CountColours(counted);
      Histogram fromRows{};
      std::vector<uint8_t> row(static_cast<size_t>(rows.Width()) * 3);
      for (int y = 0; y < rows.Height(); ++y) {
        rows.Row(y, row.data());
        for (size_t i = 0; i < row.size(); i += 3) {
          ++fromRows[row[i]];
          ++fromRows[256 + row[i + 1]];
          ++fromRows[512 + row[i + 2]];
        }
      }
      EXPECT_EQ(counted, fromRows);
      for (int twice = 0; twice < 2; ++twice) {
        CFrameRows memoRows(frame, format, false, &memo);
        EXPECT_TRUE(memoRows.Terms() == rows.Terms());
        Histogram memoCounted{};
        memoRows.CountColours(memoCounted);
        EXPECT_EQ(memoCounted, fromRows);
      }
      // Noise reaches far apart values, the clamped ends among them for the wide matrices.
      int used = 0;
      for (uint32_t bin : fromRows) used += bin > 0 ? 1 : 0;
      EXPECT_GT(used, c.noise ? 200 : 6);
    });
    EXPECT_TRUE(decoded);
  }
}

// The picture kept of a frame, reduced by a whole factor, against the means
// of the rows' squares: within a step or two (YUV means turned to RGB differ
// from RGB means only where a square crosses an edge).
TEST_F(FrameRowsTest, KeptPicturesAreTheMeansOfTheRows) {
  CFFmpegHelper helper(1);
  for (const SCase& c : Cases()) {
    if (c.noise) continue;
    const std::string path = Make(c);
    if (path.empty()) GTEST_SKIP() << "ffmpeg missing";
    for (int factor : {1, 2, 4}) {
      SCOPED_TRACE(std::string(c.name) + " by " + std::to_string(factor));
      const bool decoded = FirstFrame(helper, path, [&](const AVFrame& frame, const AVPixFmtDescriptor* format) {
        CFrameRows rows(frame, format);
        CFramePicker picker(factor, size_t{1} << 20);
        picker.Add(rows);
        const CFramePicker::SPicture* kept = picker.Picture(0);
        ASSERT_NE(kept, nullptr);
        ASSERT_EQ(kept->width, rows.Width() / factor);
        ASSERT_EQ(kept->height, rows.Height() / factor);
        std::vector<uint8_t> row(static_cast<size_t>(rows.Width()) * 3);
        std::vector<uint32_t> sums(static_cast<size_t>(kept->width) * 3);
        std::vector<uint8_t> picture(static_cast<size_t>(kept->width) * 3);
        double difference = 0;
        for (int y = 0; y < kept->height; ++y) {
          std::fill(sums.begin(), sums.end(), 0);
          for (int j = 0; j < factor; ++j) {
            rows.Row(y * factor + j, row.data());
            for (size_t i = 0; i < sums.size(); ++i)
              for (int k = 0; k < factor; ++k) sums[i] += row[(i / 3 * factor + k) * 3 + i % 3];
          }
          kept->Row(y, picture.data());
          for (size_t i = 0; i < sums.size(); ++i)
            difference += std::abs(static_cast<double>(sums[i]) / (factor * factor) - picture[i]);
        }
        EXPECT_LT(difference / (static_cast<double>(sums.size()) * kept->height), factor == 1 ? 0.01 : 2.0);
      });
      EXPECT_TRUE(decoded);
    }
  }
}

}  // namespace
