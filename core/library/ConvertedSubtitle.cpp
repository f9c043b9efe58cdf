#include "core/library/ConvertedSubtitle.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "kit/LogManager.h"

namespace {

// The whole file; false after a logged read error.
bool ReadAll(const std::string& path, int64_t size, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes.resize(static_cast<size_t>(size));
  if (!in || !in.read(bytes.data(), size)) {
    LOG_VXMM(LOG_SEVERE, "File: %s (%d, %d)", path.c_str(), 1, errno);
    return false;
  }
  return true;
}

}  // namespace

void CConvertedSubtitle::Store(CDB& db, int64_t fileId, int32_t kind, const std::string& language,
                               const std::string& key, const std::string& tempPath, int tooSmallLevel) {
  bool found = false;
  const int64_t size = CDBFuncs::GetFileSize(tempPath, found);
  bool store = found && size >= kMinSize && size <= kMaxSize;
  if (found && size < kMinSize)
    VXM_LOG_AT(CLogManager::VXMM(), tooSmallLevel, "File size for converted subtitles is too small (%lld): %s",
               static_cast<long long>(size), tempPath.c_str());
  if (found && size > kMaxSize)
    LOG_VXMM(LOG_SEVERE, "File: %s (%d, %d)", tempPath.c_str(), 2, EFBIG);
  if (db.GetSubtitleID(fileId, key) > 0)
    db.DeleteSubtitle(fileId, key);
  std::string bytes;
  if (store && ReadAll(tempPath, size, bytes))
    db.AddSubtitle(fileId, kind, language, key, bytes.data(), static_cast<uint32_t>(bytes.size()));
  DeleteTemporary(tempPath);
}

void CConvertedSubtitle::DeleteTemporary(const std::string& path) {
  LOG_VXMM(LOG_FINE, "Deleting temporary subtitles file: %s", path.c_str());
  for (int tries = 0; unlink(path.c_str()) != 0 && errno != ENOENT; ++tries) {
    if (tries == 2000) {
      LOG_VXMM(LOG_SEVERE, "Unable to delete temporary subtitles file: %s", path.c_str());
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    LOG_VXMM(LOG_INFO, "Deleting temporary subtitles file: %s", path.c_str());
  }
}
