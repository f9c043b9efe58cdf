#pragma once
// A video frame of a file decoded in this process for its thumbnail, chosen as
// the ffmpeg program's grab chooses it: the stream the program would take (or
// the one asked for), then the first frame at or after the position, or with
// `pick` (the program's thumbnail filter) the best of the first
// CFramePicker::kFrames frames from there, interlaced frames deinterlaced.
// Bounded per file: the deadline (and the helper's cancel flag) ends every
// wait of the libraries and the decoding, one thread decodes, a file with a
// frame above kMaxPixels (declared, or met while decoding) is left to the
// program, and the frames kept for the choice stay under CFrameKeep::kBytes
// (the chosen one is decoded again when it was not kept). The caller's keep,
// when it lends one, holds these and the decoder's frame buffers.
// A file opened with the source its adding probe kept (CGrabSource) is not
// probed again. One thread; the helper, the source and the functions outlive
// the object.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/info/FFmpegHelper.h"
#include "core/info/FrameKeep.h"

class CGrabSource;

struct AVFrame;
struct AVStream;
struct SFFmpegDecoding;

class CFrameGrabber {
public:
  using EResult = CFFmpegHelper::EGrab;
  using Clock = std::chrono::steady_clock;
  static constexpr int64_t kMaxPixels = 4096LL * 2304;
  // `keep` (null: none) outlives the object.
  CFrameGrabber(CFFmpegHelper& helper, const SFFmpegDecoding& api, Clock::time_point deadline,
                CFrameKeep* keep = nullptr);
  ~CFrameGrabber();
  CFrameGrabber(const CFrameGrabber&) = delete;
  CFrameGrabber& operator=(const CFrameGrabber&) = delete;

  // Opens and probes the file, or with `source` (null: none) that matches
  // the file opens it only; kNone when it cannot be read. With a source, Grab
  // takes the program's stream (-1) only.
  EResult Open(const std::string& path, const CGrabSource* source = nullptr);
  // Whether Open took the source instead of probing.
  bool TookSource() const { return m_source != nullptr; }
  // A frame at `seconds` from the file's start of stream `streamIndex` (-1:
  // the program's choice) handed to `use` (see GrabFrame for `boxSide`);
  // kMade when `use` made the picture.
  EResult Grab(int seconds, int streamIndex, bool pick, int boxSide, const CFFmpegHelper::FrameUse& use);
  // Why the last Open or Grab gave no picture.
  const std::string& Reason() const { return m_reason; }

private:
  using FrameSink = std::function<bool(AVFrame&)>;
  struct SInterrupt {
    Clock::time_point deadline;
    const CFFmpegHelper* helper = nullptr;
    bool Passed() const;
    static int Check(void* opaque);
  };

  // A new context on the file, of `format` (null: probed for); the library's
  // result (below 0 with no context).
  int OpenInput(const std::string& path, const AVInputFormat* format);
  // The video stream the ffmpeg program takes without "-map"; -1 when none.
  int ProgramStream() const;
  // Decodes `stream` from `start` (microseconds) and hands each frame at or
  // after it to `sink` until the sink says enough or the stream ends.
  EResult Decode(AVStream& stream, int64_t start, const FrameSink& sink);
  EResult PickAndUse(AVStream& stream, int64_t start, int factor, const CFFmpegHelper::FrameUse& use);
  EResult FirstAndUse(AVStream& stream, int64_t start, const CFFmpegHelper::FrameUse& use);
  // The frame's rows handed to `use`; kUnsupported for a layout they cannot read.
  EResult Use(AVFrame& frame, const CFFmpegHelper::FrameUse& use);
  bool Expired() const;
  EResult Fail(EResult result, std::string reason);

  CFFmpegHelper& m_helper;
  const SFFmpegDecoding& m_api;
  SInterrupt m_interrupt;
  CFrameKeep* m_keep;
  CFramePool m_frames;  // when no keep is lent
  bool m_filter = false;  // the grab runs as with the program's thumbnail filter
  AVFormatContext* m_context = nullptr;
  const CGrabSource* m_source = nullptr;  // taken by Open
  AVCodecParameters m_sourceParameters{};  // the source's, when taken
  const AVCodecParameters* m_parameters = nullptr;  // of the stream Grab decodes
  std::string m_reason;
};
