#pragma once
// What a frame grab needs from a file's stream probe, kept from the probe that
// added the file, so that the grab opens the file without probing it again:
// the container format, the streams, the start time, the video stream the
// ffmpeg program takes and that stream's parameters as the probe left them.
// Kept only for QuickTime/MP4 files (whose header gives every stream and its
// packets' times) with one video stream beside attached pictures, of frames
// the grab decodes; a file whose header no longer matches is probed again.
extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CGrabSource {
public:
  // The source of `context` after its probe; nullopt when none is kept (see
  // above). `maxPixels` bounds the frames the grab decodes.
  static std::optional<CGrabSource> Of(const AVFormatContext& context, int64_t maxPixels);
  // Whether `context`, opened and not probed, is the file this was kept from:
  // the same format, streams and header of the video stream.
  bool Matches(const AVFormatContext& context) const;
  // The name of the container format (the input format to open the file with).
  const char* FormatName() const { return m_format.c_str(); }
  int StreamIndex() const { return m_index; }
  // The context's start time after the probe (AV_NOPTS_VALUE when it had none).
  int64_t StartTime() const { return m_startTime; }
  // The video stream's parameters; their extradata points into this object.
  AVCodecParameters Parameters() const;

private:
  // The one video stream that is no attached picture; -1 when there is none or more.
  static int VideoStream(const AVFormatContext& context);

  std::string m_format;
  unsigned m_streams = 0;
  int m_index = -1;
  int64_t m_startTime = AV_NOPTS_VALUE;
  AVRational m_timeBase{0, 1};
  int64_t m_maxPixels = 0;
  AVCodecParameters m_parameters{};  // extradata not owned: m_extradata holds it
  std::vector<uint8_t> m_extradata;  // the probe's, padded as the decoders read it
};
