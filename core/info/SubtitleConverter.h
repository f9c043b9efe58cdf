#pragma once
// A text subtitle stream converted to an ASS file in this process, step by
// step as the ffmpeg program's "-i IN [-map 0:N] -f ass OUT" converts it: the
// libraries' demuxer, the stream's decoder (with the input character set),
// the ASS encoder given the decoder's header, the "ass" muxer, and the
// program's timestamps (the file's start time taken off, display times folded
// into the packet's). The file written is the one the program writes.
// Bounded: the deadline (and the helper's cancel flag) ends every wait of the
// libraries and the reading; what was written by then stays, as the program's
// partial output does; the stream probe decodes no frame above
// CFFmpegHelper::kProbeMaxPixels. One thread; the helper and the functions outlive the object.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;
struct AVSubtitle;
class CFFmpegHelper;
struct SFFmpegSubtitles;

class CSubtitleConverter {
public:
  using Clock = std::chrono::steady_clock;
  // Side files larger than this are left to the program: the libraries' text
  // demuxers hold a whole file in memory.
  static constexpr int64_t kMaxFileBytes = 4 << 20;
  // kUnsupported: the libraries here cannot convert it (a bitmap or unknown
  // stream kind, a missing decoder, encoder or muxer); the program may.
  // kNone: nothing was made, as the program would make nothing.
  enum class EResult { kMade, kNone, kUnsupported };
  struct SInput {
    std::string path;                        // a local file
    const char* format = nullptr;            // the forced input format's name; null: probed
    int streamIndex = -1;                    // -1: the first text subtitle stream
    std::string charset;                     // of the text; "": as it is
  };

  CSubtitleConverter(CFFmpegHelper& helper, const SFFmpegSubtitles& api, Clock::time_point deadline);
  ~CSubtitleConverter();
  CSubtitleConverter(const CSubtitleConverter&) = delete;
  CSubtitleConverter& operator=(const CSubtitleConverter&) = delete;

  // Converts `input` into `outPath` (which may exist: it is overwritten);
  // kMade when the ASS file was written. Call once.
  EResult Convert(const SInput& input, const std::string& outPath);
  // Why the conversion made nothing or was left to the program.
  const std::string& Reason() const { return m_reason; }

private:
  struct SInterrupt {
    Clock::time_point deadline;
    const CFFmpegHelper* helper = nullptr;
    static int Check(void* opaque);
  };
  struct SPacketFree {
    void (*free)(AVPacket**);
    void operator()(AVPacket* packet) const;
  };
  using CPacket = std::unique_ptr<AVPacket, SPacketFree>;

  EResult OpenInput(const SInput& input);
  // The stream to convert; -1 with m_reason set when there is none.
  int ChooseStream(int wanted, EResult& failure);
  EResult OpenDecoder(int stream, const std::string& charset);
  EResult OpenOutput(const std::string& outPath);
  EResult OpenEncoder(AVCodecID id);
  // Reads the stream to its end (or the deadline), each decoded subtitle
  // encoded and written; false when an encoding failed (the program then ends
  // without the file's trailer).
  bool Transcode(int stream);
  // One packet (empty: the end) through the decoder, what it gives written.
  bool Decode(AVPacket* packet);
  // One decoded subtitle as the program's subtitle output writes it; false
  // when its encoding failed.
  bool Write(AVSubtitle& subtitle);
  void CloseOutput();
  EResult Fail(EResult result, std::string reason);

  CFFmpegHelper& m_helper;
  const SFFmpegSubtitles& m_api;
  SInterrupt m_interrupt;
  AVFormatContext* m_input = nullptr;
  AVCodecContext* m_decoder = nullptr;
  AVCodecContext* m_encoder = nullptr;
  AVFormatContext* m_output = nullptr;
  CPacket m_read, m_write;
  std::unique_ptr<uint8_t[]> m_encoded;  // one encoded subtitle
  bool m_writeFailed = false;  // the muxer refused a packet: the rest is not written
  std::string m_reason;
};
