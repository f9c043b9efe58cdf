// A download kept in a temporary file (the online-URL dialog's reference
// files, the update check).
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/db/DBFuncs.h"
#include "kit/Downloader.h"
#include "kit/LogManager.h"
#include "platform/TempFolder.h"

namespace {

bool WriteAll(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

std::string CDBFuncs::DoDownload(const std::string& url, const std::string& userAgent) {
  CDownloadLimits limits;
  limits.deadline_ms = 60000;
  limits.max_bytes = 16 * 1024 * 1024;
  return DoDownload(url, userAgent, limits, nullptr);
}

std::string CDBFuncs::DoDownload(const std::string& url, const std::string& userAgent, const CDownloadLimits& limits,
                                 const std::atomic<bool>* cancel) {
  CDownloader task(url, limits);
  if (!userAgent.empty()) task.SetHeader("User-Agent", userAgent);
  if (task.Start() != 0) {
    LOG_VXMM(LOG_WARNING, "Failed to start downloader!");
    return std::string();
  }
  while (task.GetState() < CDownloader::STATE_FAILED) {
    if (cancel && cancel->load(std::memory_order_acquire)) task.Cancel();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int bytes = 0;
  DoDownload(&task, bytes);
  if (bytes <= 0) return std::string();
  const std::string path = vxm::MakeTempFile("td_", "");
  if (path.empty() || !WriteAll(path, task.GetBody())) {
    LOG_VXMM(LOG_SEVERE, "Unable to store download: %s", path.c_str());
    if (!path.empty()) std::remove(path.c_str());
    return std::string();
  }
  return path;
}
