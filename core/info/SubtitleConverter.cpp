/*
 * Runs one text subtitle stream through demuxer, decoder, encoder and muxer, using library
 * functions reached through a table. Convert opens these stages in order, and each later stage
 * reads what an earlier one left in the members. Transcode then pulls packets, Decode turns each
 * into a subtitle and Write encodes and muxes it. Failures while opening pass through Fail, which
 * keeps the reason, and the destructor releases whatever had been opened by then.
 */
#include "core/info/SubtitleConverter.h"

#include <algorithm>
#include <new>

#include "common/StringUtils.h"
#include "core/info/FFmpegHelper.h"
#include "core/info/FFmpegInput.h"
#include "core/info/FFmpegSubtitles.h"

namespace {

// The program's buffer for one encoded subtitle: a larger one fails its encoding.
constexpr int kEncodeBufferBytes = 1024 * 1024;
constexpr AVRational kMilliseconds{1, 1000};
constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

}  // namespace

// The libraries call this during blocking operations and give up on a nonzero result; Transcode
// also asks it before each read.
int CSubtitleConverter::SInterrupt::Check(void* opaque) {
  const auto* interrupt = static_cast<const SInterrupt*>(opaque);
  return Clock::now() > interrupt->deadline || interrupt->helper->IsCancelled() ? 1 : 0;
}

// The library function takes the address of the pointer and nulls it; here that is only the local
// parameter.
void CSubtitleConverter::SPacketFree::operator()(AVPacket* packet) const { free(&packet); }

CSubtitleConverter::CSubtitleConverter(CFFmpegHelper& helper, const SFFmpegSubtitles& api, Clock::time_point deadline)
    : m_helper(helper),
      m_api(api),
      m_interrupt{deadline, &helper},
      m_read(nullptr, {api.freePacket}),
      m_write(nullptr, {api.freePacket}) {}

// The input is closed in the destructor's body, while m_interrupt, to which its callback points,
// still exists.
CSubtitleConverter::~CSubtitleConverter() {
  CloseOutput();
  m_api.freeContext(&m_encoder);
  m_api.freeContext(&m_decoder);
  if (m_input) m_helper.CloseInput(&m_input);
}

void CSubtitleConverter::CloseOutput() {
  if (!m_output) return;
  // Freeing an output context does not close its file, so the file is closed first, while `pb` can
  // still be reached.
  if (m_output->pb) m_api.closeFile(&m_output->pb);
  m_api.freeOutput(m_output);
  m_output = nullptr;
}

CSubtitleConverter::EResult CSubtitleConverter::Fail(EResult result, std::string reason) {
  m_reason = std::move(reason);
  return result;
}

CSubtitleConverter::EResult CSubtitleConverter::Convert(const SInput& input, const std::string& outPath) {
  EResult result = OpenInput(input);
  if (result != EResult::kMade) return result;
  const int stream = ChooseStream(input.streamIndex, result);
  if (stream < 0) return result;
  // The decoder has to be open before the output: OpenEncoder copies the subtitle header that the
  // decoder produced.
  if ((result = OpenDecoder(stream, input.charset)) != EResult::kMade) return result;
  if ((result = OpenOutput(outPath)) != EResult::kMade) return result;
  // A failed encoding skips the trailer, but a passed deadline or a refused packet does not. The
  // result is kMade in each case, since the file and its header exist by now.
  if (Transcode(stream)) m_api.writeTrailer(m_output);
  CloseOutput();
  return EResult::kMade;
}

CSubtitleConverter::EResult CSubtitleConverter::OpenInput(const SInput& input) {
  const AVInputFormat* format = input.format ? m_api.findInputFormat(input.format) : nullptr;
  if (input.format && !format) return Fail(EResult::kNone, vxm::Format("unknown input format %s", input.format));
  m_input = m_helper.AllocContext();
  if (!m_input) return Fail(EResult::kNone, "out of memory");
  // Set before the open, so that the deadline covers opening and probing too.
  m_input->interrupt_callback = {&SInterrupt::Check, &m_interrupt};
  vxm::ffmpeg::COpenOptions options(m_helper);
  options.Set("protocol_whitelist", "file");
  // With the explicit prefix, a path that contains a colon, such as "a:b.srt", is not taken for a
  // protocol name.
  const std::string url = "file:" + input.path;
  // On failure the library frees the context and clears the pointer.
  const int opened = m_helper.OpenInput(&m_input, url.c_str(), format, options.Get());
  if (opened < 0 || !m_input) {
    m_input = nullptr;
    return Fail(EResult::kNone, vxm::Format("cannot open (%d)", opened));
  }
  // The program goes on without stream information when the file has streams.
  // The probe decodes no frame above the file readers' bound (a video beside the text).
  vxm::ffmpeg::CProbeLimits limits(m_helper, *m_input, CFFmpegHelper::kProbeMaxPixels);
  // A failed probe matters only if no stream is known either.
  if (m_helper.FindStreamInfo(m_input, limits.Get()) < 0 && m_input->nb_streams == 0)
    return Fail(EResult::kNone, "no streams");
  return EResult::kMade;
}

