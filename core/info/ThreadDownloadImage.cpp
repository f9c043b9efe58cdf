/*
 * Downloads a device's icon on its own thread and links it to the device's row. Run hands the work
 * to Fetch, which downloads within Limits, checks the first bytes of the body and passes it to
 * StoreIcon. A process-wide count, raised in Start and lowered through Ended, lets WaitForRunning
 * block until no download is left, so every raise needs exactly one matching Ended.
 */
#include "core/info/ThreadDownloadImage.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "kit/LogManager.h"

namespace {

bool StartsWith(const std::string& bytes, const char* magic, size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
}

// The downloads started and not yet ended.
struct SRunning {
  std::mutex lock;
  std::condition_variable ended;
  int count = 0;
};

// Never deleted, so a detached thread that ends while static objects are being destroyed still
// finds a valid mutex.
SRunning& Running() {
  static auto* running = new SRunning;  // lives as long as the process
  return *running;
}

void Ended() {
  SRunning& running = Running();
  std::lock_guard<std::mutex> lock(running.lock);
  --running.count;
  running.ended.notify_all();
}

}  // namespace

CThreadDownloadImage::CThreadDownloadImage(std::string url, int64_t deviceId, std::function<void()> onUpdated)
    : CThread(true), m_url(std::move(url)), m_deviceId(deviceId), m_onUpdated(std::move(onUpdated)) {
  SetName("CThreadDownloadImage");
}

int CThreadDownloadImage::Start() {
  LOG_VXMM(LOG_FINEST, "Started file downloading thread");
  {
    // Counted before the thread exists: a quick download could otherwise call Ended first and take
    // the count to -1, and a waiter could miss it. A failed start takes the count back below.
    std::lock_guard<std::mutex> lock(Running().lock);
    ++Running().count;
  }
  const int result = CThread::Start();
  if (result != 0) Ended();
  return result;
}

bool CThreadDownloadImage::WaitForRunning(int ms) {
  SRunning& running = Running();
  std::unique_lock<std::mutex> lock(running.lock);
  return running.ended.wait_for(lock, std::chrono::milliseconds(ms), [&] { return running.count == 0; });
}

CDownloadLimits CThreadDownloadImage::Limits() {
  CDownloadLimits limits;
  limits.connect_timeout_ms = 5000;
  limits.low_speed_seconds = 5;
  limits.deadline_ms = 8000;
  limits.max_bytes = kMaxBytes;
  limits.max_redirects = 0;  // a redirect could point at another host
  return limits;
}

bool CThreadDownloadImage::LooksLikePicture(const std::string& bytes) {
  return StartsWith(bytes, "\x89PNG\r\n\x1a\n", 8) || StartsWith(bytes, "\xff\xd8\xff", 3) ||
         StartsWith(bytes, "GIF87a", 6) || StartsWith(bytes, "GIF89a", 6) || StartsWith(bytes, "BM", 2);
}

// The picture goes into one database and the device row lives in another; the thumbnail id
// returned by the first is what links them.
int64_t CThreadDownloadImage::StoreIcon(const std::string& bytes, int64_t deviceId) {
  CDB* db = CDB::GetDB(true);
  if (!db || !db->IsOpen())
    return 0;
  const int64_t thumbnailId =
      db->AddThumbnail(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), 0);
  if (thumbnailId <= 0)
    return 0;
  CDBConfig* config = CDBConfig::GetDB(true, false);
  if (!config || !config->IsOpen())
    return 0;
  config->SetItemThumbnail(deviceId, kDeviceKind, thumbnailId);
  return thumbnailId;
}

int64_t CThreadDownloadImage::Fetch(const std::string& url, int64_t deviceId) {
  CDownloader task(url, Limits());
  if (task.Start() != 0) {
    LOG_VXMM(LOG_WARNING, "Failed to start downloader!");
    return 0;
  }
  int byteCount = 0;
  CDBFuncs::DoDownload(&task, byteCount);
  if (byteCount <= 0)
    return 0;
  if (!LooksLikePicture(task.GetBody())) {
    LOG_VXMM(LOG_WARNING, "Not a picture: %s", url.c_str());
    return 0;
  }
  return StoreIcon(task.GetBody(), deviceId);
}

void CThreadDownloadImage::Run() {
  LOG_VXMM(LOG_FINEST, "Running file downloading thread");
  // The callback runs while this download is still counted, so WaitForRunning also waits for it to
  // return.
  if (Fetch(m_url, m_deviceId) > 0 && m_onUpdated)
    m_onUpdated();
  // This thread ends here: its connections go with it.
  CDB::CloseDB(false);
  CDBConfig::CloseDB(false);
  Ended();
  CDBConfig::CloseDB(false);
  LOG_VXMM(LOG_FINEST, "Stopped file downloading thread");
}
