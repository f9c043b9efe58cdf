#pragma once
// Pieces shared by the FFmpeg helper's readers: an options dictionary freed
// through the helper's own bindings, and the log line of a failed open.
extern "C" {
#include <libavutil/dict.h>
}

class CFFmpegHelper;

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

}  // namespace vxm::ffmpeg
