// The colour counts and reduced pictures of decoded frames: every layout
// counts what its rows give (every pixel, or every second one of a large
// frame), and keeps the means of their squares, on frames the ffmpeg program
// made and the FFmpeg libraries decoded: flat colour bars, and noise so that
// every value and odd edge is met; and the choice among a clip's frames.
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
  // The first `count` frames of `path` handed to `use`, in order; how many were.
  template <class Use>
  static int Frames(CFFmpegHelper& helper, const std::string& path, int count, Use use) {
    const SFFmpegDecoding* api = helper.Decoding();
    AVFormatContext* context = nullptr;
    if (!api || helper.OpenInput(&context, path.c_str(), nullptr, nullptr) < 0) return 0;
    int used = 0;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = api->allocPacket();
    AVFrame* frame = api->allocFrame();
    const AVCodec* codec = nullptr;
    const auto drain = [&] {
      while (used < count && api->receiveFrame(decoder, frame) == 0) {
        use(*frame, api->pixelFormat(static_cast<AVPixelFormat>(frame->format)));
        api->unrefFrame(frame);
        ++used;
      }
    };
    if (helper.FindStreamInfo(context, nullptr) >= 0 && context->nb_streams > 0 &&
        (codec = api->findDecoder(context->streams[0]->codecpar->codec_id)) != nullptr &&
        (decoder = api->allocContext(codec)) != nullptr &&
        api->parametersToContext(decoder, context->streams[0]->codecpar) >= 0 &&
        api->open(decoder, codec, nullptr) >= 0) {
      for (int packets = 0; used < count && packets < 2 * count + 50 && api->readFrame(context, packet) >= 0;
           ++packets) {
        if (packet->stream_index == 0 && api->sendPacket(decoder, packet) >= 0) drain();
        api->unrefPacket(packet);
      }
      if (api->sendPacket(decoder, nullptr) >= 0) drain();
    }
    api->freeFrame(&frame);
    api->freePacket(&packet);
    api->freeContext(&decoder);
    helper.CloseInput(&context);
    return used;
  }
  // The counts of what the rows give: every pixel, or with `half` those of the even columns.
  static Histogram RowCounts(CFrameRows& rows, bool half) {
    Histogram counts{};
    std::vector<uint8_t> row(static_cast<size_t>(rows.Width()) * 3);
    for (int y = 0; y < rows.Height(); ++y) {
      rows.Row(y, row.data());
      for (size_t i = 0; i < row.size(); i += half ? 6 : 3) {
        ++counts[row[i]];
        ++counts[256 + row[i + 1]];
        ++counts[512 + row[i + 2]];
      }
    }
    return counts;
  }
  template <class Use>
  static bool FirstFrame(CFFmpegHelper& helper, const std::string& path, Use use) {
    return Frames(helper, path, 1, use) == 1;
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
        {"yuv420p large", "640x360", "yuv420p", {}},
        {"yuv420p large odd", "641x361", "yuv420p", {}},
        {"yuv422p large", "640x360", "yuv422p", {}},
        {"nv12 large", "640x360", "nv12", {}},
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
      const Histogram fromRows = RowCounts(rows, rows.Width() * rows.Height() >= CFrameRows::kHalfCountPixels);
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

// The choice among the frames of a large moving clip by the counts of half
// their pixels against the choice by every pixel's: the same frame, or one as
// close to the mean of every pixel's counts within 1%.
TEST_F(FrameRowsTest, HalfCountsChooseWhatFullCountsChoose) {
  struct SClip {
    const char* name;
    const char* source;
    std::vector<std::string> codec;
  };
  const std::vector<SClip> clips = {
      {"testsrc2 h264", "testsrc2=s=640x360:r=25:d=4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
      {"mandelbrot h264", "mandelbrot=s=640x360:r=25", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
      {"life mpeg4", "life=s=640x360:r=25:mold=10:ratio=0.2:seed=7:life_color=#00ff00:death_color=#c83232",
       {"-c:v", "mpeg4", "-pix_fmt", "yuv420p"}},
      {"gradients nv12", "gradients=s=640x360:r=25:speed=0.05:seed=7", {"-c:v", "rawvideo", "-pix_fmt", "nv12"}},
      {"testsrc2 422", "testsrc2=s=640x360:r=25", {"-c:v", "rawvideo", "-pix_fmt", "yuv422p"}},
  };
  CFFmpegHelper helper(1);
  for (const SClip& clip : clips) {
    SCOPED_TRACE(clip.name);
    std::vector<std::string> options{"-f", "lavfi", "-i", clip.source, "-frames:v", "100"};
    options.insert(options.end(), clip.codec.begin(), clip.codec.end());
    const std::string path = Shared(clip.name, [&](const std::string& folder) {
      return vxmtest::MakeWithFfmpeg(options, folder, std::string(clip.name) + ".nut");
    });
    if (path.empty()) GTEST_SKIP() << "ffmpeg missing";
    CFramePicker picker(4, 0);
    std::vector<Histogram> full;
    const auto add = [&](const AVFrame& frame, const AVPixFmtDescriptor* format) {
      CFrameRows rows(frame, format);
      picker.Add(rows);
      full.push_back(RowCounts(rows, false));
    };
    ASSERT_EQ(Frames(helper, path, CFramePicker::kFrames, add), CFramePicker::kFrames);
    std::array<double, 768> mean{};
    for (const Histogram& h : full)
      for (size_t bin = 0; bin < mean.size(); ++bin) mean[bin] += h[bin] / static_cast<double>(full.size());
    std::vector<double> distance;
    for (const Histogram& h : full) {
      double sum = 0;
      for (size_t bin = 0; bin < mean.size(); ++bin) sum += (mean[bin] - h[bin]) * (mean[bin] - h[bin]);
      distance.push_back(sum);
    }
    const size_t best = static_cast<size_t>(std::min_element(distance.begin(), distance.end()) - distance.begin());
    const int chosen = picker.Best();
    ASSERT_GE(chosen, 0);
    EXPECT_LE(distance[static_cast<size_t>(chosen)], distance[best] * 1.01) << chosen << " against " << best;
    // The frames differ enough for the choice to mean something.
    EXPECT_GT(*std::max_element(distance.begin(), distance.end()), 2 * distance[best]);
  }
}

}  // namespace
