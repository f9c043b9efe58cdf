#include "core/info/FrameGrabber.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/StringUtils.h"
#include "core/db/DBFuncs.h"
#include "core/info/FFmpegDecoding.h"
#include "core/info/FFmpegInput.h"
#include "core/info/FramePicker.h"
#include "core/info/FrameRows.h"
#include "core/info/GrabSource.h"

namespace {

// An object of the libraries freed by its own function.
template <class T>
class COwned {
public:
  using Free = void (*)(T**);
  COwned(T* object, Free free) : m_object(object), m_free(free) {}
  ~COwned() {
    if (m_object) m_free(&m_object);
  }
  COwned(COwned&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)), m_free(other.m_free) {}
  COwned(const COwned&) = delete;
  COwned& operator=(const COwned&) = delete;
  COwned& operator=(COwned&&) = delete;
  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

private:
  T* m_object;
  Free m_free;
};

using CFrame = COwned<AVFrame>;

// Microseconds of `ts` in `base` (no overflow for any 64-bit value and base).
int64_t Microseconds(int64_t ts, AVRational base) {
  if (base.den == 0) return ts;
  return static_cast<int64_t>(static_cast<__int128>(ts) * base.num * AV_TIME_BASE / base.den);
}

// The whole factor by which a frame of `width` x `height` may shrink before
// it is fitted into a square of `boxSide` (the fit compares the width only).
int ReductionFactor(int width, int height, int boxSide) {
  if (boxSide <= 0 || width <= boxSide || height <= 0) return 1;
  int fitWidth = 0, fitHeight = 0;
  CDBFuncs::ScaleToFit(width, height, boxSide, boxSide, fitWidth, fitHeight);
  if (fitWidth <= 0 || fitHeight <= 0) return 1;
  return std::max(1, std::min(width / fitWidth, height / fitHeight));
}

}  // namespace

bool CFrameGrabber::SInterrupt::Passed() const { return Clock::now() > deadline || helper->IsCancelled(); }

int CFrameGrabber::SInterrupt::Check(void* opaque) { return static_cast<const SInterrupt*>(opaque)->Passed() ? 1 : 0; }

CFrameGrabber::CFrameGrabber(CFFmpegHelper& helper, const SFFmpegDecoding& api, Clock::time_point deadline,
                             CFrameKeep* keep)
    : m_helper(helper), m_api(api), m_interrupt{deadline, &helper}, m_keep(keep) {}

CFrameGrabber::~CFrameGrabber() {
  if (m_context) m_helper.CloseInput(&m_context);
}

bool CFrameGrabber::Expired() const { return m_interrupt.Passed(); }

CFrameGrabber::EResult CFrameGrabber::Fail(EResult result, std::string reason) {
  m_reason = std::move(reason);
  return result;
}

// With a source, its format is named, so the file's head is not probed for
// one either; a file it does not fit is opened again, as any other.
CFrameGrabber::EResult CFrameGrabber::Open(const std::string& path, const CGrabSource* source) {
  if (source) {
    const AVInputFormat* format = m_helper.FindInputFormat(source->FormatName());
    if (format && OpenInput(path, format) >= 0 && source->Matches(*m_context)) {
      m_source = source;
      m_sourceParameters = source->Parameters();
      return EResult::kMade;
    }
    if (m_context) m_helper.CloseInput(&m_context);
    m_context = nullptr;
  }
  const int opened = OpenInput(path, nullptr);
  if (opened < 0) return Fail(EResult::kNone, vxm::Format("cannot open (%d)", opened));
  vxm::ffmpeg::CProbeLimits limits(m_helper, *m_context, kMaxPixels);
  const int probed = m_helper.FindStreamInfo(m_context, limits.Get());
  if (probed < 0) return Fail(EResult::kNone, vxm::Format("no stream information (%d)", probed));
  limits.KeepDeclaredSizes(*m_context);
  return EResult::kMade;
}

