// Frame thumbnails decoded in this process, tried as the ffmpeg program's runs are.
#include <chrono>

#include "core/info/FFmpegHelper.h"
#include "core/info/FrameGrabber.h"
#include "core/info/ThumbnailTries.h"
#include "kit/LogManager.h"

namespace {

using Clock = std::chrono::steady_clock;

// All tries of one file: the limit of one program run.
constexpr int kFileLimitMs = 60000;

// Milliseconds on the steady clock, so a change of the system time does not distort them.
long long ElapsedMs(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

// Binds at the first call that gets the libraries loaded and keeps the outcome. A missing function
// sets kMissing, and later calls then return nullptr without a new search or a second warning. If
// InitializeForFiles fails, the state stays kNotYet and the next call tries again. The pointer
// leads into this helper and must not outlive it.
const SFFmpegDecoding* CFFmpegHelper::Decoding() {
  if (m_decodingBound == EBound::kNotYet && InitializeForFiles()) {
    const char* missing = nullptr;
    const bool bound = m_decoding.Bind(m_hLibraries[kAvCodec], m_hLibraries[kAvFormat], m_hLibraries[kAvUtil], missing);
    m_decodingBound = bound ? EBound::kBound : EBound::kMissing;
    if (!bound) LOG_VXMM(LOG_WARNING, "Unable to load function: %s; frames are made by the ffmpeg program", missing);
  }
  return m_decodingBound == EBound::kBound ? &m_decoding : nullptr;
}

// Opens the file once, then grabs at one position after another. kNone from a grab moves on to the
// next position, while kMade and kUnsupported both end the loop. Without a position to try the
// result is kNone before any function is bound.
CFFmpegHelper::EGrab CFFmpegHelper::GrabFrame(const std::string& mediaPath, int type, int64_t duration, int position,
                                              int streamIndex, bool thumbnailFilter, int boxSide,
                                              const FrameUse& use, CFrameKeep* keep, const CGrabSource* source) {
  const auto tries = vxm::ffmpeg::ThumbnailTries(type, duration, position);
  if (tries.empty()) return EGrab::kNone;
  const SFFmpegDecoding* api = Decoding();
  if (!api) return EGrab::kUnsupported;
  const auto start = Clock::now();
  // The deadline is set once for the grabber, so opening and grabbing share it: if the first try
  // uses 50 of the 60 seconds, 10 are left for the others.
  CFrameGrabber grabber(*this, *api, start + std::chrono::milliseconds(RunLimit(kFileLimitMs)), keep);
  // Music: the cover as the program takes it, with the filter.
  const int stream = type == 10 ? -1 : streamIndex;
  // The source is offered only when no stream is named, that is for music or a streamIndex of -1.
  const bool opened = grabber.Open(mediaPath, stream == -1 ? source : nullptr) == EGrab::kMade;
  if (grabber.TookSource())
    LOG_VXMM(LOG_FINEST, "Opened with the stream information of its adding probe: %s", mediaPath.c_str());
  const bool pick = type == 10 || thumbnailFilter;
  EGrab result = EGrab::kNone;
  for (size_t i = 0; i < tries.size() && opened; ++i) {
    const int seconds = vxm::ffmpeg::ThumbnailPosition(tries[i].seconds);
    LOG_VXMM(LOG_FINEST, "Trying to create a thumbnail at %d s (stream %d%s): %s", seconds, stream,
             pick ? ", best of the first frames" : "", mediaPath.c_str());
    const auto tryStart = Clock::now();
    const EGrab grabbed = grabber.Grab(seconds, stream, pick, boxSide, use);
    LOG_VXMM(LOG_INFO, "Created video thumbnail (%s) in %lld ms for: %s", grabbed == EGrab::kMade ? "OK" : "FAIL",
             ElapsedMs(tryStart), mediaPath.c_str());
    if (grabbed != EGrab::kNone) {
      result = grabbed;
      break;
    }
    LOG_VXMM(LOG_FINE, "No thumbnail at %d s: %s", seconds, grabber.Reason().c_str());
  }
  if (result == EGrab::kUnsupported)
    LOG_VXMM(LOG_WARNING, "Unable to decode a thumbnail here (%s), running ffmpeg for: %s", grabber.Reason().c_str(),
             mediaPath.c_str());
  else if (result != EGrab::kMade)
    LOG_VXMM(LOG_FINE, "No thumbnail made in %lld ms: %s (%s)", ElapsedMs(start), mediaPath.c_str(),
             grabber.Reason().c_str());
  return result;
}
