#pragma once
// The kit's download task: fetches one http or https URL into a memory buffer on
// its own thread (Start) or on the caller's (Run), under fixed limits, and
// reports its progress through a state that other threads may poll.
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct CDownloadLimits {
  long connect_timeout_ms = 10000;
  // A transfer slower than `low_speed_bytes` per second for `low_speed_seconds` is dropped.
  long low_speed_bytes = 1;
  long low_speed_seconds = 30;
  long deadline_ms = 120000;           // whole download, redirects included
  size_t max_bytes = 64 * 1024 * 1024;  // body size cap
  long max_redirects = 5;
};

class CDownloader {
public:
  enum EState {
    STATE_IDLE = 0,         // not started
    STATE_STARTED = 1,      // started, no answer yet
    STATE_DOWNLOADING = 2,  // receiving the body
    STATE_FAILED = 3,       // network error, limit, cancel, or a status other than 2xx
    STATE_FINISHED = 4,     // the whole body of a 2xx answer is in Body()
  };

  explicit CDownloader(std::string url, CDownloadLimits limits = CDownloadLimits());
  // Cancels a running download and waits for its thread.
  ~CDownloader();
  CDownloader(const CDownloader&) = delete;
  CDownloader& operator=(const CDownloader&) = delete;

  // A request header, replacing one of the same name (case-insensitive). Before
  // Start/Run. A name or value with a line break fails the download unsent.
  void SetHeader(const std::string& name, const std::string& value);
  // Runs the download on a thread of its own. 0, or -1 when already started.
  int Start();
  // Runs the download on the calling thread. 0 when finished, -1 otherwise.
  int Run();
  // Asks a running download to stop; it ends in STATE_FAILED.
  void Cancel() { m_cancel.store(true, std::memory_order_relaxed); }

  EState GetState() const { return m_state.load(std::memory_order_acquire); }
  const std::string& GetUrl() const { return m_url; }
  // Valid once the state is FAILED or FINISHED: the last HTTP status (0 when
  // none arrived), the body received, and a short error text when failed.
  long GetStatusCode() const { return m_status; }
  const std::string& GetBody() const { return m_body; }
  const std::string& GetError() const { return m_error; }

  // The User-Agent sent when a task sets none; process-wide, any thread.
  static void SetDefaultUserAgent(const std::string& user_agent);
  static std::string GetDefaultUserAgent();

private:
  friend struct CDownloaderCallbacks;
  bool Transfer();
  void Finish(bool ok);

  const std::string m_url;
  const CDownloadLimits m_limits;
  std::vector<std::pair<std::string, std::string>> m_headers;
  std::atomic<EState> m_state{STATE_IDLE};
  std::atomic<bool> m_cancel{false};
  std::atomic<bool> m_claimed{false};
  bool m_tooLarge = false;
  long m_status = 0;
  std::string m_body;
  std::string m_error;
  std::thread m_thread;
};