int CFrameGrabber::OpenInput(const std::string& path, const AVInputFormat* format) {
  m_context = m_helper.AllocContext();
  if (!m_context) return AVERROR(ENOMEM);
  m_context->interrupt_callback = {&SInterrupt::Check, &m_interrupt};
  vxm::ffmpeg::COpenOptions options(m_helper);
  options.Set("protocol_whitelist", "file");
  const std::string url = "file:" + path;
  // On failure the library frees the context and clears the pointer.
  const int opened = m_helper.OpenInput(&m_context, url.c_str(), format, options.Get());
  if (opened >= 0 && m_context) return opened;
  m_context = nullptr;
  return opened < 0 ? opened : AVERROR_UNKNOWN;
}

// The largest picture wins, ahead of it a stream read while probing and a
// default one; an attached picture comes last. The first among equals.
int CFrameGrabber::ProgramStream() const {
  int best = -1;
  int64_t bestScore = 0;
  for (unsigned i = 0; i < m_context->nb_streams; ++i) {
    const AVStream& stream = *m_context->streams[i];
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    int64_t score = int64_t{stream.codecpar->width} * stream.codecpar->height +
                    ((stream.event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS) ? 100000000 : 0) +
                    ((stream.disposition & AV_DISPOSITION_DEFAULT) ? 5000000 : 0);
    if (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) score = 1;
    if (score > bestScore) {
      best = static_cast<int>(i);
      bestScore = score;
    }
  }
  return best;
}

