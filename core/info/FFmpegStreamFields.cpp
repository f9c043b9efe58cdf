/*
 * Copies what FFmpeg knows of a stream into a database record, converting units and types to the
 * record's fields. FillCommonFields has to run before FillAudioFields, which reads the bit rate it
 * stored and may replace the language taken from the metadata. The video part works out a frame
 * rate and a display aspect ratio from several possible sources.
 */
#include "core/info/FFmpegStreamFields.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <algorithm>
#include <limits>

#include "common/StringUtils.h"
#include "core/db/DBFuncs.h"
#include "core/info/DVDMovie.h"
#include "core/info/FFmpegHelper.h"
#include "core/library/DBStream.h"

namespace vxm::ffmpeg {

namespace {

struct SPcmBits {
  AVCodecID codec;
  int32_t bits;
};
// Bits per sample as stored in the stream, used to work out a bit rate; codecs not listed keep a
// bit rate of 0.
constexpr SPcmBits kPcmBits[] = {
    {AV_CODEC_ID_PCM_S16LE, 16}, {AV_CODEC_ID_PCM_S16BE, 16}, {AV_CODEC_ID_PCM_U16LE, 16},
    {AV_CODEC_ID_PCM_U16BE, 16}, {AV_CODEC_ID_PCM_S16LE_PLANAR, 16}, {AV_CODEC_ID_PCM_S8, 8},
    {AV_CODEC_ID_PCM_U8, 8}, {AV_CODEC_ID_PCM_MULAW, 8}, {AV_CODEC_ID_PCM_ALAW, 8},
    {AV_CODEC_ID_PCM_S32LE, 32}, {AV_CODEC_ID_PCM_S32BE, 32}, {AV_CODEC_ID_PCM_U32LE, 32},
    {AV_CODEC_ID_PCM_U32BE, 32}, {AV_CODEC_ID_PCM_S24LE, 24}, {AV_CODEC_ID_PCM_S24BE, 24},
    {AV_CODEC_ID_PCM_U24LE, 24}, {AV_CODEC_ID_PCM_U24BE, 24}, {AV_CODEC_ID_PCM_S24DAUD, 24},
};

// Limits instead of cutting off bits: 3000000000 becomes 2147483647, where a plain cast would give
// a negative number.
int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Frames per second x 1000, truncated; 0 for an unknown rate.
int32_t FrameRate(AVRational rate) {
  // Also keeps the division below from dividing by zero. As an example, 24000/1001 gives 24000000
  // / 1001 = 23976.
  if (rate.num == 0 || rate.den == 0) return 0;
  return Clamp32(int64_t{rate.num} * 1000 / rate.den);
}

}  // namespace

void FillCommonFields(CFFmpegHelper& helper, const AVStream& stream, CDBStream& record) {
  const AVCodecParameters& codec = *stream.codecpar;
  const char* name = helper.GetCodecName(codec.codec_id);
  record.Codec = name ? name : "";
  record.CodecID = codec.codec_id;
  record.Bitrate = Clamp32(codec.bit_rate);
  record.Level = codec.level;
  record.Profile = codec.profile;
  record.Flags = 0;
  record.Flags2 = 0;
  record.StreamIndex = stream.index;
  record.FourCCTag = static_cast<int32_t>(codec.codec_tag);
  record.StreamDisposition = stream.disposition;
  helper.GetStreamMetadata(stream.metadata, record);
}

void FillAudioFields(const AVStream& stream, const CDVD::CMovie* titleSet, CDBStream& record) {
  const AVCodecParameters& codec = *stream.codecpar;
  record.Channels = codec.ch_layout.nb_channels;
  record.Samplerate = codec.sample_rate;
  record.SampleFormat = codec.format;
  // The depth the samples were coded with: a 24-bit stream decodes to 32-bit words.
  record.BitsPerPixel = std::max(0, codec.bits_per_raw_sample);
  // Samples of fixed size give the rate directly: 16 bits x 2 channels x 44100 Hz = 1411200. The
  // unsigned product wraps on overflow, where a signed one would be undefined.
  if (record.Bitrate == 0) {
    for (const SPcmBits& pcm : kPcmBits)
      if (pcm.codec == codec.codec_id)
        record.Bitrate = static_cast<int32_t>(static_cast<uint32_t>(pcm.bits) * static_cast<uint32_t>(record.Channels) *
                                              static_cast<uint32_t>(record.Samplerate));
  }
  if (titleSet == nullptr) return;
  for (const auto& audio : titleSet->Audio.Streams) {
    // The DVD's own table names the language by stream id; the first match wins, and without one
    // the language stays as it was.
    if (audio->SubStream != stream.id) continue;
    record.StreamLanguage = CDBFuncs::GetLanguageCode3ByName(audio->Language);
    break;
  }
}

void FillVideoFields(CFFmpegHelper& helper, const AVStream& stream, CDBStream& record) {
  const AVCodecParameters& codec = *stream.codecpar;
  record.Width = codec.width;
  record.Height = codec.height;
  record.Framerate = FrameRate(stream.avg_frame_rate);
  // The average rate is preferred. The second source is used when the first is unknown or so low
  // that it truncates to 0.
  if (record.Framerate == 0) record.Framerate = FrameRate(stream.r_frame_rate);
  record.PixelFormat = codec.format;
  AVRational sample{0, 1};
  // The container's pixel shape wins over the codec's when it is set and differs. av_cmp_q is an
  // inline function of the header, so it needs no binding.
  if (stream.sample_aspect_ratio.num != 0 && av_cmp_q(stream.sample_aspect_ratio, codec.sample_aspect_ratio) != 0)
    sample = stream.sample_aspect_ratio;
  else if (codec.sample_aspect_ratio.num != 0)
    sample = codec.sample_aspect_ratio;
  // With no pixel shape known, the aspect ratio fields are left untouched.
  if (sample.num == 0) return;
  int num = 0, den = 0;
  // Display ratio = frame size x pixel shape: 720x576 with 64:45 gives 46080:25920, reduced to
  // 16:9. The products are 64-bit, and terms too large for the limit are approximated.
  helper.Reduce(&num, &den, int64_t{record.Width} * sample.num, int64_t{record.Height} * sample.den, 1048576);
  record.AspectRatioNum = num;
  record.AspectRatioDen = den;
}

}  // namespace vxm::ffmpeg
