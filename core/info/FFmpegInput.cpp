#include "core/info/FFmpegInput.h"

#include <string>

#include "core/info/FFmpegHelper.h"
#include "kit/LogManager.h"

namespace vxm::ffmpeg {

namespace {

struct SOpenError {
  int code;
  const char* text;
};
constexpr SOpenError kOpenErrors[] = {
    {AVERROR_STREAM_NOT_FOUND, "FFmpeg: AVERROR_STREAM_NOT_FOUND (%d)"},
    {AVERROR_PROTOCOL_NOT_FOUND, "FFmpeg: AVERROR_PROTOCOL_NOT_FOUND (%d)"},
    {AVERROR_PATCHWELCOME, "FFmpeg: AVERROR_PATCHWELCOME (%d)"},
    {AVERROR_INVALIDDATA, "FFmpeg: AVERROR_INVALIDDATA (%d)"},
    {-12, "FFmpeg: ENOMEM (%d)"},
    {-5, "FFmpeg: EIO (%d)"},
    {-2, "FFmpeg: ENOENT (%d)"},
};

}  // namespace

void LogOpenError(int result) {
  for (const SOpenError& error : kOpenErrors) {
    if (error.code != result) continue;
    LOG_VXMM(LOG_SEVERE, error.text, result);
    return;
  }
  LOG_VXMM(LOG_SEVERE, "FFmpeg: UNKNOWN (%d)", result);
}

COpenOptions::~COpenOptions() {
  while (const AVDictionaryEntry* entry = m_helper.DictGet(m_dictionary, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
    const std::string key = entry->key;
    if (m_helper.DictSet(&m_dictionary, key.c_str(), nullptr, 0) < 0) break;
  }
}

void COpenOptions::Set(const char* key, const char* value) { m_helper.DictSet(&m_dictionary, key, value, 0); }

}  // namespace vxm::ffmpeg