CFrameGrabber::EResult CFrameGrabber::Grab(int seconds, int streamIndex, bool pick, int boxSide,
                                           const CFFmpegHelper::FrameUse& use) {
  const int index = m_source ? m_source->StreamIndex() : streamIndex >= 0 ? streamIndex : ProgramStream();
  if (index < 0 || static_cast<unsigned>(index) >= m_context->nb_streams ||
      m_context->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
    return Fail(EResult::kNone, "no video stream");
  AVStream& stream = *m_context->streams[index];
  m_parameters = m_source ? &m_sourceParameters : stream.codecpar;
  const int width = m_parameters->width, height = m_parameters->height;
  if (int64_t{width} * height > kMaxPixels)
    return Fail(EResult::kUnsupported, vxm::Format("%dx%d frames", width, height));
  const int64_t startTime = m_source ? m_source->StartTime() : m_context->start_time;
  const int64_t start = int64_t{seconds} * AV_TIME_BASE + (startTime != AV_NOPTS_VALUE ? startTime : 0);
  // The program's filter deinterlaces and chooses among the first frames; an
  // attached picture is the stream's only frame.
  m_filter = pick;
  const bool still = (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
  if (!pick || still) return FirstAndUse(stream, start, use);
  return PickAndUse(stream, start, ReductionFactor(width, height, boxSide), use);
}

CFrameGrabber::EResult CFrameGrabber::FirstAndUse(AVStream& stream, int64_t start,
                                                  const CFFmpegHelper::FrameUse& use) {
  EResult result = EResult::kNone;
  const EResult decoded = Decode(stream, start, [&](AVFrame& frame) {
    result = Use(frame, use);
    return false;
  });
  return decoded == EResult::kMade ? result : decoded;
}

// The choice among the frames from `start`, handed over as its reduced
// picture, or decoded again when that was not kept.
CFrameGrabber::EResult CFrameGrabber::PickAndUse(AVStream& stream, int64_t start, int factor,
                                                 const CFFmpegHelper::FrameUse& use) {
  CFramePicker picker(factor, CFrameKeep::kBytes, m_keep ? m_keep->Bytes() : nullptr);
  bool readable = true;
  CFrameRows::STermsMemo terms;
  EResult decoded = Decode(stream, start, [&](AVFrame& frame) {
    CFrameRows rows(frame, m_api.pixelFormat(static_cast<AVPixelFormat>(frame.format)), m_filter, &terms);
    if (!(readable = rows.Supported())) return false;
    picker.Add(rows);
    return !picker.Full();
  });
  if (!readable) return Fail(EResult::kUnsupported, "frames of an unknown pixel layout");
  const int best = picker.Best();
  if (best < 0) return decoded;
  if (const CFramePicker::SPicture* kept = picker.Picture(best)) {
    const CFFmpegHelper::SFramePicture picture{kept->width, kept->height,
                                               [kept](int y, uint8_t* rgb) { kept->Row(y, rgb); }};
    return use(picture) ? EResult::kMade : Fail(EResult::kNone, "the picture could not be made");
  }
  EResult result = Fail(EResult::kNone, "the chosen frame did not come again");
  int seen = 0;
  decoded = Decode(stream, start, [&](AVFrame& frame) {
    if (seen++ < best) return true;
    result = Use(frame, use);
    return false;
  });
  return decoded == EResult::kMade ? result : decoded;
}

CFrameGrabber::EResult CFrameGrabber::Use(AVFrame& frame, const CFFmpegHelper::FrameUse& use) {
  CFrameRows rows(frame, m_api.pixelFormat(static_cast<AVPixelFormat>(frame.format)), m_filter);
  if (!rows.Supported()) return Fail(EResult::kUnsupported, "frames of an unknown pixel layout");
  const CFFmpegHelper::SFramePicture picture{rows.Width(), rows.Height(), [&rows](int y, uint8_t* rgb) { rows.Row(y, rgb); }};
  return use(picture) ? EResult::kMade : Fail(EResult::kNone, "the picture could not be made");
}

CFrameGrabber::EResult CFrameGrabber::Decode(AVStream& stream, int64_t start, const FrameSink& sink) {
  const AVCodec* codec = m_api.findDecoder(m_parameters->codec_id);
  if (!codec) return Fail(EResult::kUnsupported, "no decoder");
  COwned<AVCodecContext> decoder(m_api.allocContext(codec), m_api.freeContext);
  if (!decoder || m_api.parametersToContext(decoder.get(), m_parameters) < 0)
    return Fail(EResult::kUnsupported, "no decoder");
  decoder->thread_count = 1;
  decoder->pkt_timebase = stream.time_base;
  CFramePool& pool = m_keep ? m_keep->Frames() : m_frames;
  pool.Attach(*decoder.get(), m_api, kMaxPixels);
  if (m_api.open(decoder.get(), codec, nullptr) < 0) return Fail(EResult::kUnsupported, "the decoder did not open");
  // Where the program's "-ss" goes; a file that cannot seek is read from where it is.
  m_api.seekFile(m_context, -1, INT64_MIN, start, start, 0);
  COwned<AVPacket> packet(m_api.allocPacket(), m_api.freePacket);
  CFrame frame(m_api.allocFrame(), m_api.freeFrame);
  if (!packet || !frame) return Fail(EResult::kNone, "out of memory");
  const bool still = (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
  bool wanted = true, any = false;
  // Hands over the frames the decoder has ready; false once the sink has enough.
  const auto drain = [&] {
    while (wanted && !Expired() && m_api.receiveFrame(decoder.get(), frame.get()) == 0) {
      const int64_t ts = frame->best_effort_timestamp;
      // As the program's seek drops them, an attached picture dated before the
      // position (a song whose sound starts late) is none.
      if (ts == AV_NOPTS_VALUE || Microseconds(ts, stream.time_base) >= start) {
        any = true;
        wanted = sink(*frame.get());
      }
      m_api.unrefFrame(frame.get());
    }
    return wanted;
  };
  while (wanted && !Expired() && !pool.Refused()) {
    if (m_api.readFrame(m_context, packet.get()) < 0) {
      m_api.sendPacket(decoder.get(), nullptr);  // the frames the decoder still holds
      drain();
      break;
    }
    // Frames no other frame refers to are not decoded before the position.
    if (packet->stream_index == stream.index)
      decoder->skip_frame = !still && packet->pts != AV_NOPTS_VALUE && Microseconds(packet->pts, stream.time_base) < start
                                ? AVDISCARD_NONREF
                                : AVDISCARD_DEFAULT;
    // A decoder that has frames waiting takes the packet once they are out.
    for (int sent = packet->stream_index == stream.index ? m_api.sendPacket(decoder.get(), packet.get()) : 0;;
         sent = m_api.sendPacket(decoder.get(), packet.get())) {
      if (!drain() || sent != AVERROR(EAGAIN) || Expired()) break;
    }
    m_api.unrefPacket(packet.get());
  }
  // A sequence header or a picture of its own later in the stream may name
  // frames larger than the stream declared.
  if (pool.Refused()) return Fail(EResult::kUnsupported, "frames above the size decoded here");
  if (any) return EResult::kMade;
  return Fail(EResult::kNone, Expired() ? "stopped at the time limit" : "no frame at the position");
}