// As the program: the stream asked for, else the first subtitle stream that
// is text or of no known kind; bitmap streams are passed over.
int CSubtitleConverter::ChooseStream(int wanted, EResult& failure) {
  // With `wanted` -1 and the streams video, bitmap subtitle, text subtitle, the loop skips 0,
  // notes kUnsupported at 1 and returns 2. With `wanted` 1 it ends with -1 and kUnsupported. An
  // index that is out of range or not a subtitle stream gives kNone.
  EResult result = EResult::kNone;
  for (unsigned i = 0; i < m_input->nb_streams; ++i) {
    const AVCodecParameters& codec = *m_input->streams[i]->codecpar;
    if ((wanted >= 0 && static_cast<unsigned>(wanted) != i) || codec.codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
    const AVCodecDescriptor* descriptor = m_api.descriptor(codec.codec_id);
    const int kind = descriptor ? descriptor->props & (AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB) : 0;
    if (kind == AV_CODEC_PROP_TEXT_SUB) return static_cast<int>(i);
    result = EResult::kUnsupported;
    // A subtitle of unknown kind ends the search, even if a text stream follows; a bitmap one lets
    // it go on.
    if (kind == 0) break;
  }
  failure = Fail(result, result == EResult::kNone ? "no subtitle stream" : "no text subtitle stream");
  return -1;
}

CSubtitleConverter::EResult CSubtitleConverter::OpenDecoder(int stream, const std::string& charset) {
  const AVStream& source = *m_input->streams[stream];
  const AVCodec* codec = m_api.findDecoder(source.codecpar->codec_id);
  if (!codec) return Fail(EResult::kUnsupported, "no decoder");
  m_decoder = m_api.allocContext(codec);
  if (!m_decoder || m_api.parametersToContext(m_decoder, source.codecpar) < 0)
    return Fail(EResult::kNone, "out of memory");
  // The decoder needs the unit of the packet times to give a subtitle its microsecond `pts`; Write
  // drops subtitles without one.
  m_decoder->pkt_timebase = source.time_base;
  vxm::ffmpeg::COpenOptions options(m_helper);
  if (!charset.empty()) options.Set("sub_charenc", charset.c_str());
  const int opened = m_api.open(m_decoder, codec, options.Get());
  return opened < 0 ? Fail(EResult::kNone, vxm::Format("the decoder did not open (%d)", opened)) : EResult::kMade;
}

// The muxer writes the ASS header first: the decoder's, which the encoder
// takes and its stream carries.
CSubtitleConverter::EResult CSubtitleConverter::OpenOutput(const std::string& outPath) {
  const std::string url = "file:" + outPath;
  if (m_api.allocOutput(&m_output, nullptr, "ass", url.c_str()) < 0 || !m_output)
    return Fail(EResult::kUnsupported, "no ASS muxer");
  // Comes before the stream is set up, because the stream copies its parameters, header included,
  // from the open encoder.
  const EResult opened = OpenEncoder(m_output->oformat->subtitle_codec);
  if (opened != EResult::kMade) return opened;
  m_read.reset(m_api.allocPacket());
  m_write.reset(m_api.allocPacket());
  m_encoded.reset(new (std::nothrow) uint8_t[kEncodeBufferBytes]);
  AVStream* stream = m_api.newStream(m_output, nullptr);
  // One check covers all the allocations above; what did succeed is freed with the object.
  if (!m_read || !m_write || !m_encoded || !stream || m_api.parametersFromContext(stream->codecpar, m_encoder) < 0)
    return Fail(EResult::kNone, "out of memory");
  stream->time_base = m_encoder->time_base;
  if (m_api.openFile(&m_output->pb, url.c_str(), AVIO_FLAG_WRITE) < 0) return Fail(EResult::kNone, "cannot write");
  if (m_api.writeHeader(m_output, nullptr) < 0) return Fail(EResult::kNone, "the header was not written");
  return EResult::kMade;
}

CSubtitleConverter::EResult CSubtitleConverter::OpenEncoder(AVCodecID id) {
  const AVCodec* codec = m_api.findEncoder(id);
  if (!codec) return Fail(EResult::kUnsupported, "no ASS encoder");
  m_encoder = m_api.allocContext(codec);
  if (!m_encoder) return Fail(EResult::kNone, "out of memory");
  m_encoder->time_base = kMicroseconds;
  // One zeroed byte more than the header is allocated as its terminator, while the recorded size
  // leaves it out.
  if (const int size = m_decoder->subtitle_header ? m_decoder->subtitle_header_size : 0; size > 0) {
    // The library frees it with the context; it reads it as a C string.
    m_encoder->subtitle_header = static_cast<uint8_t*>(m_api.allocZeroed(static_cast<size_t>(size) + 1));
    if (!m_encoder->subtitle_header) return Fail(EResult::kNone, "out of memory");
    std::copy(m_decoder->subtitle_header, m_decoder->subtitle_header + size, m_encoder->subtitle_header);
    m_encoder->subtitle_header_size = size;
  }
  return m_api.open(m_encoder, codec, nullptr) < 0 ? Fail(EResult::kNone, "the encoder did not open") : EResult::kMade;
}

bool CSubtitleConverter::Transcode(int stream) {
  // The demuxer may then drop packets of the other streams itself; the index test in the loop
  // still guards against those it returns.
  for (unsigned i = 0; i < m_input->nb_streams; ++i)
    if (static_cast<int>(i) != stream) m_input->streams[i]->discard = AVDISCARD_ALL;
  const AVStream& source = *m_input->streams[stream];
  // The program's input offset: the file's start time is 0.
  const int64_t start = m_input->start_time != AV_NOPTS_VALUE ? m_input->start_time : 0;
  // With a start time of 2,000,000 microseconds and a stream time base of 1/1000, the offset is
  // -2000, and a packet at 5000 moves to 3000.
  const int64_t offset = m_api.rescale(-start, kMicroseconds, source.time_base);
  AVPacket* packet = m_read.get();
  bool encoded = true;
  while (encoded && !m_writeFailed && !SInterrupt::Check(&m_interrupt) && m_api.readFrame(m_input, packet) >= 0) {
    if (packet->stream_index == stream) {
      if (packet->pts != AV_NOPTS_VALUE) packet->pts += offset;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts += offset;
      encoded = Decode(packet);
    }
    // Releases the packet's data before the next read, and leaves the packet empty for the
    // draining call after the loop.
    m_api.unrefPacket(packet);
  }
  // One empty packet at the end, as the program drains a decoder.
  return encoded && Decode(packet);
}

bool CSubtitleConverter::Decode(AVPacket* packet) {
  AVSubtitle subtitle{};
  int got = 0;
  const int used = m_api.decode(m_decoder, &subtitle, &got, packet);
  // Only a failed encoding makes this false. A packet that the decoder rejects, or that yields
  // nothing, is passed over and reading goes on. After a refused write, further subtitles are
  // decoded but no longer written.
  const bool encoded = used < 0 || !got || subtitle.num_rects == 0 || m_writeFailed || Write(subtitle);
  m_api.freeSubtitle(&subtitle);
  return encoded;
}

// The program's subtitle output: the display start folded into the time
// stamp, the encoded event written with the display duration.
bool CSubtitleConverter::Write(AVSubtitle& subtitle) {
  if (subtitle.pts == AV_NOPTS_VALUE) return true;  // the program passes it over
  // A `pts` of 3,000,000 with display times 500 to 2500 ms becomes 3,500,000 with display times 0
  // to 2000 ms. The end must be reduced before the start is cleared.
  subtitle.pts += m_api.rescale(subtitle.start_display_time, kMilliseconds, kMicroseconds);
  subtitle.end_display_time -= subtitle.start_display_time;
  subtitle.start_display_time = 0;
  const int size = m_api.encode(m_encoder, m_encoded.get(), kEncodeBufferBytes, &subtitle);
  if (size < 0) return false;
  AVPacket* packet = m_write.get();
  m_api.unrefPacket(packet);
  // The packet only borrows m_encoded, which the next subtitle overwrites; with no buffer
  // reference set, releasing the packet does not free it.
  packet->data = m_encoded.get();
  packet->size = size;
  packet->pts = packet->dts = m_api.rescale(subtitle.pts, kMicroseconds, m_encoder->time_base);
  packet->duration = m_api.rescale(subtitle.end_display_time, kMilliseconds, m_encoder->time_base);
  // The muxer may have changed the stream's time base while writing the header, so the times are
  // converted to the one now in force: at 1/100, 3,500,000 microseconds become 350.
  m_api.rescalePacket(packet, m_encoder->time_base, m_output->streams[0]->time_base);
  // A packet the muxer refuses ends the writing; the trailer still follows.
  if (m_api.writeFrame(m_output, packet) < 0) m_writeFailed = true;
  return true;
}
