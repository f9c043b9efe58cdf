#pragma once
// Fetches one device icon on a short-lived detached thread and stores it as the
// thumbnail of a Devices row. The bytes must come from `url` itself (no
// redirects), within a size cap and time-outs, and look like a picture.
#include <cstdint>
#include <functional>
#include <string>

#include "kit/Downloader.h"
#include "kit/Thread.h"

class CThreadDownloadImage : public CThread {
public:
  static constexpr int kDeviceKind = 3;
  static constexpr size_t kMaxBytes = 1024 * 1024;

  // `onUpdated` (may be empty) is called on this thread after the row changed.
  // Create with new: the object deletes itself when Run returns.
  CThreadDownloadImage(std::string url, int64_t deviceId, std::function<void()> onUpdated = {});

  // Logs and starts the thread; 0, or the kit's failure.
  int Start() override;

  // Waits up to `ms` until no download runs any more (a stop waits for them
  // before closing every connection); true when none runs.
  static bool WaitForRunning(int ms);

  // The limits of every icon download (tests shorten them).
  static CDownloadLimits Limits();
  // True when `bytes` start like a PNG, JPEG, GIF or BMP picture.
  static bool LooksLikePicture(const std::string& bytes);
  // The whole download on the calling thread: the new thumbnail id, 0 when
  // nothing was stored.
  static int64_t Fetch(const std::string& url, int64_t deviceId);
  // Stores `bytes` as the device row's thumbnail on this thread's connections;
  // the new thumbnail id, 0 when nothing was stored.
  static int64_t StoreIcon(const std::string& bytes, int64_t deviceId);

protected:
  void Run() override;

private:
  const std::string m_url;
  const int64_t m_deviceId;
  const std::function<void()> m_onUpdated;
};
