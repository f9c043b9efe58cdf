#pragma once
// The end of every subtitle conversion: the ASS file ffmpeg wrote becomes the
// file's Subtitles row under its key, and the temporary file goes.
#include <cstdint>
#include <string>

class CDB;

class CConvertedSubtitle {
public:
  static constexpr int64_t kMinSize = 1024;      // smaller conversions are not stored
  static constexpr int64_t kMaxSize = 32 << 20;  // nor larger ones

  // Replaces the row of `key` with the file's bytes when its size is within the
  // limits ("too small" at `tooSmallLevel` otherwise; an earlier row of the key
  // goes either way), then deletes `tempPath`.
  static void Store(CDB& db, int64_t fileId, int32_t kind, const std::string& language, const std::string& key,
                    const std::string& tempPath, int tooSmallLevel);
  // Deletes a temporary subtitle file, retrying every 50 ms up to 2000 times.
  static void DeleteTemporary(const std::string& path);
};
