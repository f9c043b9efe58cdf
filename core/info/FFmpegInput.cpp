/*
 * Puts FFmpeg's open errors into the log and manages option dictionaries for opening and probing.
 * The dictionaries are filled and emptied through the functions the helper has bound. CProbeLimits
 * is built from an opened context before the probe, lends its array to the probe, and afterwards
 * puts back the sizes of streams it kept from being decoded.
 */
#include "core/info/FFmpegInput.h"

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "core/info/FFmpegHelper.h"
#include "kit/LogManager.h"

namespace vxm::ffmpeg {

namespace {

struct SOpenError {
  int code;
  const char* text;
};
// The texts are format strings, and each takes the code as its one number.
constexpr SOpenError kOpenErrors[] = {
    {AVERROR_STREAM_NOT_FOUND, "FFmpeg: AVERROR_STREAM_NOT_FOUND (%d)"},
    {AVERROR_PROTOCOL_NOT_FOUND, "FFmpeg: AVERROR_PROTOCOL_NOT_FOUND (%d)"},
    {AVERROR_PATCHWELCOME, "FFmpeg: AVERROR_PATCHWELCOME (%d)"},
    {AVERROR_INVALIDDATA, "FFmpeg: AVERROR_INVALIDDATA (%d)"},
    {-12, "FFmpeg: ENOMEM (%d)"},
    {-5, "FFmpeg: EIO (%d)"},
    {-2, "FFmpeg: ENOENT (%d)"},
};

// Empties a dictionary through the helper's bound functions.
void Free(CFFmpegHelper& helper, AVDictionary*& dictionary) {
  // The empty key with AV_DICT_IGNORE_SUFFIX matches any entry, so each round gets the first one
  // left. Setting a null value deletes it, and deleting the last one frees the dictionary.
  while (const AVDictionaryEntry* entry = helper.DictGet(dictionary, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
    // Copied, because deleting the entry frees its key.
    const std::string key = entry->key;
    // Without this exit an entry that cannot be deleted would be found again forever.
    if (helper.DictSet(&dictionary, key.c_str(), nullptr, 0) < 0) break;
  }
}

}  // namespace

void LogOpenError(int result) {
  for (const SOpenError& error : kOpenErrors) {
    if (error.code != result) continue;
    LOG_VXMM(LOG_SEVERE, error.text, result);
    return;
  }
  LOG_VXMM(LOG_SEVERE, "FFmpeg: UNKNOWN (%d)", result);
}

COpenOptions::~COpenOptions() { Free(m_helper, m_dictionary); }

void COpenOptions::Set(const char* key, const char* value) { m_helper.DictSet(&m_dictionary, key, value, 0); }

CProbeLimits::CProbeLimits(CFFmpegHelper& helper, const AVFormatContext& context, int64_t maxPixels)
    : m_helper(helper), m_options(context.nb_streams, nullptr), m_undecoded(context.nb_streams, {0, 0}) {
  const std::string limit = std::to_string(maxPixels);
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    m_helper.DictSet(&m_options[i], "max_pixels", limit.c_str(), 0);
    const AVCodecParameters& codec = *context.streams[i]->codecpar;
    // Multiplied in 64 bits, as large declared sizes could overflow an int. A stream of exactly
    // maxPixels is still decoded.
    if (int64_t{codec.width} * codec.height <= maxPixels) continue;
    m_helper.DictSet(&m_options[i], "skip_frame", "all", 0);
    m_undecoded[i] = {codec.width, codec.height};
  }
}

CProbeLimits::~CProbeLimits() {
  for (AVDictionary*& options : m_options) Free(m_helper, options);
}

void CProbeLimits::KeepDeclaredSizes(AVFormatContext& context) const {
  for (size_t i = 0; i < m_undecoded.size() && i < context.nb_streams; ++i) {
    AVCodecParameters& codec = *context.streams[i]->codecpar;
    // A size the probe did find is kept; only a width of 0 is replaced.
    if (m_undecoded[i].first == 0 || codec.width != 0) continue;
    codec.width = m_undecoded[i].first;
    codec.height = m_undecoded[i].second;
  }
}

}  // namespace vxm::ffmpeg
