#include "kit/Downloader.h"

#include <memory>

#include "common/StringUtils.h"
#include "kit/CurlApi.h"
#include "kit/HttpHeaders.h"
#include "kit/LogManager.h"

namespace {

std::mutex g_agentLock;
std::string& DefaultAgent() {
  static std::string agent = "UPnP/1.0 DLNADOC/1.50";
  return agent;
}

// Handles exist only once libcurl is loaded.
struct CurlDeleter {
  void operator()(CURL* curl) const { CurlApi()->easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { CurlApi()->slist_free_all(list); }
};

// The URL without its query: queries may carry service keys.
std::string LoggableUrl(const std::string& url) { return url.substr(0, url.find('?')); }

}  // namespace

struct CDownloaderCallbacks {
  static size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<CDownloader*>(user);
    size_t bytes = size * count;
    if (bytes > self->m_limits.max_bytes - self->m_body.size()) {
      self->m_tooLarge = true;
      return 0;
    }
    self->m_body.append(data, bytes);
    self->m_state.store(CDownloader::STATE_DOWNLOADING, std::memory_order_release);
    return bytes;
  }
  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<CDownloader*>(user)->m_cancel.load(std::memory_order_relaxed) ? 1 : 0;
  }
};

CDownloader::CDownloader(std::string url, CDownloadLimits limits)
    : m_url(std::move(url)), m_limits(limits) {}

CDownloader::~CDownloader() {
  Cancel();
  if (m_thread.joinable())
    m_thread.join();
}

void CDownloader::SetHeader(const std::string& name, const std::string& value) {
  for (auto& header : m_headers) {
    if (vxm::EqualsNoCase(header.first, name)) {
      header.second = value;
      return;
    }
  }
  m_headers.emplace_back(name, value);
}

int CDownloader::Start() {
  if (m_claimed.exchange(true))
    return -1;
  m_state.store(STATE_STARTED, std::memory_order_release);
  m_thread = std::thread([this] { Finish(Transfer()); });
  return 0;
}

int CDownloader::Run() {
  if (m_claimed.exchange(true))
    return -1;
  m_state.store(STATE_STARTED, std::memory_order_release);
  bool ok = Transfer();
  Finish(ok);
  return ok ? 0 : -1;
}

void CDownloader::Finish(bool ok) {
  if (!ok)
    LOG_PLATINUM(LOG_FINE, "Download of %s failed: %s", LoggableUrl(m_url).c_str(), m_error.c_str());
  m_state.store(ok ? STATE_FINISHED : STATE_FAILED, std::memory_order_release);
}

bool CDownloader::Transfer() {
  const SCurlApi* api = CurlApi();
  if (!api) {
    m_error = "libcurl.so.4 cannot be loaded";
    return false;
  }
  std::unique_ptr<CURL, CurlDeleter> curl(api->easy_init());
  if (!curl) {
    m_error = "no HTTP client";
    return false;
  }
  CURL* c = curl.get();
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  bool have_agent = false;
  for (const auto& [name, value] : m_headers) {
    if (CHttpHeaders::HasLineBreak(name) || CHttpHeaders::HasLineBreak(value)) {
      m_error = "line break in a header";
      return false;
    }
    have_agent = have_agent || vxm::EqualsNoCase(name, "User-Agent");
    std::string line = name + ": " + value;
    curl_slist* list = api->slist_append(headers.get(), line.c_str());
    if (!list) {
      m_error = "out of memory";
      return false;
    }
    headers.release();
    headers.reset(list);
  }
  std::string agent = GetDefaultUserAgent();

  api->easy_setopt(c, CURLOPT_URL, m_url.c_str());
  api->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  api->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  api->easy_setopt(c, CURLOPT_MAXREDIRS, m_limits.max_redirects);
  api->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  api->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  api->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, m_limits.connect_timeout_ms);
  api->easy_setopt(c, CURLOPT_TIMEOUT_MS, m_limits.deadline_ms);
  api->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, m_limits.low_speed_bytes);
  api->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, m_limits.low_speed_seconds);
  api->easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_limits.max_bytes));
  api->easy_setopt(c, CURLOPT_WRITEFUNCTION, &CDownloaderCallbacks::OnData);
  api->easy_setopt(c, CURLOPT_WRITEDATA, this);
  api->easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  api->easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CDownloaderCallbacks::OnProgress);
  api->easy_setopt(c, CURLOPT_XFERINFODATA, this);
  if (!have_agent && !agent.empty())
    api->easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  if (headers)
    api->easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  CURLcode rc = api->easy_perform(c);
  api->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &m_status);
  if (rc != CURLE_OK) {
    m_error = m_tooLarge ? "body larger than the size cap" : api->easy_strerror(rc);
    if (rc == CURLE_HTTP_RETURNED_ERROR)
      m_error = vxm::Format("HTTP status %ld", m_status);
    return false;
  }
  if (m_status < 200 || m_status > 299) {
    m_error = vxm::Format("HTTP status %ld", m_status);
    return false;
  }
  return true;
}

void CDownloader::SetDefaultUserAgent(const std::string& user_agent) {
  std::lock_guard<std::mutex> lock(g_agentLock);
  DefaultAgent() = user_agent;
}

std::string CDownloader::GetDefaultUserAgent() {
  std::lock_guard<std::mutex> lock(g_agentLock);
  return DefaultAgent();
}
