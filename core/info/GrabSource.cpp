/*
 * Decides whether a probed file can later be opened without a probe, and keeps what that needs. Of
 * checks the container, the single video stream and the picture size, then copies the stream's
 * parameters, with the extradata in a vector of its own. Matches compares a newly opened context
 * with that copy, and Parameters hands the copy out with its extradata pointer set.
 */
#include "core/info/GrabSource.h"

#include <cstring>

namespace {

constexpr const char* kFormat = "mov,mp4,m4a,3gp,3g2,mj2";

// Widened before the multiply, so that large dimensions do not overflow int.
int64_t Pixels(const AVCodecParameters& parameters) { return int64_t{parameters.width} * parameters.height; }

}  // namespace

int CGrabSource::VideoStream(const AVFormatContext& context) {
  int found = -1;
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    const AVStream& stream = *context.streams[i];
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (stream.disposition & AV_DISPOSITION_ATTACHED_PIC))
      continue;
    if (found >= 0) return -1;
    found = static_cast<int>(i);
  }
  return found;
}

// The one video stream outscores every attached picture (its area is above
// one), so it is the stream the program takes whatever the probe read.
std::optional<CGrabSource> CGrabSource::Of(const AVFormatContext& context, int64_t maxPixels) {
  if (!context.iformat || std::strcmp(context.iformat->name, kFormat) != 0) return std::nullopt;
  const int index = VideoStream(context);
  if (index < 0) return std::nullopt;
  const AVStream& stream = *context.streams[index];
  const int64_t pixels = Pixels(*stream.codecpar);
  if (pixels <= 1 || pixels > maxPixels) return std::nullopt;
  CGrabSource source;
  source.m_format = context.iformat->name;
  source.m_streams = context.nb_streams;
  source.m_index = index;
  source.m_startTime = context.start_time;
  source.m_timeBase = stream.time_base;
  source.m_maxPixels = maxPixels;
  source.m_parameters = *stream.codecpar;
  source.m_parameters.ch_layout = {};
  const int size = stream.codecpar->extradata ? stream.codecpar->extradata_size : 0;
  // The pointer stays null in the object, as a copy of the object has a vector of its own;
  // Parameters() sets it from the current one.
  source.m_parameters.extradata = nullptr;
  source.m_parameters.extradata_size = size;
  if (size > 0) {
    source.m_extradata.assign(stream.codecpar->extradata, stream.codecpar->extradata + size);
    // The stored size leaves out these zero bytes, so Matches compares the real extradata only.
    source.m_extradata.resize(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  }
  return source;
}

bool CGrabSource::Matches(const AVFormatContext& context) const {
  // A VideoStream result equal to m_index also proves the index is in range before it is used on
  // this context's streams.
  if (!context.iformat || m_format != context.iformat->name || context.nb_streams != m_streams ||
      VideoStream(context) != m_index)
    return false;
  const AVStream& stream = *context.streams[m_index];
  const AVCodecParameters& header = *stream.codecpar;
  const int size = header.extradata ? header.extradata_size : 0;
  // The dimensions need not equal the kept ones; they only have to stay within the limit.
  return header.codec_id == m_parameters.codec_id && header.codec_tag == m_parameters.codec_tag &&
         Pixels(header) <= m_maxPixels && stream.time_base.num == m_timeBase.num &&
         stream.time_base.den == m_timeBase.den && size == m_parameters.extradata_size &&
         (size == 0 || std::memcmp(header.extradata, m_extradata.data(), static_cast<size_t>(size)) == 0);
}

AVCodecParameters CGrabSource::Parameters() const {
  AVCodecParameters parameters = m_parameters;
  // The cast is needed because the field is a non-const pointer; the bytes still belong to
  // m_extradata and must not be freed through it.
  parameters.extradata = m_extradata.empty() ? nullptr : const_cast<uint8_t*>(m_extradata.data());
  return parameters;
}
