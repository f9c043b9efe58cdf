#include "kit/EventSender.h"

#include <poll.h>

#include <algorithm>
#include <mutex>

#include "kit/CurlApi.h"
#include "kit/LogManager.h"

namespace {

constexpr size_t kMaxAnswerBytes = 64 * 1024;

}  // namespace

struct CEventSender::CTransfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::shared_ptr<const std::string> body;
  std::string url;
  size_t received = 0;

  // A transfer is made only once libcurl is loaded.
  ~CTransfer() {
    if (easy)
      CurlApi()->easy_cleanup(easy);
    CurlApi()->slist_free_all(headers);
  }
};

namespace {

// Answer bodies are read and dropped, up to a cap.
size_t OnAnswerBody(char*, size_t size, size_t count, void* cls) {
  auto* received = static_cast<size_t*>(cls);
  *received += size * count;
  return *received > kMaxAnswerBytes ? 0 : size * count;
}

size_t OnAnswerHeader(char*, size_t size, size_t count, void*) { return size * count; }

curl_slist* Headers(const SCurlApi& api, const CEventSender::Notify& notify) {
  const std::string lines[] = {
      "Expect:", "Content-Type: text/xml; charset=\"utf-8\"", "NT: upnp:event", "NTS: upnp:propchange",
      "SID: " + notify.sid, "SEQ: " + std::to_string(notify.seq)};
  curl_slist* list = nullptr;
  for (const auto& line : lines) list = api.slist_append(list, line.c_str());
  return list;
}

}  // namespace

CEventSender::CEventSender() = default;

CEventSender::~CEventSender() { Release(); }

// The multi handle holds a socket pair of its own: it is made for the first
// send and given back once nothing is sent (a server has a sender per service).
// libcurl is loaded then.
void* CEventSender::Multi() {
  const SCurlApi* api = m_multi ? nullptr : CurlApi();
  if (api) m_multi = api->multi_init();
  return m_multi;
}

void CEventSender::Release() {
  CancelAll();
  if (m_multi) CurlApi()->multi_cleanup(static_cast<CURLM*>(m_multi));
  m_multi = nullptr;
}

bool CEventSender::Start(const Notify& notify) {
  if (IsSending(notify.sid) || !notify.body || notify.sid.find_first_of("\r\n") != std::string::npos || !Multi())
    return false;
  const SCurlApi& api = *CurlApi();
  auto transfer = std::make_unique<CTransfer>();
  transfer->easy = api.easy_init();
  if (!transfer->easy)
    return false;
  transfer->body = notify.body;
  transfer->url = notify.url;
  transfer->headers = Headers(api, notify);
  CURL* easy = transfer->easy;
  api.easy_setopt(easy, CURLOPT_URL, transfer->url.c_str());
  api.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
  api.easy_setopt(easy, CURLOPT_PROXY, "");
  api.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "NOTIFY");
  api.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->body->size()));
  api.easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->body->data());
  api.easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
  api.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::min(2000L, notify.timeout_ms));
  api.easy_setopt(easy, CURLOPT_TIMEOUT_MS, notify.timeout_ms);
  api.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnAnswerBody);
  api.easy_setopt(easy, CURLOPT_WRITEDATA, &transfer->received);
  api.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnAnswerHeader);
  api.easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
  if (api.multi_add_handle(static_cast<CURLM*>(m_multi), easy) != CURLM_OK)
    return false;
  m_transfers.emplace(notify.sid, std::move(transfer));
  return true;
}

void CEventSender::Cancel(const std::string& sid) {
  auto it = m_transfers.find(sid);
  if (it == m_transfers.end())
    return;
  CurlApi()->multi_remove_handle(static_cast<CURLM*>(m_multi), it->second->easy);
  m_transfers.erase(it);
}

void CEventSender::CancelAll() {
  while (!m_transfers.empty()) Cancel(m_transfers.begin()->first);
  m_finished.clear();
}

std::vector<std::string> CEventSender::Sending() const {
  std::vector<std::string> sids;
  for (const auto& entry : m_transfers) sids.push_back(entry.first);
  return sids;
}

bool CEventSender::Run(int wait_ms, int wake_fd) {
  CURLM* multi = static_cast<CURLM*>(Multi());
  if (!multi) {
    pollfd wake{wake_fd, POLLIN, 0};
    return ::poll(&wake, wake_fd >= 0 ? 1 : 0, wait_ms) > 0 && (wake.revents & POLLIN) != 0;
  }
  const SCurlApi& api = *CurlApi();
  curl_waitfd wake{wake_fd, CURL_WAIT_POLLIN, 0};
  int ready = 0;
  api.multi_poll(multi, &wake, wake_fd >= 0 ? 1 : 0, wait_ms, &ready);
  int running = 0;
  api.multi_perform(multi, &running);
  Collect();
  return (wake.revents & CURL_WAIT_POLLIN) != 0;
}

void CEventSender::Collect() {
  const SCurlApi& api = *CurlApi();
  CURLM* multi = static_cast<CURLM*>(m_multi);
  int left = 0;
  while (CURLMsg* message = api.multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE)
      continue;
    auto it = std::find_if(m_transfers.begin(), m_transfers.end(),
                           [&](const auto& entry) { return entry.second->easy == message->easy_handle; });
    if (it == m_transfers.end())
      continue;
    long status = 0;
    api.easy_getinfo(it->second->easy, CURLINFO_RESPONSE_CODE, &status);
    const bool delivered = message->data.result == CURLE_OK && status >= 200 && status < 300;
    if (!delivered)
      LOG_PLATINUM(LOG_FINE, "NOTIFY to %s failed: %s (HTTP %ld)", it->second->url.c_str(),
                   api.easy_strerror(message->data.result), status);
    m_finished.push_back({it->first, delivered});
    api.multi_remove_handle(multi, it->second->easy);
    m_transfers.erase(it);
  }
}

std::vector<CEventSender::Finished> CEventSender::TakeFinished() {
  std::vector<Finished> finished;
  finished.swap(m_finished);
  return finished;
}
