#include "kit/EventSender.h"

#include <curl/curl.h>
#include <poll.h>

#include <algorithm>
#include <mutex>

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

  ~CTransfer() {
    if (easy)
      curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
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

curl_slist* Headers(const CEventSender::Notify& notify) {
  const std::string lines[] = {
      "Expect:", "Content-Type: text/xml; charset=\"utf-8\"", "NT: upnp:event", "NTS: upnp:propchange",
      "SID: " + notify.sid, "SEQ: " + std::to_string(notify.seq)};
  curl_slist* list = nullptr;
  for (const auto& line : lines) list = curl_slist_append(list, line.c_str());
  return list;
}

}  // namespace

CEventSender::CEventSender() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CEventSender::~CEventSender() { Release(); }

// The multi handle holds a socket pair of its own: it is made for the first
// send and given back once nothing is sent (a server has a sender per service).
void* CEventSender::Multi() {
  if (!m_multi) m_multi = curl_multi_init();
  return m_multi;
}

void CEventSender::Release() {
  CancelAll();
  if (m_multi) curl_multi_cleanup(static_cast<CURLM*>(m_multi));
  m_multi = nullptr;
}

bool CEventSender::Start(const Notify& notify) {
  if (IsSending(notify.sid) || !notify.body || notify.sid.find_first_of("\r\n") != std::string::npos || !Multi())
    return false;
  auto transfer = std::make_unique<CTransfer>();
  transfer->easy = curl_easy_init();
  if (!transfer->easy)
    return false;
  transfer->body = notify.body;
  transfer->url = notify.url;
  transfer->headers = Headers(notify);
  CURL* easy = transfer->easy;
  curl_easy_setopt(easy, CURLOPT_URL, transfer->url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "NOTIFY");
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->body->size()));
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->body->data());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::min(2000L, notify.timeout_ms));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, notify.timeout_ms);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnAnswerBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer->received);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnAnswerHeader);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
  if (curl_multi_add_handle(static_cast<CURLM*>(m_multi), easy) != CURLM_OK)
    return false;
  m_transfers.emplace(notify.sid, std::move(transfer));
  return true;
}

void CEventSender::Cancel(const std::string& sid) {
  auto it = m_transfers.find(sid);
  if (it == m_transfers.end())
    return;
  curl_multi_remove_handle(static_cast<CURLM*>(m_multi), it->second->easy);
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
  curl_waitfd wake{wake_fd, CURL_WAIT_POLLIN, 0};
  int ready = 0;
  curl_multi_poll(multi, &wake, wake_fd >= 0 ? 1 : 0, wait_ms, &ready);
  int running = 0;
  curl_multi_perform(multi, &running);
  Collect();
  return (wake.revents & CURL_WAIT_POLLIN) != 0;
}

void CEventSender::Collect() {
  CURLM* multi = static_cast<CURLM*>(m_multi);
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE)
      continue;
    auto it = std::find_if(m_transfers.begin(), m_transfers.end(),
                           [&](const auto& entry) { return entry.second->easy == message->easy_handle; });
    if (it == m_transfers.end())
      continue;
    long status = 0;
    curl_easy_getinfo(it->second->easy, CURLINFO_RESPONSE_CODE, &status);
    const bool delivered = message->data.result == CURLE_OK && status >= 200 && status < 300;
    if (!delivered)
      LOG_PLATINUM(LOG_FINE, "NOTIFY to %s failed: %s (HTTP %ld)", it->second->url.c_str(),
                   curl_easy_strerror(message->data.result), status);
    m_finished.push_back({it->first, delivered});
    curl_multi_remove_handle(multi, it->second->easy);
    m_transfers.erase(it);
  }
}

std::vector<CEventSender::Finished> CEventSender::TakeFinished() {
  std::vector<Finished> finished;
  finished.swap(m_finished);
  return finished;
}
