#pragma once
// Pieces shared by the FFmpeg helper's readers: an options dictionary freed
// through the helper's own bindings, and the log line of a failed open.
extern "C" {
#include <libavutil/dict.h>
}

#include <cstdint>
#include <utility>
#include <vector>

class CFFmpegHelper;
struct AVFormatContext;

namespace vxm::ffmpeg {

// Logs the text of an avformat_open_input result at 600 ("FFmpeg: ENOENT (-2)" ...).
void LogOpenError(int result);

// An options dictionary, emptied (and so freed) through the helper's bound functions.
class COpenOptions {
public:
  explicit COpenOptions(CFFmpegHelper& helper) : m_helper(helper) {}
  ~COpenOptions();
  COpenOptions(const COpenOptions&) = delete;
  COpenOptions& operator=(const COpenOptions&) = delete;
  void Set(const char* key, const char* value);
  AVDictionary** Get() { return &m_dictionary; }

private:
  CFFmpegHelper& m_helper;
  AVDictionary* m_dictionary = nullptr;
};

// Options of a stream probe (FindStreamInfo) that bound what its decoders
// decode: no frame above `maxPixels` gets a buffer, and a stream whose
// header declares larger frames is not decoded at all (it keeps the size it
// declares). Streams that appear during the probe are not bounded.
class CProbeLimits {
public:
  CProbeLimits(CFFmpegHelper& helper, const AVFormatContext& context, int64_t maxPixels);
  ~CProbeLimits();
  CProbeLimits(const CProbeLimits&) = delete;
  CProbeLimits& operator=(const CProbeLimits&) = delete;
  AVDictionary** Get() { return m_options.data(); }
  // After the probe: the declared sizes of the streams left undecoded.
  void KeepDeclaredSizes(AVFormatContext& context) const;

private:
  CFFmpegHelper& m_helper;
  std::vector<AVDictionary*> m_options;  // one a stream
  std::vector<std::pair<int, int>> m_undecoded;  // width and height declared; 0 when decoded
};

}  // namespace vxm::ffmpeg
